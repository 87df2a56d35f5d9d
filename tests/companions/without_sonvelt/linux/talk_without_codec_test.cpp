// Talk on the test camera from a program that has no codec library beside it.

#include <gtest/gtest.h>

#include <string>

#include "end_to_end/talking_camera.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wav_bytes.h"

namespace corvana {
namespace {

using test::TalkingCamera;

constexpr uint32_t kRate = 8000;

TEST(TalkWithoutTheCodecLibrary, FailsForWhatMustBeEncodedAndLeavesNoTalkOpen) {
  const test::TempFolder folder;
  TalkingCamera talk;
  ASSERT_TRUE(talk.Connect()) << talk.Camera().Errors();
  ASSERT_TRUE(talk.WaitForBackchannel()) << talk.Camera().Errors();

  ASSERT_EQ(talk.Run(DEVCMD_TALK, 0, 1), DeviceResult::Done);
  ASSERT_TRUE(talk.WaitForResult(DEVCMD_TALK));
  EXPECT_EQ(talk.LastResult(DEVCMD_TALK), DeviceResult::Failed);
  const std::string path =
      folder.Write("tone.wav", test::PcmWav(test::MakeTone(700, kRate, kRate, 8000))).string();
  EXPECT_EQ(talk.Run(DEVCMD_TALK_FILE, ToParam(path.c_str()), 1), DeviceResult::Failed);

  // The host's audio is encoded already, so its talk needs no codec.
  EXPECT_EQ(talk.Run(DEVCMD_TALK_OPEN), DeviceResult::Done);
  EXPECT_EQ(talk.Run(DEVCMD_TALK_CLOSE), DeviceResult::Done);
  EXPECT_EQ(talk.Run(DEVCMD_TALK_OPEN), DeviceResult::Done);
  EXPECT_EQ(talk.Run(DEVCMD_TALK_CLOSE), DeviceResult::Done);
  EXPECT_TRUE(talk.FallsSilent());
  EXPECT_TRUE(talk.Heard().empty());
}

}  // namespace
}  // namespace corvana
