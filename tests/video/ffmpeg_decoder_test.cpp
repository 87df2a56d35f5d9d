/*
 * Checks the FFmpeg-based decoder: which codec and how many threads it picks, when it closes
 * itself, and whether its pictures match FFmpeg's own decode in samples and colour description.
 * The stream tests read an encoded file, cut it into frames with SplitFrames, wrap them as records
 * with VideoFrame and pass them to Decode in order. DecodeStream does this and collects the
 * pictures, which ExpectPicturesMatch compares with the raw .yuv file of the same name. The
 * .stream and .yuv files must therefore exist before the tests run.
 */
#include "video/ffmpeg_decoder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "video/codec_id.h"
#include "video_fixtures.h"

namespace corvana {
namespace {

using testing_support::Distances;
using testing_support::ExpectedYv12;
using testing_support::PlaneDistance;
using testing_support::RawFormat;
using testing_support::ReadFile;
using testing_support::SplitFrames;
using testing_support::StreamPath;
using testing_support::VideoFrame;

TEST(FFMpegCodecs, EachCameraFormatHasItsDecoder) {
  struct Case {
    MediaFormatCode format;
    // No value means that the format has no decoder, which is the answer expected for the two
    // variants, raw YV12 and None.
    std::optional<AVCodecID> id;
  };
  const Case cases[] = {
      {MediaFormatCode::NativeJpeg, AV_CODEC_ID_MJPEG},
      {MediaFormatCode::Jpeg, AV_CODEC_ID_MJPEG},
      {MediaFormatCode::NativeMpeg1, AV_CODEC_ID_MPEG1VIDEO},
      {MediaFormatCode::NativeMpeg2, AV_CODEC_ID_MPEG2VIDEO},
      {MediaFormatCode::NativeMpeg4, AV_CODEC_ID_MPEG4},
      {MediaFormatCode::Mpeg4, AV_CODEC_ID_MPEG4},
      {MediaFormatCode::NativeH264, AV_CODEC_ID_H264},
      {MediaFormatCode::H264, AV_CODEC_ID_H264},
      {MediaFormatCode::H265, AV_CODEC_ID_HEVC},
      {MediaFormatCode::H264Variant, std::nullopt},
      {MediaFormatCode::JpegVariant, std::nullopt},
      {MediaFormatCode::Yv12, std::nullopt},
      {MediaFormatCode::None, std::nullopt},
  };
  for (const Case& test : cases) {
    // The cast lets a failure print the format as a number.
    EXPECT_EQ(CodecIdFromType(test.format), test.id) << static_cast<uint32_t>(test.format);
  }
}

TEST(FFMpegCodecs, EveryDecoderIsThere) {
  for (const auto format :
       {MediaFormatCode::Jpeg, MediaFormatCode::NativeMpeg1, MediaFormatCode::NativeMpeg2,
        MediaFormatCode::Mpeg4, MediaFormatCode::H264, MediaFormatCode::H265}) {
    // A new decoder for each format, so that no state from one codec can help or hinder the next.
    CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
    EXPECT_TRUE(decoder.Open("camera", format, 640, 480)) << static_cast<uint32_t>(format);
    EXPECT_TRUE(decoder.IsOpen());
    decoder.Close();
    EXPECT_FALSE(decoder.IsOpen());
  }
}

TEST(FFMpegCodecs, FormatsWithoutADecoderAreDropped) {
  for (const auto format : {MediaFormatCode::H264Variant, MediaFormatCode::JpegVariant}) {
    CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
    const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    // Marked as a key frame, so a wait for one cannot be the reason why nothing is decoded.
    FrameRecordPtr frame = VideoFrame(bytes, format, true, 0, 640, 480);
    FrameRecordPtr picture;
    EXPECT_FALSE(decoder.Decode("camera", *frame, picture));
    EXPECT_FALSE(picture);
    // Decode must not leave a codec open for a format that it cannot handle.
    EXPECT_FALSE(decoder.IsOpen());
  }
}

TEST(FFMpegCodecs, ThreadsOnlyForLargePictures) {
  struct Case {
    uint32_t width;
    uint32_t height;
    // No value is a different answer from 1: the limit of 2,200,000 pixels itself still gives
    // none, while 2,201,000 gives one thread.
    std::optional<int> threads;
  };
  const Case cases[] = {
      {1920, 1080, std::nullopt},
      {2200, 1000, std::nullopt},  // exactly 2,200,000 pixels
      {2201, 1000, 1},
      {2560, 1440, 2},
      {3840, 2160, 4},
      {4000, 3000, 6},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DecoderThreadCount(test.width, test.height), test.threads)
        << test.width << " x " << test.height;
  }
}

// The count is exact: three failures in a row leave the codec open, the fourth closes it, and the
// next good frame opens it again.
TEST(FFMpegCodecs, FourUndecodableKeyFramesCloseTheCodec) {
  const ByteVector stream = ReadFile(StreamPath("odd420.stream"));
  const auto frames = SplitFrames(stream, MediaFormatCode::Jpeg);
  ASSERT_FALSE(frames.empty());
  // A constant byte has no JPEG start marker in it, so no picture can come out.
  const ByteVector noise(2000, 0x55);
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  // Wraps the bytes as a key frame of the stream's own size. A JPEG needs no other frame to
  // decode, so here success and a picture must come together, unlike in DecodeStream.
  const auto feed = [&](ByteView bytes, uint8_t sequence) {
    FrameRecordPtr frame = VideoFrame(bytes, MediaFormatCode::Jpeg, true, sequence, 321, 241);
    FrameRecordPtr picture;
    const bool decoded = decoder.Decode("camera", *frame, picture);
    EXPECT_EQ(decoded, picture != nullptr);
    return decoded;
  };
  // A good frame first, so that the codec is known to be open and working before the noise
  // arrives.
  ASSERT_TRUE(feed(frames[0].bytes, 0));
  // The decoder's complaints about the noise stay out of the host's standard error.
  static std::atomic<int> printed = 0;
  // FFmpeg takes a plain function pointer, so the lambda cannot capture and counts in a static
  // variable, atomic because codec threads may log too. Messages above the current level are
  // ignored, as the default callback would not print them.
  av_log_set_callback([](void*, int level, const char*, va_list) {
    if (level <= av_log_get_level()) ++printed;
  });
  for (uint8_t sequence = 1; sequence <= 3; ++sequence) EXPECT_FALSE(feed(noise, sequence));
  // The callback holds for the whole process, so the default goes back before anything else is
  // decoded.
  av_log_set_callback(av_log_default_callback);
  EXPECT_EQ(printed, 0);
  EXPECT_TRUE(decoder.IsOpen());
  EXPECT_FALSE(feed(noise, 4));
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_TRUE(feed(frames[0].bytes, 5));
  EXPECT_TRUE(decoder.IsOpen());
}

// A stream that the build made, with FFmpeg's own decode of it.
struct StreamCase {
  // The base name of both files: name.stream is the input and name.yuv the expected output.
  const char* name;
  MediaFormatCode format;
  uint16_t width;
  uint16_t height;
  RawFormat raw;
  // How far each plane may lie from the expected picture: Y, then chroma.
  int lumaLargest = 0;
  // Left at 0, these limits demand equal samples.
  int chromaLargest = 0;
  // The limit for the average over a whole chroma plane, so that a few samples may lie far off
  // while the plane as a whole stays close.
  double chromaMean = 0;
};

// GoogleTest finds this function by its name and argument type, and shows the stream's name in
// place of the raw bytes of the struct.
void PrintTo(const StreamCase& stream, std::ostream* out) { *out << stream.name; }

struct Decoded {
  // Counts the frames fed in, which can be more than the pictures that came out.
  size_t frames = 0;
  std::vector<FrameRecordPtr> pictures;
};

// Feeds a whole stream in order. Decode may succeed without giving a picture, so only its result
// is checked for each frame. Nothing is drained at the end, so frames that the codec still holds
// then are missing from the tail of the list.
Decoded DecodeStream(CFFMpeg& decoder, const StreamCase& test) {
  Decoded decoded;
  const ByteVector stream = ReadFile(StreamPath(std::string(test.name) + ".stream"));
  uint8_t sequence = 0;
  for (const auto& [bytes, key] : SplitFrames(stream, test.format)) {
    // The sequence number is 8 bits wide and goes from 255 back to 0 in a longer stream.
    FrameRecordPtr frame = VideoFrame(bytes, test.format, key, sequence++, test.width, test.height);
    FrameRecordPtr picture;
    EXPECT_TRUE(decoder.Decode("camera", *frame, picture)) << "frame " << decoded.frames;
    ++decoded.frames;
    if (picture) decoded.pictures.push_back(std::move(picture));
  }
  return decoded;
}

// Every picture against the frame of FFmpeg's decode at its place in display order.
void ExpectPicturesMatch(const StreamCase& test, const Decoded& decoded) {
  const ByteVector raw = ReadFile(StreamPath(std::string(test.name) + ".yuv"));
  const size_t frameSize = test.raw.FrameSize(test.width, test.height);
  // The raw file must hold one frame for each frame fed in, or the offsets below would point at
  // the wrong pictures. A 320 x 240 frame in 4:2:0 takes 76800 + 2 x 19200 = 115200 bytes.
  ASSERT_EQ(raw.size(), decoded.frames * frameSize) << test.name;
  for (size_t index = 0; index < decoded.pictures.size(); ++index) {
    const VideoTail& picture = decoded.pictures[index]->Video();
    ASSERT_EQ(picture.format, MediaFormatCode::Yv12);
    ASSERT_EQ(picture.width, test.width);
    ASSERT_EQ(picture.height, test.height);
    // Picture number index belongs to raw frame number index, which holds as long as only the last
    // pictures are missing.
    const ByteVector expected = ExpectedYv12(ByteView(raw).subspan(index * frameSize, frameSize),
                                             test.raw, test.width, test.height);
    ASSERT_EQ(picture.data.Size(), expected.size());
    // Equal pictures need no distances; the planes are measured only where something differs.
    if (std::ranges::equal(picture.data.View(), expected)) continue;
    const std::vector<PlaneDistance> distances =
        Distances(picture.data.View(), expected, test.width, test.height);
    // In the order in which YV12 stores them, V before U.
    const char* planes[] = {"Y", "V", "U"};
    for (size_t plane = 0; plane < 3; ++plane) {
      const int largest = plane == 0 ? test.lumaLargest : test.chromaLargest;
      EXPECT_LE(distances[plane].largest, largest)
          << test.name << " picture " << index << " plane " << planes[plane];
      // A mean cannot exceed the largest distance, so for luma this adds nothing to the check
      // above; only chroma has a tighter limit of its own.
      EXPECT_LE(distances[plane].mean, plane == 0 ? largest : test.chromaMean)
          << test.name << " picture " << index << " plane " << planes[plane];
    }
  }
}

// Becomes part of the test's name, so stream names may hold only letters, digits and underscores.
std::string StreamName(const ::testing::TestParamInfo<StreamCase>& stream) {
  return stream.param.name;
}

// Has no members of its own; it lets this test have a list of streams apart from that of
// FFMpegLayouts.
class FFMpegStreams : public ::testing::TestWithParam<StreamCase> {};

// B-frames are held back for reordering and the threads of a large picture each hold one: the
// frames that come back without a picture must not stop the stream.
TEST_P(FFMpegStreams, PicturesEqualFFmpegsOwnDecode) {
  const StreamCase& test = GetParam();
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  const Decoded decoded = DecodeStream(decoder, test);
  // Has to come first: the counts are unsigned, and frames - 3 would wrap to a huge number for a
  // shorter stream.
  ASSERT_GE(decoded.frames, 3u);
  EXPECT_GE(decoded.pictures.size(), decoded.frames - 3) << test.name;
  ExpectPicturesMatch(test, decoded);
}

// The defaults of RawFormat: three planes, chroma halved both ways, 8 bits.
constexpr RawFormat k420{};
// No limits are given, so these pictures must match in each sample.
const StreamCase kFFmpegCases[] = {
    {"bframes", MediaFormatCode::H264, 320, 240, k420},
    {"slices", MediaFormatCode::H264, 640, 360, k420},
    {"uhd", MediaFormatCode::H265, 3840, 2160, k420},
};
INSTANTIATE_TEST_SUITE_P(Exact, FFMpegStreams, ::testing::ValuesIn(kFFmpegCases), StreamName);

// A picture let go gives its block to the next one; one still held keeps its own, and stays whole
// after the decoder has closed.
TEST(FFMpegPictures, ReuseBlocksThatAreLetGoAndKeepThoseHeldPastClose) {
  const StreamCase& test = kFFmpegCases[0];
  const ByteVector stream = ReadFile(StreamPath(std::string(test.name) + ".stream"));
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  FrameRecordPtr kept;
  // Addresses only; they are compared with one another and not read through, as their blocks may
  // be back in use.
  std::vector<const uint8_t*> blocks;
  uint8_t sequence = 0;
  for (const auto& [bytes, key] : SplitFrames(stream, test.format)) {
    FrameRecordPtr frame = VideoFrame(bytes, test.format, key, sequence++, test.width, test.height);
    FrameRecordPtr picture;
    ASSERT_TRUE(decoder.Decode("camera", *frame, picture));
    if (!picture) continue;
    // Noted before the move below, which leaves picture empty.
    blocks.push_back(picture->Video().data.View().data());
    // Only the first picture is kept. Any other is let go at the end of its round, before the next
    // frame is decoded.
    if (!kept) kept = std::move(picture);
  }
  // With fewer pictures, the counts below would say little about reuse, and with none blocks[0]
  // would not exist.
  ASSERT_GE(blocks.size(), 4U);
  // The first is held throughout; the others are let go at once, so the second block serves all.
  EXPECT_EQ(std::ranges::count(blocks, blocks[0]), 1);
  // With ten pictures, for example, the first address appears once and the second nine times.
  EXPECT_EQ(std::ranges::count(blocks, blocks[1]), static_cast<ptrdiff_t>(blocks.size() - 1));

  // A copy of the samples, taken before Close, to compare with what the held picture shows
  // afterwards.
  const ByteVector before(kept->Video().data.View().begin(), kept->Video().data.View().end());
  decoder.Close();
  EXPECT_TRUE(std::ranges::equal(kept->Video().data.View(), before));
  // Lets the last block go while the decoder is already closed, which must work too.
  kept.reset();
}

class FFMpegLayouts : public ::testing::TestWithParam<StreamCase> {};

// Pictures in the other layouts that cameras send, and odd sizes, come out as YV12 pictures
// that show the same image.
TEST_P(FFMpegLayouts, ComeOutAsYv12) {
  const StreamCase& test = GetParam();
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  const Decoded decoded = DecodeStream(decoder, test);
  // Without this an empty result would pass, as the comparison only walks the pictures that came
  // out.
  ASSERT_FALSE(decoded.pictures.empty());
  ExpectPicturesMatch(test, decoded);
}

// The numbers after the layout are the largest luma distance, the largest chroma distance and the
// mean chroma distance. Grey has a single plane, and its expected chroma is 128 throughout.
// Ten-bit samples are rounded to 8 bits, (value + 2) >> 2 capped at 255, and the converter may
// differ from that by 1.
const StreamCase kLayoutCases[] = {
    {"grey", MediaFormatCode::H265, 129, 105, {.planes = 1}},
    // libswscale places 4:2:0 chroma by the codecs' siting, not at the centre of each block as
    // the expected picture does: they part at the test pattern's sharp colour edges.
    {"full444", MediaFormatCode::H264, 129, 105, {.shiftX = 0, .shiftY = 0}, 0, 96, 6.0},
    {"deep", MediaFormatCode::H264, 128, 104, {.bits = 10}, 1, 1, 0.5},
    {"odd420", MediaFormatCode::Jpeg, 321, 241, k420},
    {"odd422", MediaFormatCode::Jpeg, 321, 241, {.shiftY = 0}, 0, 1, 0.5},
};
INSTANTIATE_TEST_SUITE_P(Converted, FFMpegLayouts, ::testing::ValuesIn(kLayoutCases), StreamName);

struct ColourStream {
  StreamCase stream;
  ColourSpace colour;
};

// What FFmpeg reads of each stream's colours reaches its pictures: the named matrix and range,
// BT.709 for a stream above 576 lines that names none, and full-range BT.601 for JPEG.
TEST(FFMpegColours, PicturesCarryTheStreamsMatrixAndRange) {
  constexpr ColourSpace kBt601{ColourMatrix::Bt601, ColourRange::Studio};
  constexpr ColourSpace kBt709{ColourMatrix::Bt709, ColourRange::Studio};
  // The rows set a named matrix against the choice by height: 720 lines tagged BT.601 stay BT.601,
  // while 578 lines without a tag, just above the limit, become BT.709. The tall JPEG stays BT.601
  // in spite of its 720 lines.
  const ColourStream streams[] = {
      {{"tagged709", MediaFormatCode::H264, 320, 240, k420}, kBt709},
      {{"full709", MediaFormatCode::H264, 320, 240, k420},
       {ColourMatrix::Bt709, ColourRange::Full}},
      {{"tagged601", MediaFormatCode::H264, 128, 720, k420}, kBt601},
      {{"untagged578", MediaFormatCode::H264, 128, 578, k420}, kBt709},
      {{"bframes", MediaFormatCode::H264, 320, 240, k420}, kBt601},
      {{"uhd", MediaFormatCode::H265, 3840, 2160, k420}, kBt709},
      {{"tallJpeg", MediaFormatCode::Jpeg, 128, 720, k420},
       {ColourMatrix::Bt601, ColourRange::Full}},
  };
  for (const auto& [stream, colour] : streams) {
    SCOPED_TRACE(stream.name);
    CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
    const Decoded decoded = DecodeStream(decoder, stream);
    ASSERT_FALSE(decoded.pictures.empty());
    // Each picture carries its own colour description, so all of them are checked and not just the
    // first.
    for (const FrameRecordPtr& picture : decoded.pictures) {
      EXPECT_EQ(picture->Video().colour.matrix, colour.matrix);
      EXPECT_EQ(picture->Video().colour.range, colour.range);
    }
  }
}

}  // namespace
}  // namespace corvana
