#include "video/yv12_picture.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace corvana {
namespace {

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
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 64), 0);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      frame->data[0][row * frame->linesize[0] + column] = static_cast<uint8_t>(10 * row + column);
    }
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
  ASSERT_EQ(layout.Size(), 5u * 3 + 2 * 3 * 2);
  std::vector<uint8_t> out(layout.Size());
  ASSERT_TRUE(ConvertYUV422ToYV12(*frame, out));
  const std::vector<uint8_t> expected = {
      0,   1,   2,   3,   4,   10,  11, 12, 13, 14, 20, 21, 22, 23, 24,  // Y
      205, 206, 207, 220, 221, 222,                                      // V: rows 0+1, then 2
      105, 106, 107, 120, 121, 122,                                      // U
  };
  EXPECT_EQ(out, expected);
}

TEST(Yv12Picture, FourTwoTwoRefusesWhatItCannotWrite) {
  const FramePtr frame = Make422(6, 4);
  std::vector<uint8_t> small(Yv12Layout::Of(6, 4).Size() - 1);
  EXPECT_FALSE(ConvertYUV422ToYV12(*frame, small));

  const FramePtr empty(av_frame_alloc());
  empty->format = AV_PIX_FMT_YUV422P;
  empty->width = 6;
  empty->height = 4;
  std::vector<uint8_t> out(Yv12Layout::Of(6, 4).Size());
  EXPECT_FALSE(ConvertYUV422ToYV12(*empty, out));
  CYv12Writer writer;
  EXPECT_FALSE(writer.Write(*empty, out));
}

}  // namespace
}  // namespace corvana
