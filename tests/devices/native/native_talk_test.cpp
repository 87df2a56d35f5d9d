// Talk, audio and playback of a native device against a native server on loopback.

#include <gmock/gmock.h>

#include "devices/native/native_talk_fixture.h"
#include "video/video_fixtures.h"

namespace corvana {
namespace {

using kelvaro::FourCC;
using test::DecodeAlawPieces;
using test::kToneAmplitude;
using test::kToneFrequency;
using test::kToneRate;
using test::NativeServer;
using test::NativeTalk;
using test::SessionType;
using test::ToneShare;
using test::WaitUntil;
using testing::ElementsAre;

constexpr size_t kPcmPiece = 320;

// A second of the tone as the codec's pieces, one for each 320 bytes of PCM.
std::vector<ByteVector> EncodedTone(uint32_t codec, bool withHeader) {
  CSonvelt encoder;
  EXPECT_TRUE(encoder.Open("", codec, 1, 64000, kToneRate, 1, 16));
  std::vector<ByteVector> pieces;
  const ByteVector pcm = test::MakeTone(kToneFrequency, kToneRate, kToneRate, kToneAmplitude);
  for (size_t at = 0; at + kPcmPiece <= pcm.size(); at += kPcmPiece) {
    const auto output = encoder.Encode(ByteView(pcm).subspan(at, kPcmPiece));
    if (!output) continue;
    const size_t size = output->size() + (withHeader ? CSonvelt::kPieceHeaderSize : 0);
    pieces.emplace_back(output->data(), output->data() + size);
  }
  return pieces;
}

std::vector<size_t> BlockSizes(const std::vector<NativeServer::Audio>& blocks) {
  std::vector<size_t> sizes;
  sizes.reserve(blocks.size());
  for (const auto& block : blocks) sizes.push_back(block.data.size());
  return sizes;
}

TEST(NativeTalkFormats, NameTheCodecIdsAndTheCaptureRateOfTheServersAudio) {
  struct Case {
    uint32_t fourcc;
    std::optional<uint32_t> id;
  };
  for (const Case& c : {Case{FourCC("A711"), 17}, Case{FourCC("U711"), 18},
                        Case{FourCC("G726"), 19}, Case{FourCC("AAC "), std::nullopt}}) {
    EXPECT_EQ(native::TalkCodecOf(c.fourcc), c.id);
  }
  for (const auto& [field, rate] : {std::pair{32u, 32000u}, {8u, 8000u}, {16u, 8000u}}) {
    const native::TalkFormat format = native::TalkFormatOf(field);
    EXPECT_EQ(format.wave.nSamplesPerSec, rate);
    EXPECT_EQ(format.wave.nAvgBytesPerSec, rate * 2);
    EXPECT_EQ(format.wave.wFormatTag, 1);
    EXPECT_EQ(format.wave.nChannels, 1);
    EXPECT_EQ(format.wave.nBlockAlign, 2);
    EXPECT_EQ(format.wave.wBitsPerSample, 16);
    EXPECT_EQ(format.wave.cbSize, 18);
    EXPECT_EQ(format.bufferCount, 2u);
    EXPECT_EQ(format.bufferSize, 3840u);
    EXPECT_EQ(format.reserved, 0u);
  }
}

TEST_F(NativeTalk, FramesAGroupsPiecesIntoBatchesAndSendsABatchFirstThatAPieceDoesNotFit) {
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);
  const ByteVector small(160, 0xD5);
  const ByteVector odd(200, 0x55);
  for (int piece = 0; piece < 6; ++piece) {
    ASSERT_EQ(Command(DEVCMD_AUDIO_DATA, 0, small.size(), ToParam(small.data())),
              DeviceResult::Done);
  }
  ASSERT_TRUE(server_.WaitForAudioBlocks(1));
  // The seventh starts a batch of its own; the odd piece does not fit behind five.
  for (int piece = 0; piece < 5; ++piece) {
    ASSERT_EQ(Command(DEVCMD_AUDIO_DATA, 0, small.size(), ToParam(small.data())),
              DeviceResult::Done);
  }
  EXPECT_EQ(Command(DEVCMD_AUDIO_DATA, 0, odd.size(), ToParam(odd.data())), DeviceResult::Done);
  // One that fits no batch is refused after what waits has gone out.
  const ByteVector huge(1100, 0);
  EXPECT_EQ(Command(DEVCMD_AUDIO_DATA, 0, huge.size(), ToParam(huge.data())), DeviceResult::Failed);
  EXPECT_EQ(Command(DEVCMD_AUDIO_DATA, 0, 16, 0), DeviceResult::Failed);
  ASSERT_TRUE(server_.WaitForAudioBlocks(3));

