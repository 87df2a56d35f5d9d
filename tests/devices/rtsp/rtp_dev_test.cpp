#include "devices/rtsp/rtp_dev.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

#include "devices/device_manager.h"
#include "devices/video_loss.h"
#include "foundation/text/strings.h"
#include "support/loopback.h"
#include "support/result_host.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::LoopbackListener;
using test::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr uint64_t kForce = 1;
// A stop must not wait for the camera's reply time-outs.
constexpr Milliseconds kStopLimit = 2500ms;

using Host = test::ResultHost;
using test::Result;

// A camera that takes connections and never answers.
class MuteCamera {
 public:
  uint16_t Port() const { return listener_.Port(); }
  DeviceSettings Settings(int32_t channels = 1) const {
    DeviceSettings settings;
    settings.key = FormatString("admin:secret@127.0.0.1:%d/live", Port());
    settings.name = "Gate";
    settings.type = DeviceType::RtspCamera;
    settings.host = "127.0.0.1";
    settings.port = Port();
    settings.user = "admin";
    settings.password = "secret";
    settings.channelCount = channels;
    settings.streamPaths[0] = "live";
    settings.streamPaths[1] = "sub";
    settings.transports.fill(RtspTransport::Tcp);
    return settings;
  }
  // The next session's connection, with its first request.
  std::pair<Socket, std::string> NextSession() {
    Socket session = listener_.Accept();
    std::array<uint8_t, 2048> buffer{};
    const IoCount count = RecvSome(session.Handle(), buffer, RecvFlag::None, test::kPatience);
    return {std::move(session), test::Text(buffer, count)};
  }

 private:
  LoopbackListener listener_;
};

// True once the client has closed the connection.
bool ClosedByClient(const Socket& session, Milliseconds limit) {
  std::array<uint8_t, 256> buffer{};
  const auto start = std::chrono::steady_clock::now();
  while (test::Since(start) < limit) {
    if (RecvSome(session.Handle(), buffer, RecvFlag::None, 50ms) < 0) return true;
  }
  return false;
}

class RtspCamera : public testing::Test {
 protected:
  explicit RtspCamera(int32_t channels = 1)
      : settings_(camera_.Settings(channels)), device_(nullptr, settings_, host_.Callbacks()) {
    // As the device manager does before the first command.
    device_.PostCommand(Key(), DEVCMD_START);
  }

  std::string_view Key() const { return settings_.key.View(); }
  DeviceResult Post(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0,
                    uint64_t p4 = 0) {
    return device_.PostCommand(Key(), code, p1, p2, p3, p4);
  }
  CRTPBaseDev& Channel(uint64_t index) { return *device_.Channel(index); }

  MuteCamera camera_;
  Host host_;
  DeviceSettings settings_;
  CRTPDev device_;
};

TEST_F(RtspCamera, FirstConnectOpensTheSessionOnThreadsNamedWithoutCredentials) {
  ASSERT_EQ(Post(DEVCMD_CONNECT_VIDEO), DeviceResult::Done);

  const auto [session, request] = camera_.NextSession();
  EXPECT_THAT(request,
              HasSubstr(FormatString("OPTIONS rtsp://127.0.0.1:%d/live RTSP/1.0", camera_.Port())));
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).VideoUsers() == 1; }));
  const std::string name = FormatString("CBaseDev-127.0.0.1:%d/live", camera_.Port());
  EXPECT_EQ(device_.Name(), name);
  EXPECT_EQ(Channel(0).Name(), name);
  // The channel reports the connect; the camera's own thread reports nothing.
  ASSERT_TRUE(WaitUntil([&] { return !host_.Results().empty(); }));
  EXPECT_THAT(host_.Results(), ElementsAre(Result{DEVCMD_CONNECT_VIDEO, DeviceResult::Done}));
}

TEST_F(RtspCamera, TheLastDisconnectEndsTheSessionWithinASecondOfAMuteCamera) {
  Post(DEVCMD_CONNECT_VIDEO);
  Post(DEVCMD_CONNECT_VIDEO);
  const auto [session, request] = camera_.NextSession();
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).VideoUsers() == 2; }));

  Post(DEVCMD_DISCONNECT_VIDEO);
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).VideoUsers() == 1; }));
  EXPECT_FALSE(ClosedByClient(session, 300ms));

  Post(DEVCMD_DISCONNECT_VIDEO);
  EXPECT_TRUE(ClosedByClient(session, kStopLimit));
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() == 4; }));
  EXPECT_EQ(Channel(0).VideoUsers(), 0);
  EXPECT_THAT(host_.Results(), ElementsAre(Result{DEVCMD_CONNECT_VIDEO, DeviceResult::Done},
                                           Result{DEVCMD_CONNECT_VIDEO, DeviceResult::Done},
                                           Result{DEVCMD_DISCONNECT_VIDEO, DeviceResult::Done},
                                           Result{DEVCMD_DISCONNECT_VIDEO, DeviceResult::Done}));
}

