// The native audio server as the device manager makes and drives it.

#include "devices/native/morvexa_audio_server.h"

#include <gmock/gmock.h>

#include "devices/device_manager.h"
#include "devices/native/native_host.h"
#include "support/native_server.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::NativeHost;
using test::WaitUntil;
using testing::ElementsAre;
using testing::Pair;

constexpr std::string_view kKey = "operator:secret@127.0.0.1/server";

DeviceSettings ServerSettings(int32_t channels, uint16_t port) {
  DeviceSettings settings;
  settings.key = kKey;
  settings.name = "server";
  settings.type = DeviceType::NativeAudioServer;
  settings.host = "127.0.0.1";
  settings.user = "operator";
  settings.password = "secret";
  settings.channelCount = channels;
  settings.streamPaths[0] = std::to_string(port);
  return settings;
}

// The fixture sends its commands through the manager by key, as a host would. Members are
// destroyed in reverse order, so the manager goes first, while the host that its callbacks point
// to and the server still exist.
class NativeAudioServer : public testing::Test {
 protected:
  // The command carries the address of a local, so the settings are valid only until Command
  // returns.
  bool Create(int32_t channels) {
    DeviceSettings settings = ServerSettings(channels, server_.Port());
    return manager_.Command(kKey, DEVCMD_CREATE_DEVICE, ToParam(&settings));
  }
  // The manager writes the result into the record, which is why the filled record is returned and
  // not a status.
  CommandRecord Dispatch(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p3 = 0) {
    CommandRecord command{.code = code, .p1 = p1, .p3 = p3};
    command.name = kKey;
    manager_.Dispatch(command);
    return command;
  }

  test::NativeServer server_{"operator", "secret"};
  NativeHost host_;
  CJXW manager_{host_.Callbacks()};
};

TEST_F(NativeAudioServer, DropsLiveVideoAndPassesListeningToItsDevice) {
  ASSERT_TRUE(Create(1));
  EXPECT_EQ(Dispatch(DEVCMD_CONNECT_VIDEO, 1, 0).result, DeviceResult::Done);
  EXPECT_EQ(Dispatch(DEVCMD_PTZ).result, DeviceResult::Done);
  // Listening reaches the device, which has no audio session to give and says so.
  EXPECT_EQ(Dispatch(DEVCMD_CONNECT_AUDIO, 1, 0).result, DeviceResult::Done);
  // Done says just that the server took the command. Index 5 on a server with one channel adds no
  // entry to the host's results, so the list below holds the first command's failure alone.
  EXPECT_EQ(Dispatch(DEVCMD_CONNECT_AUDIO, 1, 5).result, DeviceResult::Done);  // not a channel
  ASSERT_TRUE(WaitUntil([&] { return !host_.Results().empty(); }));
  EXPECT_THAT(host_.Results(), ElementsAre(Pair(DEVCMD_CONNECT_AUDIO, DeviceResult::Failed)));
  // The listening request fails without a login ever reaching the server.
  EXPECT_TRUE(server_.Logins().empty());
  // Without a session, talk has nowhere to go.
  EXPECT_EQ(Dispatch(DEVCMD_TALK, 0, 1).result, DeviceResult::Unreachable);
  EXPECT_TRUE(manager_.Shutdown());
}

TEST_F(NativeAudioServer, WithoutChannelsOwnsNoDeviceAndRefusesTalk) {
  ASSERT_TRUE(Create(0));
  // With no channel there is no device to ask, so talk is Unsupported here, where a server with
  // one channel answers Unreachable.
  EXPECT_EQ(Dispatch(DEVCMD_TALK, 0, 1).result, DeviceResult::Unsupported);
  EXPECT_EQ(Dispatch(DEVCMD_TALK_DATA).result, DeviceResult::Unsupported);
  EXPECT_EQ(Dispatch(DEVCMD_PLAYBACK_CONNECT).result, DeviceResult::Unreachable);
  CMorvexaAudioServer server(nullptr, ServerSettings(0, 1), {});
  EXPECT_EQ(server.NativeDevice(), nullptr);
  EXPECT_TRUE(manager_.Shutdown());
}

// A group that relays the server's audio borrows its callbacks, which its device calls.
TEST_F(NativeAudioServer, LentCallbacksReachItsDevice) {
  CMorvexaAudioServer server(nullptr, ServerSettings(1, server_.Port()), host_.Callbacks());
  NativeHost lender;
  // The exchange installs the lender's callbacks and hands back the ones they replace, so a
  // borrower can restore them later. The context pointer tells the two hosts apart.
  EXPECT_EQ(server.ExchangeCallbacks(lender.Callbacks()).context, &host_);
  EXPECT_EQ(server.NativeDevice()->Callbacks().context, &lender);
}

}  // namespace
}  // namespace corvana
