// The session library as the native devices load it, against the test server's framing.

#include "devices/native/native_session.h"

#include <gmock/gmock.h>

#include "support/native_server.h"
#include "support/wait.h"

namespace corvana {
namespace {

using kelvaro::FourCC;
using test::NativeServer;

class NativeSessionLibrary : public testing::Test {
 protected:
  std::shared_ptr<CNativeSession> Open(std::string_view password, uint32_t port = 0) {
    return CNativeSession::Open({"127.0.0.1", port ? port : server_.Port(), 4, "10.0.0.9", "viewer",
                                 std::string(password), kelvaro::SessionMode::Live});
  }
  // The next message that is not "nothing yet", as the receive thread reads them.
  static uint32_t NextCode(NativeSession& session) {
    uint32_t code = kelvaro::MessageCode(kelvaro::MessageType::None);
    EXPECT_TRUE(test::WaitUntil([&] {
      session.Wait(0, 100000);
      code = session.NextMessage();
      return code != kelvaro::MessageCode(kelvaro::MessageType::None);
    }));
    return code;
  }

  NativeServer server_{"viewer", "pass:word"};
};

TEST_F(NativeSessionLibrary, LogsInOnlyWithTheRightPasswordAndTellsTheServerItsChannelAndAddress) {
  EXPECT_FALSE(Open("pass:wrong"));
  EXPECT_FALSE(Open("pass:word", 1));
  const auto session = Open("pass:word");
  ASSERT_TRUE(session);
  ASSERT_TRUE(server_.WaitForSession());
  const auto logins = server_.Logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_FALSE(logins[0].accepted);
  EXPECT_TRUE(logins[1].accepted);
  EXPECT_EQ(logins[1].channel, 4);
  EXPECT_EQ(logins[1].address, "10.0.0.9");
}

TEST_F(NativeSessionLibrary, CarriesControlsUpAndMessagesDownUntilTheServerEndsTheSession) {
  const auto session = Open("pass:word");
  ASSERT_TRUE(session);
  ASSERT_TRUE(server_.WaitForSession());
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(session->Get().SendControl(FourCC("DOUT"), bytes, 3), 0);
  EXPECT_EQ(session->Get().SendAudio(FourCC("A711"), 1, 8, 8000, bytes, 3), 0);
  ASSERT_TRUE(server_.WaitForControls(1));
  EXPECT_THAT(server_.Controls(),
              testing::ElementsAre(NativeServer::Control{FourCC("DOUT"), {1, 2, 3}}));
  ASSERT_TRUE(test::WaitUntil([&] { return !server_.AudioBlocks().empty(); }));
  EXPECT_EQ(server_.AudioBlocks()[0].codec, FourCC("A711"));

  const ByteVector frame(200000, 0x17);  // larger than a read, so it comes in pieces
  ASSERT_TRUE(server_.SendVideo(FourCC("H264"), 'B', frame, kelvaro::kMotionBit));
  const uint32_t code = NextCode(session->Get());
  EXPECT_EQ(kelvaro::TypeOf(code), kelvaro::MessageType::Video);
  EXPECT_EQ(code & kelvaro::kMotionBit, kelvaro::kMotionBit);
  const kelvaro::Message& message = session->Get().current;
  EXPECT_EQ(message.frameKind, 'B');
  EXPECT_EQ(message.videoCodec, FourCC("H264"));
  EXPECT_EQ(message.width, 320);
  EXPECT_TRUE(std::ranges::equal(ByteView(message.payload, message.length), frame));

  server_.Cut();
  EXPECT_EQ(NextCode(session->Get()), kelvaro::kSessionEnded);
  EXPECT_NE(session->Get().SendControl(FourCC("DOUT"), bytes, 3), 0);
}

}  // namespace
}  // namespace corvana
