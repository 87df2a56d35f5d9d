#include <gmock/gmock.h>

#include <string>
#include <utility>

#include "video/video_decoder.h"
#include "video_fixtures.h"

namespace corvana {
namespace {

using testing_support::VideoFrame;

// A codec that does what a test tells it: opens and closes are counted, and each frame gets the
// outcome the test set, a picture of the size the frame was decoded at by default.
class ScriptedDecoder final : public CBaseVD {
 public:
  explicit ScriptedDecoder(OutputMode mode = OutputMode::OwnBuffer) : CBaseVD(mode) {}

  bool Open(std::string_view source, MediaFormatCode codec, uint16_t width,
            uint16_t height) override {
    ++opens;
    return openWorks && CBaseVD::Open(source, codec, width, height);
  }
  void Close() override {
    ++closes;
    CBaseVD::Close();
  }

  DecodeOutcome outcome = DecodeOutcome::Picture;
  bool openWorks = true;
  // The picture's height is the frame's less this, as a decoder crops what a stream codes.
  uint16_t crop = 0;
  int opens = 0;
  int closes = 0;
  DecodeJob last;

 protected:
  DecodeOutcome DecodeOne(DecodeJob& job) override {
    last.width = job.width;
    last.height = job.height;
    last.capacity = job.capacity;
    if (outcome == DecodeOutcome::Picture && job.capacity > 0) {
      job.pictureWidth = job.width;
      job.pictureHeight = static_cast<uint16_t>(job.height - crop);
      job.picture = MediaBuffer(Yv12Layout::Of(job.pictureWidth, job.pictureHeight).Size());
    }
    return outcome;
  }
};

struct Feed {
  ScriptedDecoder& decoder;
  FrameRecordPtr picture;

