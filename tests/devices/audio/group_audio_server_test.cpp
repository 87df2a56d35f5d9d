// The group audio server with WAV files and relaying, among fake members of its manager.

#include "devices/audio/group_audio_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>

#include "devices/audio/group_fixture.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wait.h"
#include "support/wav_bytes.h"

namespace corvana {
namespace {

using test::FakeMember;
using test::MakeTone;
using test::PcmWav;
using test::TempFolder;
using test::ToneShare;
using test::WaitUntil;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kSecond = 8000;  // samples
constexpr size_t kPiecesInASecond = 50;
constexpr size_t kPiecesInABlock = 25;

class GroupWav : public test::GroupAudio {
 protected:
  // A file of the tone; its path stays the fixture's.
  std::string ToneFile(std::string_view name, double frequency, size_t samples) {
    return folder_.Write(name, PcmWav(MakeTone(frequency, kRate, samples, kAmplitude))).string();
  }

  bool Play(std::string path, bool loop = false) {
    const bool sent = ToGroup(DEVCMD_AUDIO_ON, 1, ToParam(path.c_str()), loop ? 1 : 0);
    // The caller's text is gone as soon as the command is taken.
    std::ranges::fill(path, 'x');
    return sent;
  }

  static std::vector<FakeMember::Piece> Last(const FakeMember& member, size_t count) {
    std::vector<FakeMember::Piece> pieces = member.Pieces();
    pieces.erase(pieces.begin(), pieces.end() - static_cast<ptrdiff_t>(count));
    return pieces;
  }

  size_t EndsNotified() const {
    return static_cast<size_t>(std::ranges::count(
        Notifications(), std::pair<NotifyCode, std::string>(NotifyCode::WavFileEnded, "group")));
  }

  TempFolder folder_;
};

TEST_F(GroupWav, OneFileReachesMembersOfBothFamiliesEncodedOnceAndItsEndIsNotified) {
  std::vector<FakeMember*> members = {&Add("cam1"), &Add("cam2"),
                                      &Add("nvr1", DeviceType::NativeAudioServer)};
  ASSERT_TRUE(Play(ToneFile("tone.wav", kFrequency, kSecond)));
  ASSERT_TRUE(WaitUntil([&] { return EndsNotified() == 1; }));
  for (FakeMember* member : members) {
    ASSERT_TRUE(WaitUntil([&] { return member->PieceCount() == kPiecesInASecond; }));
  }

  const std::vector<FakeMember::Piece> first = members[0]->Pieces();
  for (FakeMember* member : members) {
    const std::vector<FakeMember::Piece> pieces = member->Pieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].bytes.size(), kEncodedPiece);
      // One encoding, shared by all: every member is handed the same bytes.
      EXPECT_EQ(pieces[i].address, first[i].address) << i;
    }
    EXPECT_GT(ToneShare(test::DecodeMuLaw(pieces), kFrequency, kRate), 0.95);
    // The first block goes at once; the second at the pace of playing.
    const auto paced = pieces.back().time - pieces[kPiecesInABlock].time;
    EXPECT_GE(paced, (kPiecesInABlock - 1) * CGroupAudioServer::kWavPiecePause * 9 / 10);
    EXPECT_THAT(member->Codes(), ElementsAre(DEVCMD_START, DEVCMD_AUDIO_ON));
  }

  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  for (FakeMember* member : members) {
    ASSERT_TRUE(WaitUntil([&] { return member->CountOf(DEVCMD_AUDIO_OFF) == 1; }));
  }
}

TEST_F(GroupWav, ALoopedFilePlaysOnUntilASecondStartReplacesIt) {
  FakeMember& member = Add("cam1");
  // Half a second: one block, played over and over.
  ASSERT_TRUE(Play(ToneFile("low.wav", 250, kSecond / 2), true));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() > 3 * kPiecesInABlock; }));
  EXPECT_EQ(EndsNotified(), 0u);

  ASSERT_TRUE(Play(ToneFile("high.wav", 1000, kSecond)));
  ASSERT_TRUE(WaitUntil([&] { return EndsNotified() == 1; }));
  // The first source was stopped, and its members released, before the second began.
  EXPECT_THAT(member.Codes(),
              ElementsAre(DEVCMD_START, DEVCMD_AUDIO_ON, DEVCMD_AUDIO_OFF, DEVCMD_AUDIO_ON));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() > kPiecesInASecond; }));
  Settle();
  const std::vector<int16_t> last = test::DecodeMuLaw(Last(member, kPiecesInASecond));
  EXPECT_GT(ToneShare(last, 1000, kRate), 0.95);
}

