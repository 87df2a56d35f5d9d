// An MPEG-4 stream whose headers come only in the session description, as many encoders send it:
// FFmpeg's stream with the headers taken out of the frames and written into a description.

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/text/strings.h"
#include "stream_fixtures.h"
#include "streaming/rtsp/sdp.h"
#include "video/ffmpeg_decoder.h"
#include "video/video_fixtures.h"

namespace corvana {
namespace {

using testing_support::ExpectedYv12;
using testing_support::RawFormat;
using testing_support::ReadFile;
using testing_support::StreamFeeder;
using testing_support::StreamPath;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr size_t kPayloadSize = 1400;
constexpr uint32_t kFrameTicks = 3600;

constexpr uint8_t kGroupCode = 0xb3;
constexpr uint8_t kVopCode = 0xb6;

struct SplitStream {
  ByteVector headers;              // what leads the first frame, before its group of VOPs
  std::vector<ByteVector> frames;  // each a group of VOPs and its VOP, or a VOP alone
};

// Cuts the stream at its start codes, keeps only groups of VOPs and VOPs, and makes a frame of
// each VOP with the group before it.
SplitStream Split(ByteView stream) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 3 < stream.size(); ++at) {
    if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) starts.push_back(at);
  }
  SplitStream split;
  bool afterGroup = false;
  for (size_t index = 0; index < starts.size(); ++index) {
    const size_t end = index + 1 < starts.size() ? starts[index + 1] : stream.size();
    const ByteView piece = stream.subspan(starts[index], end - starts[index]);
    const uint8_t code = piece[3];
    if (code != kGroupCode && code != kVopCode) continue;
    if (split.frames.empty()) split.headers.assign(stream.begin(), piece.begin());
    if (!afterGroup) split.frames.emplace_back();
    split.frames.back().insert(split.frames.back().end(), piece.begin(), piece.end());
    afterGroup = code == kGroupCode;
  }
  return split;
}

std::string Hex(ByteView bytes) {
  std::string text;
  for (const uint8_t byte : bytes) text += FormatString("%02X", byte);
  return text;
}

// The pictures that the decoder makes of the frames, sent in payloads of at most 1,400 bytes.
std::vector<FrameRecordPtr> DecodeFrames(const std::vector<ByteVector>& frames,
                                         const SessionParameterSets& session) {
  StreamFeeder feed(MediaFormatCode::Mpeg4, session);
  uint32_t timestamp = 0;
  for (const ByteVector& frame : frames) {
    for (size_t at = 0; at < frame.size(); at += kPayloadSize) {
      const size_t size = std::min(kPayloadSize, frame.size() - at);
      feed.Send(ByteView(frame).subspan(at, size), at + size == frame.size(), timestamp);
    }
    timestamp += kFrameTicks;
  }
  EXPECT_EQ(feed.frames.size(), frames.size());
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  std::vector<FrameRecordPtr> pictures;
  for (FrameRecordPtr& frame : feed.frames) {
    FrameRecordPtr picture;
    if (decoder.Decode("camera", *frame, picture) && picture)
      pictures.push_back(std::move(picture));
  }
  return pictures;
}

TEST(SdpConfiguredMpeg4, DecodesByTheConfigurationOfTheDescription) {
  const ByteVector stream = ReadFile(StreamPath("mpeg4.stream"));
  const SplitStream split = Split(stream);
  ASSERT_EQ(split.frames.size(), 6u);
  ASSERT_FALSE(split.headers.empty());

  const std::optional<SdpVideo> video = ParseSdpVideo(
      "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
      "a=fmtp:96 profile-level-id=1;config=" +
      Hex(split.headers) + "\r\na=control:trackID=1\r\n");
  ASSERT_TRUE(video);
  ASSERT_EQ(video->codec, MediaFormatCode::Mpeg4);
  const std::vector<FrameRecordPtr> pictures =
      DecodeFrames(split.frames, {.config = video->parameterSets.config});

  ASSERT_GE(pictures.size(), split.frames.size() - 1);
  const ByteVector raw = ReadFile(StreamPath("mpeg4.yuv"));
  const RawFormat format;
  const size_t frameSize = format.FrameSize(kWidth, kHeight);
  for (size_t index = 0; index < pictures.size(); ++index) {
    const VideoTail& picture = pictures[index]->Video();
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    const ByteVector expected =
        ExpectedYv12(ByteView(raw).subspan(index * frameSize, frameSize), format, kWidth, kHeight);
    EXPECT_TRUE(std::ranges::equal(picture.data.View(), expected)) << "picture " << index;
  }

  // Without the description's configuration nothing of it decodes.
  EXPECT_TRUE(DecodeFrames(split.frames, {}).empty());
}

}  // namespace
}  // namespace corvana
