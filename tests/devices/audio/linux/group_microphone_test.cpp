// The group audio server with the microphone as its source, fed with a tone through ALSA's file
// plugin.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "devices/audio/group_audio_server.h"
#include "devices/audio/group_fixture.h"
#include "support/linux/alsa_feed.h"
#include "support/tone.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::FakeMember;
using test::ToneShare;
using test::WaitUntil;
using testing::ElementsAre;

// SetUp points ALSA at a known tone before the test body runs, so the sound that members receive
// can be measured against kFrequency. A test that wants another device replaces the feed before it
// sends the start.
class GroupMicrophone : public test::GroupAudio {
 protected:
  void SetUp() override {
    ASSERT_TRUE(alsa_.Ready());
    alsa_.Feed(kFrequency, kRate, kAmplitude);
  }

  test::AlsaFeed alsa_;
};

TEST_F(GroupMicrophone, OneChunkIsEncodedOnceForEveryMemberAndArrivesAsTheTone) {
  std::vector<FakeMember*> members = {&Add("cam1"), &Add("cam2"),
                                      &Add("nvr1", DeviceType::NativeAudioServer)};
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 0));
  for (FakeMember* member : members) {
    ASSERT_TRUE(WaitUntil([&] { return member->PieceCount() >= 25; }));
  }
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  for (FakeMember* member : members) {
    ASSERT_TRUE(WaitUntil([&] { return member->CountOf(DEVCMD_AUDIO_OFF) == 1; }));
  }
  Settle();

  // The first member's list is the reference. It is read after the members have had their
  // DEVCMD_AUDIO_OFF, since the sizes are compared exactly and a piece still on its way would
  // upset them.
  const std::vector<FakeMember::Piece> first = members[0]->Pieces();
  for (FakeMember* member : members) {
    EXPECT_THAT(member->Codes(), ElementsAre(DEVCMD_START, DEVCMD_AUDIO_ON, DEVCMD_AUDIO_OFF));
    const std::vector<FakeMember::Piece> pieces = member->Pieces();
    ASSERT_EQ(pieces.size(), first.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Each 320-byte chunk makes one piece, the same for all.
      ASSERT_EQ(pieces[i].bytes.size(), kEncodedPiece);
      // Equal addresses, not merely equal bytes, show that the members share one encoded buffer;
      // encoding per member would give each its own.
      EXPECT_EQ(pieces[i].address, first[i].address) << i;
    }
    EXPECT_GT(ToneShare(test::DecodeMuLaw(pieces), kFrequency, kRate), 0.95);
  }
}

TEST_F(GroupMicrophone, AStopClosesTheMicrophoneEvenWithNoMemberLeft) {
  FakeMember& member = Add("cam1");
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 0));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() >= 5; }));
  // The members go before the stop, so the stop finds an empty group and must still close the
  // capture.
  ASSERT_TRUE(ToGroup(DEVCMD_GROUP_REMOVE_ALL));
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  Settle();

  // Once the member is back, a microphone left open would betray itself by further pieces within
  // 300 ms.
  const size_t heard = member.PieceCount();
  ASSERT_TRUE(ToGroup(DEVCMD_GROUP_ADD_MEMBER, ToParam("cam1")));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(member.PieceCount(), heard);
  // And it opens again for the next start.
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 0));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() >= heard + 5; }));
}

TEST_F(GroupMicrophone, WithoutACaptureDeviceTheStartReleasesTheMembers) {
  alsa_.UseDevice("type hw\n card 31");
  FakeMember& member = Add("cam1");
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 0));
  // The test sends no stop itself: this one follows from the failed start, after the member has
  // already been told to begin.
  ASSERT_TRUE(WaitUntil([&] { return member.CountOf(DEVCMD_AUDIO_OFF) == 1; }));
  EXPECT_THAT(member.Codes(), ElementsAre(DEVCMD_START, DEVCMD_AUDIO_ON, DEVCMD_AUDIO_OFF));
  EXPECT_EQ(member.PieceCount(), 0u);
}

}  // namespace
}  // namespace corvana