TEST_F(GroupWav, AStopEndsTheSourceEvenWithNoMemberLeft) {
  FakeMember& member = Add("cam1");
  ASSERT_TRUE(Play(ToneFile("tone.wav", kFrequency, kSecond / 2), true));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() > kPiecesInABlock; }));
  ASSERT_TRUE(ToGroup(DEVCMD_GROUP_REMOVE_ALL));
  // A member that leaves while it listens is released.
  ASSERT_TRUE(WaitUntil([&] { return member.CountOf(DEVCMD_AUDIO_OFF) == 1; }));
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  Settle();

  const size_t heard = member.PieceCount();
  ASSERT_TRUE(ToGroup(DEVCMD_GROUP_ADD_MEMBER, ToParam("cam1")));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(member.PieceCount(), heard);
  EXPECT_EQ(member.CountOf(DEVCMD_AUDIO_ON), 1u);
}

// Starts that have nothing to play tell the members nothing.
TEST_F(GroupWav, AStartWithNothingToPlayLeavesTheMembersAlone) {
  FakeMember& member = Add("cam1");
  const std::string eightBit =
      folder_.Write("8bit.wav", test::Riff({{"fmt ", test::Format(1, 8)}, {"data", {1, 2, 3}}}))
          .string();
  struct Case {
    const char* name;
    uint64_t mode;
    std::string path;
  };
  const Case cases[] = {
      {"a missing file", 1, (folder_.Path() / "missing.wav").string()},
      {"an 8-bit file", 1, eightBit},
      {"relaying without a relay source", 2, {}},
      {"an unknown source", 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, c.mode, c.path.empty() ? 0 : ToParam(c.path.c_str())));
    Settle();
    EXPECT_THAT(member.Codes(), IsEmpty());
  }
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  Settle();
  EXPECT_EQ(member.PieceCount(), 0u);
}

TEST_F(GroupWav, AStalledMemberHoldsUpNoneOfTheOthers) {
  FakeMember& first = Add("cam1");
  FakeMember& stalled = Add("cam2");
  FakeMember& last = Add("nvr1", DeviceType::NativeAudioServer);
  stalled.Stall();
  ASSERT_TRUE(Play(ToneFile("tone.wav", kFrequency, kSecond)));
  ASSERT_TRUE(WaitUntil([&] { return EndsNotified() == 1; }));
  ASSERT_TRUE(WaitUntil([&] {
    return first.PieceCount() == kPiecesInASecond && last.PieceCount() == kPiecesInASecond;
  }));
  EXPECT_TRUE(stalled.InSend());
  EXPECT_EQ(stalled.PieceCount(), 1u);

  // What waited for it is all still there, in order.
  stalled.Release();
  ASSERT_TRUE(WaitUntil([&] { return stalled.PieceCount() == kPiecesInASecond; }));
  const auto pieces = stalled.Pieces();
  const auto heard = first.Pieces();
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].bytes, heard[i].bytes) << i;
}

