/*
 * Checks the picture arithmetic on the CPU, without a window or device: brightness and contrast,
 * rotation, conversion to BT.601 studio range, and the size taken from a set of monitors. Pictures
 * are packed YV12 buffers, with the luma plane first, then V, then U, and the expected bytes are
 * written out in that order. The tests are table-driven, and most cases carry a trace that names
 * the one that failed.
 */
#include "render/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/records/yv12_layout.h"
#include "render/d3d9/monitors.h"

namespace corvana {
namespace {

struct Adjustment {
  int brightness, contrast;
  uint8_t from, to;
};

TEST(BrightnessContrast, MapsEveryLumaByteAndCopiesTheChroma) {
  // Results stop at the ends of a byte: brightness 10 takes 100 to 220 but 200 only to 255, and
  // contrast 10 takes 100 down to 0. Contrast -10 flattens the picture, so that 0 and 255 both
  // become 127.
  const Adjustment adjustments[] = {
      {0, 0, 37, 37},    {0, -10, 0, 127}, {0, -10, 255, 127}, {10, 0, 100, 220}, {10, 0, 200, 255},
      {0, 10, 128, 135}, {0, 10, 100, 0},  {-10, 0, 100, 0},   {0, -5, 227, 177}, {3, 2, 90, 125},
  };
  constexpr PictureSize kSize{4, 2};
  for (const Adjustment& adjustment : adjustments) {
    SCOPED_TRACE(testing::Message() << adjustment.brightness << ", " << adjustment.contrast << ": "
                                    << int{adjustment.from});
    // A 4 x 2 picture has 12 bytes, 8 of luma and 2 for each chroma plane. The whole buffer gets
    // 60 and the luma is then overwritten, so the last four bytes must come out as 60.
    std::vector<uint8_t> picture(Yv12Bytes(kSize), 60);
    std::fill_n(picture.begin(), 8, adjustment.from);
    std::vector<uint8_t> out(picture.size());
    ApplyBrightnessContrast(picture, out, kSize, adjustment.brightness, adjustment.contrast);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 8), std::vector<uint8_t>(8, adjustment.to));
    EXPECT_EQ(std::vector(out.begin() + 8, out.end()), std::vector<uint8_t>(4, 60));
  }
}

// A 4 x 2 picture: luma 1 to 8 row by row, V 20 and 21, U 30 and 31.
std::vector<uint8_t> Numbered() { return {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31}; }

struct Rotation {
  int degrees;
  PictureSize size;
  std::vector<uint8_t> planes;
};

TEST(RotateYv12, TurnsEachPlaneClockwise) {
  // At 90 degrees the first row is the left column read upwards, 5 then 1; at 270 it is the right
  // column read downwards, 4 then 8. A chroma plane of 2 x 1 becomes 1 x 2, which keeps its bytes
  // in order at 90 and swaps them at 270.
  const Rotation rotations[] = {
      {90, {2, 4}, {5, 1, 6, 2, 7, 3, 8, 4, 20, 21, 30, 31}},
      {180, {4, 2}, {8, 7, 6, 5, 4, 3, 2, 1, 21, 20, 31, 30}},
      {270, {2, 4}, {4, 8, 3, 7, 2, 6, 1, 5, 21, 20, 31, 30}},
  };
  for (const Rotation& rotation : rotations) {
    SCOPED_TRACE(rotation.degrees);
    std::vector<uint8_t> out;
    PictureSize turned;
    ASSERT_TRUE(RotateYv12(Numbered(), {4, 2}, rotation.degrees, out, turned));
    EXPECT_EQ(turned, rotation.size);
    EXPECT_EQ(out, rotation.planes);
  }
  // A refused call must leave the output as it was. The first is not a quarter turn; the second
  // has 5 bytes where a 4 x 2 picture needs 12.
  std::vector<uint8_t> untouched = {9};
  PictureSize size;
  EXPECT_FALSE(RotateYv12(Numbered(), {4, 2}, 45, untouched, size));
  EXPECT_FALSE(RotateYv12(std::vector<uint8_t>(5), {4, 2}, 90, untouched, size)) << "too short";
  EXPECT_EQ(untouched, std::vector<uint8_t>{9});
}

