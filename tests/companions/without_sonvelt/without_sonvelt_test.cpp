// This program runs from a folder of its own, where no codec library lies beside it; only the
// session library of the native devices does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/audio/sonvelt_codec.h"
#include "devices/native/native_talk_fixture.h"
#include "foundation/text/paths.h"
#ifndef _WIN32
#include "support/linux/alsa_feed.h"
#endif

namespace corvana {
namespace {

TEST(WithoutSonvelt, TheLoaderFindsNothing) {
  EXPECT_FALSE(LoadCodecLibrary());
#ifndef _WIN32
  // On Windows a failed load from a named folder raises a message box, which waits for a click.
  EXPECT_FALSE(LoadCodecLibrary("/no/such/folder"));
#endif
}

TEST(WithoutSonvelt, OpeningFailsAndLeavesTheCodecClosed) {
  CSonvelt codec;
  EXPECT_FALSE(codec.Open("", 34, 1, 64000, 8000, 1, 16));
  EXPECT_FALSE(codec.IsOpen());
  const uint8_t pcm[320] = {};
  EXPECT_FALSE(codec.Encode(pcm));
}

using test::SessionType;
using testing::ElementsAre;

// With a capture device that gives a tone where there is one, so that only the codec is missing.
class WithoutSonveltTalk : public test::NativeTalk {
 protected:
#ifndef _WIN32
  void SetUp() override {
    ASSERT_TRUE(feed_.Ready());
    feed_.Feed(test::kToneFrequency, test::kToneRate, test::kToneAmplitude);
    NativeTalk::SetUp();
  }

  test::AlsaFeed feed_;
#endif
};

TEST_F(WithoutSonveltTalk, TalkOnANativeDeviceFailsAndLeavesNoAudioSessionOpen) {
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Failed);
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_TRUE(server_.AudioBlocks().empty());

  // On the live session the server hears of the talk, then of its end, and the device is not left
  // talking.
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 1), DeviceResult::Failed);
  ASSERT_TRUE(server_.WaitForControls(2));
  EXPECT_THAT(SessionTypes(), ElementsAre(SessionType(7), SessionType(3)));
  EXPECT_EQ(Command(DEVCMD_TALK, 0, 0), DeviceResult::Done);
  EXPECT_EQ(server_.Controls().size(), 2u);
  EXPECT_TRUE(server_.AudioBlocks().empty());
}

}  // namespace
}  // namespace corvana