TEST_F(GroupWav, DeletingAStalledMemberHoldsUpNoCallerAndFreesItOnceTheGroupIsOut) {
  FakeMember& other = Add("cam1");
  FakeMember& stalled = Add("cam2");
  Add("cam3");
  stalled.Stall();
  ASSERT_TRUE(Play(ToneFile("tone.wav", kFrequency, kSecond / 2), true));
  ASSERT_TRUE(WaitUntil([&] { return stalled.InSend(); }));

  // Neither the deletion nor the manager's next caller waits for the member.
  const Clock::TimePoint start = Clock::Now();
  ASSERT_TRUE(Send("cam2", DEVCMD_DELETE_DEVICE));
  ASSERT_TRUE(Send("cam3", DEVCMD_DELETE_DEVICE));
  EXPECT_LT(Clock::Now() - start, 500ms);
  // The device is not pulled from under the group, which is still inside it.
  EXPECT_EQ(Find("cam2"), &stalled);
  const size_t before = other.PieceCount();
  ASSERT_TRUE(WaitUntil([&] { return other.PieceCount() > before + 5; }));

  stalled.Release();
  ASSERT_TRUE(WaitUntil([&] { return !stalled.InSend(); }));
  manager_->Shutdown();
  EXPECT_EQ(Find("cam2"), nullptr);
}

TEST_F(GroupWav, AStalledMemberLosesItsOldestPiecesBeyondItsQueue) {
  FakeMember& first = Add("cam1");
  FakeMember& stalled = Add("cam2");
  stalled.Stall();
  // A falling ramp, so that no stretch of pieces repeats another.
  ByteVector ramp;
  for (size_t i = 0; i < 3 * kSecond; ++i) {
    const auto sample = static_cast<uint16_t>(30000 - static_cast<int>(i * 30000 / (3 * kSecond)));
    ramp.push_back(static_cast<uint8_t>(sample));
    ramp.push_back(static_cast<uint8_t>(sample >> 8));
  }
  ASSERT_TRUE(Play(folder_.Write("ramp.wav", PcmWav(ramp)).string()));
  ASSERT_TRUE(WaitUntil([&] { return EndsNotified() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return first.PieceCount() == 3 * kPiecesInASecond; }));

  stalled.Release();
  constexpr size_t kKept = CGroupAudioServer::kSenderQueueDepth;
  ASSERT_TRUE(WaitUntil([&] { return stalled.PieceCount() == 1 + kKept; }));
  Settle();
  const auto pieces = stalled.Pieces();
  ASSERT_EQ(pieces.size(), 1 + kKept);
  // The piece it was stuck on, then the newest that waited.
  const auto heard = first.Pieces();
  EXPECT_EQ(pieces[0].bytes, heard[0].bytes);
  for (size_t i = 1; i <= kKept; ++i) {
    EXPECT_EQ(pieces[i].bytes, heard[heard.size() - kKept - 1 + i].bytes) << i;
  }
}

TEST_F(GroupWav, DeletingTheGroupEndsItsSourceAndReleasesItsMembers) {
  FakeMember& member = Add("cam1");
  ASSERT_TRUE(Play(ToneFile("tone.wav", kFrequency, kSecond / 2), true));
  ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() > kPiecesInABlock; }));
  ASSERT_TRUE(ToGroup(DEVCMD_DELETE_GROUP_AUDIO));
  ASSERT_TRUE(WaitUntil([&] { return member.CountOf(DEVCMD_AUDIO_OFF) == 1; }));
  const size_t heard = member.PieceCount();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(member.PieceCount(), heard);
}

class GroupRelay : public test::GroupAudio {
 protected:
  // The count that the relay source wrote into a record.
  static uint64_t CountIn(const ByteVector& bytes) {
    uint64_t count = 0;
    for (size_t i = 0; i < bytes.size(); ++i) count |= uint64_t{bytes[i]} << (8 * i);
    return count;
  }

  size_t HostAudio() const { return HostRecords("relay", FrameRecordType::Audio).size(); }

  // The relay source flows to the host before the group borrows it.
  FakeMember& Relay() {
    FakeMember& relay = Add("relay", DeviceType::RtspCamera, true);
    EXPECT_TRUE(Send("relay", DEVCMD_CONNECT_AUDIO));
    EXPECT_TRUE(WaitUntil([&] { return HostAudio() > 10; }));
    return relay;
  }
};

