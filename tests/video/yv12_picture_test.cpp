/*
 * Checks how decoded AVFrames become packed YV12 bytes and which colour space a frame is given.
 * The conversion tests build small 4:2:2 frames with predictable samples, size the output from
 * Yv12Layout, and compare either the bytes or the refusal. The colour test needs no samples: it
 * sets a frame's fields from a table and compares the matrix and range that come back.
 */
#include "video/yv12_picture.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace corvana {
namespace {

// av_frame_free takes the pointer's address and nulls it, which here clears only the parameter's
// copy; unique_ptr drops its own pointer itself.
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A planar 4:2:2 picture whose every sample tells where it is: luma 10 x row + column, Cb
// 100 + 10 x row + column, Cr 200 + 10 x row + column, with line strides wider than the rows.
FramePtr Make422(int width, int height) {
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV422P;
  frame->width = width;
  frame->height = height;
  // ASSERT_EQ would not compile here, as it returns void from the enclosing function.
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 64), 0);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      frame->data[0][row * frame->linesize[0] + column] = static_cast<uint8_t>(10 * row + column);
    }
    // 4:2:2 halves the chroma across but not down, so every row has chroma samples, and an odd
    // width rounds up: 5 columns give 3.
    for (int column = 0; column < (width + 1) / 2; ++column) {
      frame->data[1][row * frame->linesize[1] + column] =
          static_cast<uint8_t>(100 + 10 * row + column);
      frame->data[2][row * frame->linesize[2] + column] =
          static_cast<uint8_t>(200 + 10 * row + column);
    }
  }
  return frame;
}

TEST(Yv12Picture, FourTwoTwoAveragesRowPairsAndKeepsAnOddLastRow) {
  const FramePtr frame = Make422(5, 3);
  const Yv12Layout layout = Yv12Layout::Of(5, 3);
  // An assertion, because the output buffer is sized from it: 15 luma bytes and two chroma planes
  // of 3 x 2 make 27.
  ASSERT_EQ(layout.Size(), 5u * 3 + 2 * 3 * 2);
  std::vector<uint8_t> out(layout.Size());
  ASSERT_TRUE(ConvertYUV422ToYV12(*frame, out));
  // The planes are packed without stride padding, V ahead of U. The first V sample is (200 + 210)
  // / 2 = 205; row 2 has no partner, so its 220 stays as it is.
  const std::vector<uint8_t> expected = {
      0,   1,   2,   3,   4,   10,  11, 12, 13, 14, 20, 21, 22, 23, 24,  // Y
      205, 206, 207, 220, 221, 222,                                      // V: rows 0+1, then 2
      105, 106, 107, 120, 121, 122,                                      // U
  };
  EXPECT_EQ(out, expected);
}

TEST(Yv12Picture, FourTwoTwoRefusesWhatItCannotWrite) {
  const FramePtr frame = Make422(6, 4);
  // One byte short of the 36 that 6 x 4 needs: 24 luma and 2 x 6 chroma.
  std::vector<uint8_t> small(Yv12Layout::Of(6, 4).Size() - 1);
  EXPECT_FALSE(ConvertYUV422ToYV12(*frame, small));

  // Format and size are valid but no buffer is allocated, so the plane pointers stay null. The
  // output is large enough, which leaves the missing planes as the reason to refuse.
  const FramePtr empty(av_frame_alloc());
  empty->format = AV_PIX_FMT_YUV422P;
  empty->width = 6;
  empty->height = 4;
  std::vector<uint8_t> out(Yv12Layout::Of(6, 4).Size());
  EXPECT_FALSE(ConvertYUV422ToYV12(*empty, out));
  CYv12Writer writer;
  EXPECT_FALSE(writer.Write(*empty, out));
}

struct ColourCase {
  AVPixelFormat format;
  int height;
  AVColorSpace space;
  AVColorRange range;
  bool jpeg;
  ColourSpace expected;
};

constexpr ColourSpace kBt601{ColourMatrix::Bt601, ColourRange::Studio};
constexpr ColourSpace kBt709{ColourMatrix::Bt709, ColourRange::Studio};
constexpr ColourSpace kBt601Full{ColourMatrix::Bt601, ColourRange::Full};
constexpr ColourSpace kBt709Full{ColourMatrix::Bt709, ColourRange::Full};

TEST(Yv12Picture, ColourSpaceComesFromTheFrameOrIsGuessedBySize) {
  constexpr auto kNone = AVCOL_SPC_UNSPECIFIED;
  constexpr auto kNoRange = AVCOL_RANGE_UNSPECIFIED;
  // A tag can settle one half and leave the other to be guessed: YUVJ420P at 240 lines takes full
  // range from its pixel format and BT.601 from its height.
  const ColourCase cases[] = {
      // Named matrices, whatever the size.
      {AV_PIX_FMT_YUV420P, 480, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false, kBt709},
      {AV_PIX_FMT_YUV420P, 1080, AVCOL_SPC_BT470BG, kNoRange, false, kBt601},
      {AV_PIX_FMT_YUV420P, 1080, AVCOL_SPC_SMPTE170M, kNoRange, false, kBt601},
      {AV_PIX_FMT_YUV420P, 480, AVCOL_SPC_BT2020_NCL, kNoRange, false, kBt709},
      {AV_PIX_FMT_YUV420P, 480, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, false, kBt709Full},
      {AV_PIX_FMT_YUV444P, 1080, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, false, kBt601Full},
      // No matrix: standard definition up to 576 lines.
      {AV_PIX_FMT_YUV420P, 576, kNone, kNoRange, false, kBt601},
      {AV_PIX_FMT_YUV420P, 578, kNone, kNoRange, false, kBt709},
      {AV_PIX_FMT_YUV420P, 1080, AVCOL_SPC_YCGCO, kNoRange, false, kBt709},
      {AV_PIX_FMT_YUVJ420P, 240, kNone, kNoRange, false, kBt601Full},
      // JPEG is BT.601 at full range unless it says studio range.
      {AV_PIX_FMT_YUVJ422P, 1080, kNone, kNoRange, true, kBt601Full},
      {AV_PIX_FMT_YUV420P, 1080, AVCOL_SPC_BT709, kNoRange, true, kBt601Full},
      {AV_PIX_FMT_YUV420P, 1080, kNone, AVCOL_RANGE_MPEG, true, kBt601},
      // RGB is written as BT.601 at studio range.
      {AV_PIX_FMT_GBRP, 1080, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG, false, kBt601},
  };
  for (const ColourCase& test : cases) {
    // The checks below share their lines across all cases, so the trace tells which one failed.
    SCOPED_TRACE(testing::Message()
                 << av_get_pix_fmt_name(test.format) << " " << test.height << " "
                 << av_color_space_name(test.space) << " " << av_color_range_name(test.range)
                 << (test.jpeg ? " JPEG" : ""));
    FramePtr frame(av_frame_alloc());
    frame->format = test.format;
    frame->width = 64;
    frame->height = test.height;
    frame->colorspace = test.space;
    frame->color_range = test.range;
    const ColourSpace colour = ColourSpaceOf(*frame, test.jpeg);
    // Matrix and range are compared apart, so a failure shows which half is wrong.
    EXPECT_EQ(colour.matrix, test.expected.matrix);
    EXPECT_EQ(colour.range, test.expected.range);
  }
}

}  // namespace
}  // namespace corvana
