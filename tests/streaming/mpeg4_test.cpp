/*
 * Checks how MPEG-4 video is assembled into frames and how the picture size is read from a video
 * object layer. Vol writes layer headers bit by bit, and StreamFeeder sends them with short VOPs
 * through the assembler, so that the tests can compare bytes, size and key kind. The configuration
 * is state that lives across frames: it starts as the session's and is replaced by a layer in the
 * stream. Tests that must not inherit a size or a configuration therefore make a new feeder.
 */
#include "streaming/codecs/mpeg4.h"

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing_support::BitWriter;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::StreamFeeder;

// The fields that set the size or move the bits ahead of it. Width and height are written in 13
// bits, so they must stay below 8192.
struct VolFields {
  uint32_t width = 704;
  uint32_t height = 576;
  uint32_t shape = 0;
  uint32_t resolution = 25;
  bool fixedRate = false;
  bool controlParameters = false;
};

// A visual object sequence start, then a video object layer header.
ByteVector Vol(const VolFields& f) {
  BitWriter w;
  w.Flag(false).Bits(8, 1).Flag(true).Bits(4, 2).Bits(3, 1);  // with a layer identifier
  w.Bits(4, 15).Bits(8, 12).Bits(8, 11);                      // extended aspect ratio
  w.Flag(f.controlParameters);
  // The 79 bits are the whole VBV block with its marker bits. A parser that skips any other number
  // reads the size from the wrong place.
  if (f.controlParameters) w.Bits(2, 1).Flag(true).Flag(true).Bits(79, 0x5555);
  w.Bits(2, f.shape).Flag(true).Bits(16, f.resolution).Flag(true).Flag(f.fixedRate);
  // The width of the increment follows from the resolution: 30000 - 1 needs 15 bits. The 1001
  // itself needs 10, so fixedRate wants a resolution of at least 513.
  if (f.fixedRate) w.Bits(static_cast<int>(std::bit_width(f.resolution - 1)), 1001);
  w.Flag(true).Bits(13, f.width).Flag(true).Bits(13, f.height).Flag(true);
  return Concat({Bytes({0, 0, 1, 0xb0, 0xf5, 0, 0, 1, 0x20}), w.Finish()});
}

// The two bits after the start code give the VOP type: 0x10 begins with 00 (intra), 0x50 with 01
// (predicted).
const ByteVector kIntraVop = Bytes({0, 0, 1, 0xb6, 0x10, 0x22});
const ByteVector kPredictedVop = Bytes({0, 0, 1, 0xb6, 0x50, 0x22});

TEST(Mpeg4, ReadsTheLayerSizeAndTheVopType) {
  const struct {
    const char* what;
    ByteVector frame;
    PictureSize size;
    KeyKind key;
  } cases[] = {
      {"sequence header and I-VOP", Concat({Vol({}), kIntraVop}), {704, 576}, KeyKind::Key},
      {"fixed rate of 30000 skips 15 bits",
       Concat(
           {Vol({.width = 352, .height = 288, .resolution = 30000, .fixedRate = true}), kIntraVop}),
       {352, 288},
       KeyKind::Key},
      {"control parameters with VBV",
       Concat({Vol({.width = 640, .height = 480, .controlParameters = true}), kIntraVop}),
       {640, 480},
       KeyKind::Key},
      {"P-VOP keeps the size", kPredictedVop, {0, 0}, KeyKind::Other},
      {"no VOP", Vol({}), {704, 576}, KeyKind::Other},
      {"not rectangular", Concat({Vol({.shape = 1}), kIntraVop}), {0, 0}, KeyKind::Key},
      {"VOP start code at the very end", Bytes({0x11, 0, 0, 1, 0xb6}), {0, 0}, KeyKind::Other},
  };
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::Mpeg4);
    const ByteView frame = c.frame;
    // The cut can fall inside a start code: the six-byte P-VOP breaks into 0, 0, 1 and 0xb6, 0x50,
    // 0x22. Only the second half has the marker, so exactly one frame must come out.
    const size_t half = frame.size() / 2;
    feed.Send(frame.first(half), false, 1000);
    feed.Send(frame.subspan(half), true, 1000);
    ASSERT_EQ(feed.frames.size(), 1u) << c.what;
    EXPECT_EQ(feed.FrameBytes(0), c.frame) << c.what;
    EXPECT_EQ((PictureSize{feed.Frame(0).width, feed.Frame(0).height}), c.size) << c.what;
    EXPECT_EQ(feed.Frame(0).keyKind, c.key) << c.what;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(feed.Frame(0).layout));
  }
}

TEST(Mpeg4, TheLastConfigurationGoesInFrontOfKeyFramesWithoutALayerOfTheirOwn) {
  const ByteVector config = Vol({.width = 352, .height = 288});
  const ByteVector inBand = Vol({.width = 640, .height = 480});
  const ByteVector group = Bytes({0, 0, 1, 0xb3, 0, 0x10, 0x07});  // a GOV before the I-VOP
  StreamFeeder feed(MediaFormatCode::Mpeg4, {.config = config});
  // The configuration must land ahead of the group header, not between it and the VOP.
  feed.Send(Concat({group, kIntraVop}), true, 1000);
  feed.Send(kPredictedVop, true, 4000);
  feed.Send(Concat({inBand, kIntraVop}), true, 7000);
  feed.Send(kIntraVop, true, 10000);
  ASSERT_EQ(feed.frames.size(), 4u);

  EXPECT_EQ(feed.FrameBytes(0), Concat({config, group, kIntraVop}));
  EXPECT_EQ((PictureSize{feed.Frame(0).width, feed.Frame(0).height}), (PictureSize{352, 288}));
  EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
  EXPECT_EQ(feed.FrameBytes(1), kPredictedVop);
  EXPECT_EQ(feed.FrameBytes(2), Concat({inBand, kIntraVop}));
  EXPECT_EQ((PictureSize{feed.Frame(2).width, feed.Frame(2).height}), (PictureSize{640, 480}));
  // The configuration in band has replaced the session's.
  EXPECT_EQ(feed.FrameBytes(3), Concat({inBand, kIntraVop}));
}

TEST(Mpeg4, AConfigurationThatIsNoHeaderIsIgnored) {
  // These bytes hold no 0, 0, 1 start code, so the key frame must go out as it came and without a
  // size.
  StreamFeeder feed(MediaFormatCode::Mpeg4, {.config = Bytes({0xb0, 0xf5, 0x20, 0x08})});
  feed.Send(kIntraVop, true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.FrameBytes(0), kIntraVop);
  EXPECT_EQ(feed.Frame(0).width, 0);
}

TEST(Mpeg4, ALayerCutShortGivesNoSize) {
  const ByteVector vol = Vol({});
  // The cuts fall first inside the start codes, then inside the header fields.
  for (size_t length = 0; length < vol.size() - 1; ++length) {
    EXPECT_FALSE(ParseMpeg4Vol(ByteView(vol).first(length))) << length;
  }
  EXPECT_EQ(ParseMpeg4Vol(vol), (PictureSize{704, 576}));
}

}  // namespace
}  // namespace corvana