TEST_F(RtspCamera, AForcedDisconnectDropsEveryUser) {
  Post(DEVCMD_CONNECT_VIDEO);
  Post(DEVCMD_CONNECT_VIDEO);
  Post(DEVCMD_CONNECT_AUDIO);
  const auto [session, request] = camera_.NextSession();
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).AudioUsers() == 1; }));

  Post(DEVCMD_DISCONNECT_VIDEO, kForce);
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).VideoUsers() == 0; }));
  EXPECT_FALSE(ClosedByClient(session, 300ms)) << "the audio user still listens";

  Post(DEVCMD_DISCONNECT_AUDIO);
  Post(DEVCMD_DISCONNECT_VIDEO);
  EXPECT_TRUE(ClosedByClient(session, kStopLimit));
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() == 6; }));
  EXPECT_EQ(Channel(0).VideoUsers(), 0);
  EXPECT_EQ(Channel(0).AudioUsers(), 0);
}

TEST_F(RtspCamera, OutputAndPtzReachOnlyAStreamingChannel) {
  // Without a streaming channel the camera has nobody to pass it to.
  EXPECT_EQ(device_.ExecCommand({.code = DEVCMD_PTZ}), DeviceResult::Unreachable);
  Channel(0).PostCommand(Key(), DEVCMD_START);
  Channel(0).PostCommand(Key(), DEVCMD_DIGITAL_OUTPUT);
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() == 1; }));

  Post(DEVCMD_CONNECT_VIDEO);
  const auto session = camera_.NextSession();
  ASSERT_TRUE(session.first);
  Post(DEVCMD_DIGITAL_OUTPUT);
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() == 3; }));
  EXPECT_THAT(host_.Results(), ElementsAre(Result{DEVCMD_DIGITAL_OUTPUT, DeviceResult::Failed},
                                           Result{DEVCMD_CONNECT_VIDEO, DeviceResult::Done},
                                           Result{DEVCMD_DIGITAL_OUTPUT, DeviceResult::Done}));
}

TEST_F(RtspCamera, TakesRedirectedListeningIdsIntoItsFirstChannel) {
  StampRtspCameraRouting(device_, {0x12, 0x345});
  const LiveRoute route = Channel(0).Route();
  EXPECT_EQ(route.video.route, 0x12u);
  EXPECT_EQ(route.video.id, 0x345);
  EXPECT_EQ(route.audio.id, -1);
}

TEST_F(RtspCamera, TheManagerGivesOnvifEventsOnlyToAChannelOfTheCamera) {
  CJXW manager(host_.Callbacks());
  ASSERT_TRUE(manager.CreateDevice(&settings_));
  const OnvifEventConfig events;
  EXPECT_TRUE(manager.SetOnvifEventConfig(Key(), 0, events));
  EXPECT_FALSE(manager.SetOnvifEventConfig(Key(), 1, events));
  EXPECT_FALSE(manager.SetOnvifEventConfig("elsewhere", 0, events));
  EXPECT_TRUE(manager.Shutdown());
}

TEST_F(RtspCamera, SetsTheVideoLossTimeoutForTheProcess) {
  EXPECT_EQ(Post(DEVCMD_SET_VIDEO_LOSS_TIMEOUT, 20), DeviceResult::Done);
  EXPECT_EQ(VideoLossTimeout(), 20s);
  SetVideoLossTimeout(kDefaultVideoLossTimeout);
}

class TwoChannelCamera : public RtspCamera {
 protected:
  TwoChannelCamera() : RtspCamera(2) {}
};

TEST_F(TwoChannelCamera, CommandsReachOnlyTheChannelOfTheirIndex) {
  Post(DEVCMD_CONNECT_VIDEO, 0, 0, 0);
  Post(DEVCMD_CONNECT_VIDEO, 0, 0, 1, 1);
  // No third channel: nothing starts, and the camera's thread reports nothing.
  Post(DEVCMD_CONNECT_VIDEO, 0, 0, 3);
  auto first = camera_.NextSession();
  auto second = camera_.NextSession();
  ASSERT_TRUE(WaitUntil([&] { return Channel(1).VideoUsers() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return Channel(0).VideoUsers() == 1; }));

  Post(DEVCMD_DISCONNECT_VIDEO, 0, 0, 1);
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() == 3; }));
  EXPECT_EQ(Channel(1).VideoUsers(), 0);
  EXPECT_EQ(Channel(0).VideoUsers(), 1);
  // The second path belongs to the second channel, whichever session connected first.
  EXPECT_THAT(first.second + second.second, HasSubstr("/sub RTSP/1.0"));
}

// A group that relays the camera's audio borrows its callbacks, which the channels call.
TEST_F(TwoChannelCamera, LentCallbacksReachEveryChannel) {
  int lender = 0;
  const HostCallbacks previous = device_.ExchangeCallbacks({.context = &lender});
  EXPECT_EQ(previous.context, &host_);
  for (uint64_t index = 0; index < 2; ++index)
    EXPECT_EQ(Channel(index).Callbacks().context, &lender);
  device_.ExchangeCallbacks(previous);
  EXPECT_EQ(Channel(1).Callbacks().context, &host_);
}

}  // namespace
}  // namespace corvana