  const auto blocks = server_.AudioBlocks();
  EXPECT_THAT(BlockSizes(blocks), ElementsAre(984, 820, 204));
  ByteVector first;
  for (int piece = 0; piece < 6; ++piece) {
    first.insert(first.end(), {0x00, 0x01, 80, 0x00});
    first.insert(first.end(), small.begin(), small.end());
  }
  EXPECT_EQ(blocks[0].data, first);
  EXPECT_THAT(ByteVector(blocks[2].data.begin(), blocks[2].data.begin() + 4),
              ElementsAre(0x00, 0x01, 100, 0x00));
  EXPECT_EQ(blocks[0].codec, FourCC("A711"));
  EXPECT_EQ(blocks[0].rate, 8u);
  EXPECT_EQ(blocks[0].bits, 16);
  EXPECT_EQ(blocks[0].channels, 1);
}

TEST_F(NativeTalk, AGroupsToneArrivesOnAnAudioSessionThatTheLastAudioOffCloses) {
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);  // active already: not counted
  EXPECT_EQ(device_->AudioUsers(), 1);
  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));
  EXPECT_EQ(server_.Logins()[0].mode, kelvaro::SessionMode::Audio);
  EXPECT_EQ(server_.Logins()[0].channel, 1);

  const auto pieces = EncodedTone(33, false);
  ASSERT_EQ(pieces.size(), 50u);
  for (const ByteVector& piece : pieces) {
    ASSERT_EQ(Command(DEVCMD_AUDIO_DATA, 0, piece.size(), ToParam(piece.data())),
              DeviceResult::Done);
  }
  ASSERT_TRUE(server_.WaitForAudioBlocks(8));
  const auto samples = DecodeAlawPieces(server_.AudioBlocks());
  ASSERT_EQ(samples.size(), 48u * 160);
  EXPECT_GT(ToneShare(samples, kToneFrequency, kToneRate), 0.98);
  EXPECT_NEAR(test::Rms(samples), kToneAmplitude / std::sqrt(2.0), kToneAmplitude * 0.05);

  EXPECT_EQ(Command(DEVCMD_AUDIO_OFF), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_TRUE(SessionTypes().empty());
  // With no session the pieces go nowhere.
  EXPECT_EQ(Command(DEVCMD_AUDIO_DATA, 0, pieces[0].size(), ToParam(pieces[0].data())),
            DeviceResult::Done);
}

TEST_F(NativeTalk, TellsTheLiveSessionWhenAGroupsAudioGoesOnAndOff) {
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);
  const ByteVector piece(160, 0xD5);
  for (int count = 0; count < 6; ++count) {
    ASSERT_EQ(Command(DEVCMD_AUDIO_DATA, 0, piece.size(), ToParam(piece.data())),
              DeviceResult::Done);
  }
  ASSERT_TRUE(server_.WaitForAudioBlocks(1));
  EXPECT_EQ(Command(DEVCMD_AUDIO_OFF), DeviceResult::Done);
  // The live session stays; an audio off without audio users changes nothing.
  EXPECT_EQ(Command(DEVCMD_AUDIO_OFF), DeviceResult::Done);
  EXPECT_EQ(server_.Logins().size(), 1u);
  ASSERT_TRUE(server_.WaitForControls(2));
  EXPECT_THAT(SessionTypes(), ElementsAre(SessionType(7), SessionType(3)));
  EXPECT_EQ(device_->AudioUsers(), 0);

  // A live disconnect ends the session even while audio users remain.
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_EQ(device_->AudioUsers(), 0);
}

TEST_F(NativeTalk, OffersTheHostItsFormatAndCarriesTheHostsToneOnTheLiveSession) {
  uint32_t codec = 0;
  native::TalkFormat format;
  // Without a session there is nothing to talk on.
  EXPECT_EQ(Command(DEVCMD_TALK_OPEN, 0, ToParam(&codec), ToParam(&format)), DeviceResult::Failed);
  EXPECT_EQ(Command(DEVCMD_TALK_DATA, 0, 4, ToParam("tone")), DeviceResult::Failed);

  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  EXPECT_EQ(Command(DEVCMD_TALK_OPEN, 0, 0, ToParam(&format)), DeviceResult::Failed);
  ASSERT_EQ(Command(DEVCMD_TALK_OPEN, 0, ToParam(&codec), ToParam(&format)), DeviceResult::Done);
  EXPECT_EQ(codec, 17u);
  EXPECT_EQ(format.wave.nSamplesPerSec, 8000u);
  EXPECT_EQ(format.bufferSize, 3840u);
  EXPECT_EQ(Command(DEVCMD_TALK_OPEN, 0, ToParam(&codec), ToParam(&format)), DeviceResult::Failed);

  const auto pieces = EncodedTone(codec, true);
  ASSERT_EQ(pieces.size(), 50u);
  for (size_t at = 0; at + 5 <= pieces.size(); at += 5) {
    ByteVector batch;
    for (size_t piece = at; piece < at + 5; ++piece) {
      batch.insert(batch.end(), pieces[piece].begin(), pieces[piece].end());
    }
    ASSERT_EQ(Command(DEVCMD_TALK_DATA, 0, batch.size(), ToParam(batch.data())),
              DeviceResult::Done);
  }
  ASSERT_TRUE(server_.WaitForAudioBlocks(10));
  const auto samples = DecodeAlawPieces(server_.AudioBlocks());
  ASSERT_EQ(samples.size(), 50u * 160);
  EXPECT_GT(ToneShare(samples, kToneFrequency, kToneRate), 0.98);

  EXPECT_EQ(Command(DEVCMD_TALK_CLOSE), DeviceResult::Done);
  EXPECT_EQ(Command(DEVCMD_TALK_CLOSE), DeviceResult::Done);
  ASSERT_TRUE(server_.WaitForControls(2));
  EXPECT_THAT(SessionTypes(), ElementsAre(SessionType(7), SessionType(3)));
  EXPECT_TRUE(server_.HasSession());
}

