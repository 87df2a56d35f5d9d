// Talk from the microphone of a native device, with ALSA's default device fed a tone.

#include <gmock/gmock.h>

#include "devices/native/native_talk_fixture.h"
#include "support/linux/alsa_feed.h"

namespace corvana {
namespace {

using test::kToneAmplitude;
using test::kToneFrequency;
using test::kToneRate;
using test::SessionType;
using test::WaitUntil;
using testing::ElementsAre;

class NativeMicTalk : public test::NativeTalk {
 protected:
  void SetUp() override {
    ASSERT_TRUE(feed_.Ready());
    NativeTalk::SetUp();
  }

  test::AlsaFeed feed_;
};

TEST_F(NativeMicTalk, TalksOnTheLiveSessionUntilAStopInTheMiddle) {
  feed_.Feed(kToneFrequency, kToneRate, kToneAmplitude);
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  ASSERT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Done);
  ASSERT_TRUE(server_.WaitForAudioBlocks(2));
  ASSERT_TRUE(Stop());
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_EQ(server_.Logins().size(), 1u);
  // The talk ends first, then live video.
  EXPECT_THAT(SessionTypes(), ElementsAre(SessionType(7), SessionType(3), SessionType(0)));
  // Nothing more is captured or sent once the device has stopped.
  const size_t sent = server_.AudioBlocks().size();
  EXPECT_FALSE(WaitUntil([&] { return server_.AudioBlocks().size() > sent; }, 500ms));
}

TEST_F(NativeMicTalk, AMissingCaptureDeviceFailsTheTalkAndLeavesNothingOpen) {
  feed_.UseDevice("type hw\n card 31");
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Failed);
  EXPECT_TRUE(server_.WaitForNoSession());
  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));

  // On the live session the server hears of the talk, then of its end.
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Failed);
  ASSERT_TRUE(server_.WaitForControls(2));
  EXPECT_THAT(SessionTypes(), ElementsAre(SessionType(7), SessionType(3)));
  // The device is not left talking: a talk off has nothing to end.
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 0), DeviceResult::Done);
  EXPECT_EQ(server_.Controls().size(), 2u);
}

}  // namespace
}  // namespace corvana