TEST(RotateYv12, OddSizesTurnWhole) {
  // 3 x 1: luma 1 2 3, chroma planes of 2 x 1 each.
  const std::vector<uint8_t> picture = {1, 2, 3, 20, 21, 30, 31};
  std::vector<uint8_t> out;
  PictureSize turned;
  ASSERT_TRUE(RotateYv12(picture, {3, 1}, 90, out, turned));
  EXPECT_EQ(turned, (PictureSize{1, 3}));
  // Each plane is a single row, and a quarter turn clockwise stands it up from top to bottom, so
  // the bytes stay the same and only the size changes.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 20, 21, 30, 31}));
  // The content is zero, as only the sizes matter here: both sides are odd, so the chroma planes
  // of 321 x 241 must turn to 241 x 321 without losing a row or column.
  ASSERT_TRUE(
      RotateYv12(std::vector<uint8_t>(Yv12Bytes({641, 481})), {641, 481}, 270, out, turned));
  EXPECT_EQ(turned, (PictureSize{481, 641}));
  EXPECT_EQ(out.size(), Yv12Bytes(turned));
}

struct Rewritten {
  ColourSpace colour;
  // Given as Cb before Cr, while the picture stores Cr (V) first; the fills and checks below cross
  // them over accordingly.
  uint8_t y, cb, cr;
  int toY, toCb, toCr;  // each rounded from the exact value
};

// A picture of one colour, wider than a run of sixteen and odd, so that the last samples of each
// row take the plain path: every sample comes out the same, within a level of the exact value.
TEST(ConvertToBt601Studio, RewritesEachSampleAlikeWhereverItLies) {
  constexpr ColourSpace kBt601Full{ColourMatrix::Bt601, ColourRange::Full};
  constexpr ColourSpace kBt709{ColourMatrix::Bt709, ColourRange::Studio};
  // Full range shrinks to studio range: luma 255 becomes 16 + 255 * 219 / 255 = 235, and Cr 255
  // becomes 128 + 127 * 224 / 255 = 239.6, so 240.
  const Rewritten cases[] = {
      {{}, 81, 90, 240, 81, 90, 240},  // BT.601 studio range is kept
      {kBt601Full, 0, 0, 255, 16, 16, 240},   {kBt601Full, 255, 128, 128, 235, 128, 128},
      {kBt709, 126, 128, 128, 126, 128, 128},  // grey is grey in either matrix
      {kBt709, 91, 114, 189, 101, 107, 189},   // red from a BT.709 camera
  };
  // A luma row is two runs of sixteen and 5 samples more; a chroma row of 19 is one run and 3
  // more.
  constexpr PictureSize kSize{37, 5};
  const Yv12Layout layout = Yv12Layout::Of(kSize.width, kSize.height);
  for (const Rewritten& test : cases) {
    SCOPED_TRACE(testing::Message() << int{test.y} << " " << int{test.cb} << " " << int{test.cr});
    std::vector<uint8_t> picture(layout.Size(), test.y);
    std::fill(picture.begin() + static_cast<ptrdiff_t>(layout.VOffset()),
              picture.begin() + static_cast<ptrdiff_t>(layout.UOffset()), test.cr);
    std::fill(picture.begin() + static_cast<ptrdiff_t>(layout.UOffset()), picture.end(), test.cb);
    std::vector<uint8_t> out(picture.size());
    ConvertToBt601Studio(picture, out, kSize, test.colour);
    const auto expectPlane = [&](size_t from, size_t to, int expected) {
      const auto [least, most] = std::minmax_element(out.begin() + static_cast<ptrdiff_t>(from),
                                                     out.begin() + static_cast<ptrdiff_t>(to));
      // With the least and the greatest equal, the whole plane is one value, so comparing the
      // least with the expected level is enough.
      EXPECT_EQ(*least, *most);
      EXPECT_NEAR(*least, expected, 1);
    };
    expectPlane(0, layout.LumaSize(), test.toY);
    expectPlane(layout.VOffset(), layout.UOffset(), test.toCr);
    expectPlane(layout.UOffset(), layout.Size(), test.toCb);
  }
}

struct Monitors {
  std::vector<RECT> areas;
  LONG width, height;
};

TEST(LargestMonitor, TakesTheLargestWidthAndTheLargestHeightEachOnItsOwn) {
  // Sizes are differences, not edges: the second monitor of the first case ends at x 3200 but is
  // only 1280 wide, and the one at -1280 has its right edge at 0. No monitors give an empty area.
  const Monitors cases[] = {
      {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, 1920, 1080},
      {{{0, 0, 1920, 1080}, {-1280, 0, 0, 1200}}, 1920, 1200},
      {{}, 0, 0},
  };
  for (const Monitors& monitors : cases) {
    const RECT largest = LargestMonitorArea(monitors.areas);
    EXPECT_EQ(largest.right, monitors.width);
    EXPECT_EQ(largest.bottom, monitors.height);
  }
}

}  // namespace
}  // namespace corvana
