// Talk from the microphone of a native device, with ALSA's default device fed a tone.

#include <gmock/gmock.h>

#include <cmath>
#include <span>

#include "devices/native/native_talk_fixture.h"
#include "support/linux/alsa_feed.h"

namespace corvana {
namespace {

using test::DecodeAlawPieces;
using test::kToneAmplitude;
using test::kToneFrequency;
using test::kToneRate;
using test::SessionType;
using test::ToneShare;
using test::WaitUntil;
using testing::ElementsAre;

// A batch is sent once it holds 900 bytes: six A-law pieces of 160 samples behind their headers.
constexpr size_t kBatchSize = size_t{6} * (4 + 160);

class NativeMicTalk : public test::NativeTalk {
 protected:
  void SetUp() override {
    ASSERT_TRUE(feed_.Ready());
    NativeTalk::SetUp();
  }

  test::AlsaFeed feed_;
};

TEST_F(NativeMicTalk, SendsTheMicrophonesToneOnAnAudioSessionThatTalkOffCloses) {
  feed_.Feed(kToneFrequency, kToneRate, kToneAmplitude);
  ASSERT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Done);
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Done);  // talking already
  ASSERT_TRUE(server_.WaitForAudioBlocks(8));
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 0), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForNoSession());

  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));
  EXPECT_EQ(server_.Logins()[0].mode, kelvaro::SessionMode::Audio);
  const auto blocks = server_.AudioBlocks();
  for (const auto& block : blocks) {
    EXPECT_EQ(block.data.size(), kBatchSize);
    EXPECT_EQ(block.codec, kelvaro::FourCC("A711"));
  }
  const auto samples = DecodeAlawPieces(blocks);
  ASSERT_EQ(samples.size(), blocks.size() * 6 * 160);
  // Piece by piece, so that a corrupted piece shows rather than drowns in the whole.
  for (size_t at = 0; at < samples.size(); at += 160) {
    SCOPED_TRACE(at / 160);
    const std::span<const int16_t> piece(samples.data() + at, 160);
    ASSERT_GT(ToneShare(piece, kToneFrequency, kToneRate), 0.95);
    ASSERT_NEAR(test::Rms(piece), kToneAmplitude / std::sqrt(2.0), kToneAmplitude * 0.05);
  }
  EXPECT_TRUE(SessionTypes().empty());
}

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