  bool operator()(bool key, uint8_t sequence, uint16_t width = 640, uint16_t height = 480,
                  const std::string& source = "camera",
                  MediaFormatCode format = MediaFormatCode::H264) {
    const uint8_t bytes[] = {0, 0, 0, 1, 0x65};
    FrameRecordPtr frame = VideoFrame(bytes, format, key, sequence, width, height);
    picture.reset();
    return decoder.Decode(source, *frame, picture);
  }
};

TEST(DecoderGates, FramesBeforeTheFirstKeyFrameAreDropped) {
  ScriptedDecoder decoder;
  Feed feed{decoder};
  EXPECT_FALSE(feed(false, 1));
  EXPECT_EQ(decoder.opens, 0);
  EXPECT_TRUE(feed(true, 2));
  EXPECT_EQ(decoder.opens, 1);
  EXPECT_EQ(decoder.Source(), "camera");
  EXPECT_EQ(decoder.Codec(), MediaFormatCode::H264);
  EXPECT_EQ(decoder.Width(), 640);
  EXPECT_EQ(decoder.Height(), 480);
  EXPECT_TRUE(feed(false, 3));
}

TEST(DecoderGates, AGapRefusesEveryFrameUntilAKeyFrame) {
  ScriptedDecoder decoder;
  Feed feed{decoder};
  struct Step {
    bool key;
    uint8_t sequence;
    bool decoded;
  };
  const Step steps[] = {
      {true, 254, true}, {false, 255, true}, {false, 0, true},   // the counter wraps
      {false, 2, false}, {false, 3, false},  {false, 4, false},  // 1 never came
      {true, 9, true},   {false, 10, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(feed(step.key, step.sequence), step.decoded) << int{step.sequence};
  }
}

TEST(DecoderGates, SidesAbove5000AreRefused) {
  struct Case {
    uint16_t width;
    uint16_t height;
    bool decoded;
  };
  const Case cases[] = {
      {6000, 2000, false}, {4000, 3000, true}, {5000, 5000, true},
      {5001, 101, false},  {101, 5001, false}, {3840, 2160, true},
  };
  for (const Case& test : cases) {
    ScriptedDecoder decoder;
    Feed feed{decoder};
    EXPECT_EQ(feed(true, 0, test.width, test.height), test.decoded)
        << test.width << " x " << test.height;
  }
}

TEST(DecoderGates, AFrameWithoutASizeIsDecodedAtTheOpenCodecsSize) {
  ScriptedDecoder decoder;
  Feed feed{decoder};
  EXPECT_FALSE(feed(true, 0, 0, 0));  // nothing is open to take the size from
  EXPECT_EQ(decoder.opens, 0);

  ASSERT_TRUE(feed(true, 1, 1920, 1080));
  const std::pair<uint16_t, uint16_t> sizes[] = {{0, 0}, {0, 1080}, {1920, 100}, {64, 64}};
  uint8_t sequence = 2;
  for (const auto& [width, height] : sizes) {
    ASSERT_TRUE(feed(false, sequence++, width, height)) << width << " x " << height;
    EXPECT_EQ(decoder.last.width, 1920);
    EXPECT_EQ(decoder.last.height, 1080);
    ASSERT_TRUE(feed.picture);
    EXPECT_EQ(feed.picture->Video().width, 1920);
    EXPECT_EQ(feed.picture->Video().height, 1080);
  }
  EXPECT_EQ(decoder.opens, 1);
}

TEST(DecoderGates, AnotherSourceCodecOrSizeReopensTheCodec) {
  struct Case {
    const char* change;
    std::string source;
    MediaFormatCode format;
    uint16_t width;
    uint16_t height;
  };
  const Case cases[] = {
      {"source", "Camera", MediaFormatCode::H264, 640, 480},
      {"codec", "camera", MediaFormatCode::H265, 640, 480},
      {"width", "camera", MediaFormatCode::H264, 800, 480},
      {"height", "camera", MediaFormatCode::H264, 640, 360},
  };
  for (const Case& test : cases) {
    ScriptedDecoder decoder;
    Feed feed{decoder};
    ASSERT_TRUE(feed(true, 0));
    ASSERT_TRUE(feed(false, 1));
    EXPECT_EQ(decoder.opens, 1);
    EXPECT_TRUE(feed(true, 2, test.width, test.height, test.source, test.format)) << test.change;
    EXPECT_EQ(decoder.opens, 2) << test.change;
    EXPECT_EQ(decoder.Source(), test.source);
    EXPECT_EQ(decoder.Codec(), test.format);
    EXPECT_EQ(decoder.Width(), test.width);
    EXPECT_EQ(decoder.Height(), test.height);
  }
}

TEST(DecoderGates, ACodecThatDoesNotOpenDropsTheFrame) {
  ScriptedDecoder decoder;
  decoder.openWorks = false;
  Feed feed{decoder};
  EXPECT_FALSE(feed(true, 0));
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_EQ(decoder.Source(), "");
  EXPECT_FALSE(feed(false, 1));
}

TEST(DecoderGates, FourFailedKeyFramesInARowCloseTheCodec) {
  ScriptedDecoder decoder;
  Feed feed{decoder};
  ASSERT_TRUE(feed(true, 0));
  decoder.outcome = DecodeOutcome::Failed;
  for (uint8_t sequence = 1; sequence <= 3; ++sequence) EXPECT_FALSE(feed(true, sequence));
  // Failed frames that are not key frames do not count, and a success starts the count again.
  EXPECT_FALSE(feed(false, 4));
  decoder.outcome = DecodeOutcome::Accepted;
  EXPECT_TRUE(feed(true, 5));
  decoder.outcome = DecodeOutcome::Failed;
  for (uint8_t sequence = 6; sequence <= 8; ++sequence) EXPECT_FALSE(feed(true, sequence));
  EXPECT_TRUE(decoder.IsOpen());
  EXPECT_EQ(decoder.opens, 1);

  EXPECT_FALSE(feed(true, 9));
  EXPECT_FALSE(decoder.IsOpen());
  decoder.outcome = DecodeOutcome::Picture;
  EXPECT_FALSE(feed(false, 10));  // no key frame since the codec closed
  EXPECT_TRUE(feed(true, 11));
  EXPECT_EQ(decoder.opens, 2);
  EXPECT_TRUE(feed.picture);
}

TEST(DecoderGates, AFrameAcceptedWithoutAPicturePassesTheGates) {
  ScriptedDecoder decoder;
  Feed feed{decoder};
  decoder.outcome = DecodeOutcome::Accepted;
  EXPECT_TRUE(feed(true, 7));
  EXPECT_FALSE(feed.picture);
  EXPECT_TRUE(feed(false, 8));
  decoder.outcome = DecodeOutcome::Picture;
  EXPECT_TRUE(feed(false, 9));
  EXPECT_TRUE(feed.picture);
}

TEST(DecoderPicture, TheRecordKeepsTheFramesHeadAndTakesItsStatistics) {
  ScriptedDecoder decoder;
  decoder.crop = 8;  // 1920 x 1088 coded, 1920 x 1080 shown
  const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88};
  FrameRecordPtr frame = VideoFrame(bytes, MediaFormatCode::H264, true, 42, 1920, 1088);
  frame->name = "camera";
  frame->id = 0x123456;
  frame->route = 3;
  frame->stream = 1;
  frame->time = 1'700'000'000;
  frame->milliseconds = 250;
  frame->Video().fps = 25;
  frame->Video().statistics =
      FrameStatistics{.largestIntervalMs = 80, .largestFps = 26, .averageFps = 25};

  FrameRecordPtr picture;
  ASSERT_TRUE(decoder.Decode("camera", *frame, picture));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->type, FrameRecordType::Video);
  EXPECT_EQ(picture->name.View(), "camera");
  EXPECT_EQ(picture->id, 0x123456u);
  EXPECT_EQ(picture->route, 3u);
  EXPECT_EQ(picture->stream, 1u);
  EXPECT_EQ(picture->time, 1'700'000'000u);
  EXPECT_EQ(picture->milliseconds, 250);
  const VideoTail& video = picture->Video();
  EXPECT_EQ(video.format, MediaFormatCode::Yv12);
  EXPECT_EQ(video.keyKind, KeyKind::Key);
  EXPECT_EQ(video.sequence, 42);
  EXPECT_EQ(video.fps, 25);
  EXPECT_EQ(video.width, 1920);
  EXPECT_EQ(video.height, 1080);
  EXPECT_EQ(video.data.Size(), 1920u * 1080 * 3 / 2);
  ASSERT_TRUE(video.statistics);
  EXPECT_EQ(video.statistics->largestFps, 26u);
  EXPECT_FALSE(frame->Video().statistics);
  EXPECT_EQ(frame->Video().data.Size(), sizeof bytes);  // the frame itself stays as it was
}

TEST(DecoderPicture, DecodingOnlyGivesNoRecord) {
  ScriptedDecoder decoder(CBaseVD::OutputMode::DecodeOnly);
  Feed feed{decoder};
  EXPECT_TRUE(feed(true, 0));
  EXPECT_FALSE(feed.picture);
  EXPECT_EQ(decoder.last.capacity, 0u);
}

TEST(DecoderPicture, BufferSizeFollowsTheFramesFormat) {
  struct Case {
    MediaFormatCode format;
    size_t size;
  };
  constexpr size_t kPixels = size_t{640} * 480;
  const Case cases[] = {
      {MediaFormatCode::H264, kPixels * 2},        {MediaFormatCode::H265, kPixels * 2},
      {MediaFormatCode::Mpeg4, kPixels * 2},       {MediaFormatCode::NativeMpeg1, kPixels * 2},
      {MediaFormatCode::NativeMpeg2, kPixels * 2}, {MediaFormatCode::NativeMpeg4, kPixels * 2},
      {MediaFormatCode::NativeH264, kPixels * 2},  {MediaFormatCode::H264Variant, kPixels * 2},
      {MediaFormatCode::Yv12, kPixels * 3 / 2},    {MediaFormatCode::Jpeg, kPixels * 4},
      {MediaFormatCode::NativeJpeg, kPixels * 4},  {static_cast<MediaFormatCode>(19), kPixels * 4},
      {MediaFormatCode::JpegVariant, 0},           {MediaFormatCode::None, 0},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FrameBufferSize(test.format, 640, 480), test.size)
        << static_cast<uint32_t>(test.format);
  }
  EXPECT_EQ(FrameBufferSize(MediaFormatCode::Jpeg, 65535, 65535), size_t{65535} * 65535 * 4);
}

}  // namespace
}  // namespace corvana