TEST_F(NativeTalk, StopsInTheMiddleOfAudioAndLeavesNoSession) {
  ASSERT_EQ(Command(DEVCMD_AUDIO_ON), DeviceResult::Done);
  const ByteVector piece(160, 0xD5);
  for (int count = 0; count < 8; ++count) {
    ASSERT_EQ(Command(DEVCMD_AUDIO_DATA, 0, piece.size(), ToParam(piece.data())),
              DeviceResult::Done);
  }
  ASSERT_TRUE(Stop());
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_EQ(device_->AudioUsers(), 0);
  EXPECT_EQ(server_.AudioBlocks().size(), 1u);
}

TEST_F(NativeTalk, DeliversAPlaybackSessionsRecordsAndEndsItCleanly) {
  const ByteVector stream =
      testing_support::ReadFile(testing_support::StreamPath("bframes.stream"));
  const auto frames = testing_support::SplitFrames(stream, MediaFormatCode::H264);
  std::vector<NativeServer::Record> records;
  for (size_t index = 0; index < 5; ++index) {
    kelvaro::Message fields;
    fields.videoCodec = FourCC("H264");
    fields.frameKind = frames[index].key ? 'H' : 'P';
    fields.width = 320;
    fields.height = 240;
    fields.status = kelvaro::kHasVideoBit;
    records.push_back(
        {kelvaro::MessageCode(kelvaro::MessageType::Video), fields, frames[index].bytes});
  }
  server_.SetPlayback(records);

  constexpr uint32_t kPlaybackId = 0x89ABCDEF;
  ASSERT_EQ(Queued(DEVCMD_PLAYBACK_CONNECT, kPlaybackId, 2, 1), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([&] { return host_.Count(FrameRecordType::Video) >= records.size(); }));
  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));
  EXPECT_EQ(server_.Logins()[0].mode, kelvaro::SessionMode::Playback);
  EXPECT_EQ(server_.Logins()[0].channel, 3);
  const auto videos = host_.Records(FrameRecordType::Video);
  for (size_t index = 0; index < videos.size(); ++index) {
    EXPECT_EQ(videos[index].id, kPlaybackId);
    EXPECT_EQ(videos[index].data, frames[index].bytes);
  }
  EXPECT_EQ(device_->LiveUsers(), 0);
  // Live video waits for the playback to be disconnected.
  EXPECT_EQ(ConnectLive(), DeviceResult::Failed);
  EXPECT_EQ(Queued(DEVCMD_PLAYBACK_DISCONNECT), DeviceResult::Done);
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForSession());
}

TEST_F(NativeTalk, RefusesPlaybackWhileLiveVideoRunsAndLeavesLiveVideoToItsOwnDisconnect) {
  ASSERT_EQ(ConnectLive(), DeviceResult::Done);
  EXPECT_EQ(Queued(DEVCMD_PLAYBACK_CONNECT, 1, 0, 1), DeviceResult::Failed);
  EXPECT_EQ(Queued(DEVCMD_PLAYBACK_DISCONNECT), DeviceResult::Done);
  EXPECT_EQ(device_->LiveUsers(), 1);
  EXPECT_TRUE(server_.HasSession());
  EXPECT_EQ(server_.Logins().size(), 1u);
  // A playback that reaches no server starts nothing.
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  EXPECT_EQ(Queued(DEVCMD_PLAYBACK_CONNECT, 1, 0, 7), DeviceResult::Failed);
  EXPECT_EQ(ConnectLive(), DeviceResult::Done);
}

}  // namespace
}  // namespace corvana