TEST_F(GroupRelay, PassesTheSourcesAudioOnAndGivesItsCallbacksBack) {
  std::vector<FakeMember*> members = {&Add("cam1"), &Add("cam2"),
                                      &Add("nvr1", DeviceType::NativeAudioServer)};
  FakeMember& relay = Relay();
  // Borrowed and given back again and again while the records flow.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const size_t heard = members[0]->PieceCount();
    ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 2));
    for (FakeMember* member : members) {
      ASSERT_TRUE(WaitUntil([&] { return member->PieceCount() > heard + 20; }));
    }
    ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
    ASSERT_TRUE(WaitUntil([&] { return !relay.IsThreadRunning(); }));
    EXPECT_EQ(relay.CountOf(DEVCMD_DISCONNECT_AUDIO), static_cast<size_t>(round + 1));
    // Given back: connected again through the manager, it reaches its host.
    const size_t toHost = HostAudio();
    ASSERT_TRUE(Send("relay", DEVCMD_CONNECT_AUDIO));
    ASSERT_TRUE(WaitUntil([&] { return HostAudio() > toHost + 10; }));
  }
  for (FakeMember* member : members) {
    EXPECT_EQ(member->CountOf(DEVCMD_AUDIO_ON), 3u);
    EXPECT_EQ(member->CountOf(DEVCMD_AUDIO_OFF), 3u);
    // The source's audio as it came, in order; its video is not passed on.
    const auto pieces = member->Pieces();
    for (size_t i = 1; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].bytes.size(), 8u);
      EXPECT_GT(CountIn(pieces[i].bytes), CountIn(pieces[i - 1].bytes));
    }
  }
  // The audio that the group took never reached the host as well.
  std::set<uint64_t> toHost;
  for (const auto& record : HostRecords("relay", FrameRecordType::Audio)) {
    toHost.insert(CountIn(record.bytes));
  }
  for (const auto& piece : members[0]->Pieces())
    EXPECT_FALSE(toHost.contains(CountIn(piece.bytes)));
}

TEST_F(GroupRelay, ARelaySourceThatLeavesEndsTheRelay) {
  FakeMember& member = Add("cam1");
  struct Case {
    const char* name;
    DeviceCommandCode code;
  };
  for (const Case c :
       {Case{"removed", DEVCMD_GROUP_REMOVE_MEMBER}, Case{"deleted", DEVCMD_DELETE_DEVICE}}) {
    SCOPED_TRACE(c.name);
    FakeMember& relay = Relay();
    const size_t ons = member.CountOf(DEVCMD_AUDIO_ON);
    const size_t before = member.PieceCount();
    ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 2));
    ASSERT_TRUE(WaitUntil([&] { return member.PieceCount() > before + 10; }));
    EXPECT_EQ(relay.CountOf(DEVCMD_CONNECT_AUDIO), 2u);
    ASSERT_TRUE(c.code == DEVCMD_DELETE_DEVICE ? Send("relay", c.code)
                                               : ToGroup(c.code, ToParam("relay")));
    ASSERT_TRUE(WaitUntil(
        [&] { return member.CountOf(DEVCMD_AUDIO_OFF) == member.CountOf(DEVCMD_AUDIO_ON); }));
    const size_t heard = member.PieceCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(member.PieceCount(), heard);
    // No relay source is left to start.
    ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 2));
    Settle();
    EXPECT_EQ(member.CountOf(DEVCMD_AUDIO_ON), ons + 1);
    if (c.code != DEVCMD_DELETE_DEVICE) {
      ASSERT_TRUE(Send("relay", DEVCMD_DELETE_DEVICE));
    }
  }
}

TEST_F(GroupRelay, ADeletedGroupGivesTheRelaySourceBack) {
  Add("cam1");
  Relay();
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 2));
  ASSERT_TRUE(WaitUntil([&] { return Member("cam1").PieceCount() > 10; }));
  ASSERT_TRUE(ToGroup(DEVCMD_DELETE_GROUP_AUDIO));
  // Another deletion reaps the group once its thread has ended.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(Send("cam1", DEVCMD_DELETE_DEVICE));
  const size_t toHost = HostAudio();
  ASSERT_TRUE(Send("relay", DEVCMD_CONNECT_AUDIO));
  ASSERT_TRUE(WaitUntil([&] { return HostAudio() > toHost + 10; }));
}

}  // namespace
}  // namespace corvana
