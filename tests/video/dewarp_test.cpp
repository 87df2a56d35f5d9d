/*
 * Checks how a fisheye ring is unrolled into a panorama map, how the two-view and quad-view remaps
 * read a YV12 picture through that map, and how the matrix code solves and refuses. The map tests
 * compare sizes and corner points with figures worked out by hand. The remap tests build a map
 * first, paint a FisheyePicture from its radii, unwrap it, and trace sampled output pixels back
 * through PanoramaOf and PolarOf to the colour expected there. Refused calls must return false,
 * and several checks make sure that they leave earlier results alone.
 */
#include "video/dewarp_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/fisheye_picture.h"
#include "video/dewarp_matrix.h"

namespace corvana {
namespace {

using test::FisheyeColour;
using test::FisheyePicture;

TEST(DewarpMap, TheRingAndItsBandsFollowThePictureAndTheParameter) {
  struct Case {
    uint32_t width, height, parameter;
    // The radius after it has moved out to a whole number of bands, so it can be larger than what
    // DewarpInnerRadius gives for the same height.
    int32_t inner;
    // The map is 64 segments wide and has one row for each pixel of ring thickness: 64 x 94 = 6016
    // by 960 - 304 = 656, or 64 x 23 = 1472 by 240 - 84 = 156.
    uint32_t side, mapWidth, mapHeight;
  };
  // 1920 high: the inner radius 4 x 72 + 4 = 292 leaves 668 pixels, 16 bands, so it moves out to
  // 960 - 41 x 16 = 304. The chord between two samples on the outer circle is 94 pixels.
  const Case kCases[] = {
      {1920, 1920, 30, 304, 1920, 6016, 656}, {2560, 1920, 30, 304, 2560, 6016, 656},
      {1920, 1920, 25, 304, 1920, 6016, 656},  // any other parameter counts as 30
      {480, 480, 30, 84, 480, 1472, 156},     {48, 48, 30, 8, 48, 128, 16},  // two pixels a segment
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + " p" +
                 std::to_string(test.parameter));
    DewarpMap map;
    // ASSERT ends the test here, since the fields below mean nothing if no map was built.
    ASSERT_TRUE(BuildDewarpMap(map, test.width, test.height, test.parameter));
    EXPECT_EQ(map.innerRadius, test.inner);
    // The outer circle touches the top and bottom of the picture, so it depends on the height
    // alone: 960 for both 1920 x 1920 and 2560 x 1920.
    EXPECT_EQ(map.outerRadius, static_cast<int32_t>(test.height / 2));
    EXPECT_EQ(map.side, test.side);
    const uint32_t middle = test.side / 2;
    EXPECT_EQ(map.centreX, static_cast<float>(middle));
    EXPECT_EQ(map.mapWidth, test.mapWidth);
    EXPECT_EQ(map.mapHeight, test.mapHeight);
    EXPECT_EQ(map.points.size(), size_t{map.mapWidth} * map.mapHeight);
  }
  // This is the radius before it moves to a whole number of bands. At this height a step of 10 in
  // the parameter adds 96 pixels to a start of 4: 4 + 96 = 100, 4 + 2 x 96 = 196, 4 + 4 x 96 =
  // 388.
  EXPECT_EQ(DewarpInnerRadius(1920, 10), 100);
  EXPECT_EQ(DewarpInnerRadius(1920, 20), 196);
  EXPECT_EQ(DewarpInnerRadius(1920, 40), 388);
}

TEST(DewarpMap, CellCornersLieOnTheirCirclesAndSmallPicturesGetNoMap) {
  DewarpMap map;
  ASSERT_TRUE(BuildDewarpMap(map, 1920, 1920, 30));
  // Points are stored row by row, so a point's index is its row times the map width plus its
  // column.
  const auto at = [&](uint32_t column, uint32_t row) {
    return map.points[size_t{row} * map.mapWidth + column];
  };
  // Columns in one segment at this size, 6016 / 64, so column 94 is the first one of the second
  // segment.
  constexpr uint32_t kSegment = 94;
  // A segment spans 360 / 64 = 5.625 degrees, here in radians.
  const double step = 5.625 * 3.141592 / 180.0;
  // The bottom row is the inner circle, the top row the outer one, clamped into the square.
  EXPECT_NEAR(at(0, 655).x, 960 + 304, 0.01);
  EXPECT_NEAR(at(0, 655).y, 960, 0.01);
  EXPECT_NEAR(at(kSegment, 655).x, 960 + 304 * std::cos(step), 0.01);
  EXPECT_NEAR(at(kSegment, 655).y, 960 + 304 * std::sin(step), 0.01);
  // The outer circle would reach x = 960 + 960 = 1920, one past the last column, so the clamp
  // leaves 1919.
  EXPECT_NEAR(at(0, 0).x, 1919, 0.01);
  EXPECT_NEAR(at(16 * kSegment, 0).x, 960, 0.01);  // a quarter turn: straight down
  EXPECT_NEAR(at(16 * kSegment, 0).y, 1919, 0.01);

  // Built already for these values: kept as it is.
  map.points[0] = {7, 7};
  // Same size and parameter as before, so the call succeeds without computing the points again; a
  // rebuild would replace the 7 with 1919.
  EXPECT_TRUE(BuildDewarpMap(map, 1920, 1920, 30));
  EXPECT_EQ(map.points[0].x, 7);

  // A ring under 4 pixels, segments of no width or one pixel, whose cells have no area, and a
  // picture too large.
  for (const auto& [width, height] :
       {std::pair{14U, 14U}, std::pair{20U, 20U}, std::pair{24U, 24U}, std::pair{8200U, 1000U}}) {
    // A new map for each size, so that Empty() tells of this refusal and not of an earlier build.
    DewarpMap none;
    EXPECT_FALSE(BuildDewarpMap(none, width, height, 30)) << width << "x" << height;
    EXPECT_TRUE(none.Empty());
    std::vector<uint8_t> out(16);
    // The source has two bytes a pixel, more than the one and a half that YV12 takes, so its
    // length cannot be the reason for the refusal.
    EXPECT_FALSE(RemapTwoView(none, std::vector<uint8_t>(size_t{width} * height * 2), width, height,
                              out, 0, false));
  }
}

// The solver finds the eight coefficients that take a destination point (x, y) to its source point
// (u, v); the ninth, the constant in the divisor, is fixed at 1.
TEST(DewarpMatrix, PerspectiveTakesEachCornerToItsSource) {
  const std::array<float, 4> x = {0, 99, 0, 99};
  const std::array<float, 4> y = {0, 0, 40, 40};
  const std::array<float, 4> u = {310, 350, 300, 330};
  const std::array<float, 4> v = {120, 128, 160, 150};
  CMatrix c;
  ASSERT_TRUE(PerspectiveFromPoints(c, x, y, u, v));
  ASSERT_EQ(c.Rows(), 8);
  for (size_t i = 0; i < 4; ++i) {
    // Both coordinates share one divisor. At the first corner x and y are 0, so it is 1 and the
    // results are the bare constants: c(2) must be 310 and c(5) must be 120.
    const double d = 1.0 / (c.At(6, 0) * x[i] + c.At(7, 0) * y[i] + 1.0);
    EXPECT_NEAR((c.At(0, 0) * x[i] + c.At(1, 0) * y[i] + c.At(2, 0)) * d, u[i], 1e-6);
    EXPECT_NEAR((c.At(3, 0) * x[i] + c.At(4, 0) * y[i] + c.At(5, 0)) * d, v[i], 1e-6);
  }

  // Four equal destination points give a singular system, which leaves everything as it was.
  const std::array<float, 4> same = {5, 5, 5, 5};
  EXPECT_FALSE(PerspectiveFromPoints(c, same, same, u, v));
  // Still the eight rows of the earlier solution: a failed solve does not resize its output.
  EXPECT_EQ(c.Rows(), 8);
}

TEST(DewarpMatrix, InversionPivotsAndRefusesWhatCannotBeDone) {
  // A zero on the diagonal needs a row swap.
  CMatrix a(3, 3);
  const double values[3][3] = {{0, 2, 1}, {1, 0, 0}, {3, 1, 4}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) a.At(row, column) = values[row][column];
  }
  // Invert works in place, so it gets a copy; the original is needed below for the product.
  CMatrix inverse = a;
  ASSERT_TRUE(CMatrix::Invert(inverse));
  CMatrix product;
  // A matrix times its inverse must give the identity, which checks the result without listing the
  // inverse itself.
  ASSERT_TRUE(CMatrix::Multiply(product, a, inverse));
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_NEAR(product.At(row, column), row == column ? 1.0 : 0.0, 1e-12);
    }
  }

  // The second row is twice the first, so the determinant is 1 x 4 - 2 x 2 = 0.
  CMatrix singular(2, 2);
  singular.At(0, 0) = 1;
  singular.At(0, 1) = 2;
  singular.At(1, 0) = 2;
  singular.At(1, 1) = 4;
  EXPECT_FALSE(CMatrix::Invert(singular));
  // A refused inversion must hand the matrix back as it came, not half reduced.
  EXPECT_EQ(singular.At(1, 1), 4);

  // The refusal prints its message to standard output, so capturing has to start before the call.
  // Three columns cannot meet two rows, and the product keeps the size it had from the
  // multiplication above.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CMatrix::Multiply(product, a, singular));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "multiplicaion error\n");
  EXPECT_EQ(product.Rows(), 3);
}

enum class View { Two, Quad };

struct UnwrapCase {
  uint32_t width, height;
  View view;
  // Degrees, which may be negative: -45 means the same turn as 315.
  int angle;
  bool inverse;
};

std::string CaseName(const UnwrapCase& test) {
  return std::to_string(test.width) + "x" + std::to_string(test.height) +
         (test.view == View::Two ? " two" : " quad") + " angle " + std::to_string(test.angle) +
         (test.inverse ? " inverse" : "");
}

// The output buffer has exactly the size that the map asks for. The check is an EXPECT because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> Unwrap(const DewarpMap& map, const FisheyePicture& picture, View view,
                            int angle, bool inverse) {
  std::vector<uint8_t> out(map.OutputBytes(), 0);
  const bool made = view == View::Two ? RemapTwoView(map, picture.Yv12(), picture.Width(),
                                                     picture.Height(), out, angle, inverse)
                                      : RemapQuadView(map, picture.Yv12(), picture.Width(),
                                                      picture.Height(), out, angle, inverse);
  EXPECT_TRUE(made);
  return out;
}

// Where an output pixel looks: the panorama's column and row that the views put there.
struct PanoramaPoint {
  uint32_t column;
  uint32_t row;
};

// Works out independently of the remap code which panorama point should land on an output pixel.
// Two views stack the panorama's halves; the quad view puts its quarters in a 2 x 2 grid.
PanoramaPoint PanoramaOf(const DewarpMap& map, const UnwrapCase& test, uint32_t x, uint32_t y) {
  const uint32_t rows = map.mapHeight;
  const uint32_t half = map.mapWidth / 2;
  const uint32_t quarter = map.mapWidth / 4;
  const bool lower = y >= rows;
  const uint32_t viewRow = y % rows;
  uint32_t column = 0;
  if (test.view == View::Two) {
    column = x + (lower ? half : 0);
  } else {
    // Lower right, lower left, upper right, upper left.
    const bool right = x >= quarter;
    // With a map 1472 wide a quarter is 368 columns, so the lower left view starts at column 368
    // and the upper left one at 1104.
    const uint32_t index = lower ? (right ? 0 : 1) : (right ? 2 : 3);
    column = index * quarter + x % quarter;
  }
  // Brought to a positive angle first, because the product below is unsigned.
  const int turned = test.angle < 0 ? test.angle + 360 : test.angle;
  // The turn shifts the columns and wraps at the right edge. At a width of 1472, 90 degrees shift
  // by 368, and 359 degrees by 1467 after the division drops the fraction.
  column = (column + map.mapWidth * static_cast<uint32_t>(turned) / 360) % map.mapWidth;
  // Inverse mirrors the rows within one view, so the upper and lower views do not change places.
  return {column, test.inverse ? rows - 1 - viewRow : viewRow};
}

// The angle and radius that a panorama point shows: each segment of the map spans 5.625 degrees
// from its first column to its last, each band its radii from the top row to the bottom.
void PolarOf(const DewarpMap& map, PanoramaPoint point, double& degrees, double& radius) {
  const uint32_t segment = map.mapWidth / 64;
  const uint32_t whole = point.column / segment;
  // Dividing by segment - 1 puts the last column on the far edge: with 23 columns, column 22 is at
  // 22 / 22 x 5.625 degrees, the same angle as column 23, which starts the next segment.
  degrees = (whole + static_cast<double>(point.column % segment) / (segment - 1)) * 5.625;
  const double thickness = map.outerRadius - map.innerRadius;
  // The half takes the middle of the row: for radii 84 to 240 over 156 rows, row 0 lies at 239.5
  // and row 155 at 84.5.
  radius = map.outerRadius - thickness * (point.row + 0.5) / map.mapHeight;
}

// A ring as high as the picture reaches past the sides of a picture higher than wide.
bool Inside(const FisheyePicture& picture, double degrees, double radius) {
  const double turn = degrees * 3.14159265358979323846 / 180.0;
  // The margin of 2 keeps the sampled point clear of the picture's border. In a picture 480 wide
  // and 640 high, radius 320 at 0 degrees fails, as 320 is not below 238.
  return std::abs(radius * std::cos(turn)) < picture.Width() / 2.0 - 2 &&
         std::abs(radius * std::sin(turn)) < picture.Height() / 2.0 - 2;
}

TEST(DewarpRemap, RingsBecomeStraightBandsAndSectorsKeepTheirPlaces) {
  const UnwrapCase kCases[] = {
      {480, 480, View::Two, 0, false},    {480, 480, View::Two, 0, true},
      {480, 480, View::Two, 359, false},  {640, 480, View::Two, -45, false},
      {480, 480, View::Quad, 0, false},   {480, 480, View::Quad, 90, true},
      {480, 640, View::Quad, 200, false},
  };
  for (const UnwrapCase& test : kCases) {
    SCOPED_TRACE(CaseName(test));
    DewarpMap map;
    ASSERT_TRUE(BuildDewarpMap(map, test.width, test.height, 30));
    const FisheyePicture picture(test.width, test.height, map.innerRadius, map.outerRadius);
    const std::vector<uint8_t> out = Unwrap(map, picture, test.view, test.angle, test.inverse);

    const uint32_t width = map.OutputWidth();
    const uint32_t height = map.OutputHeight();
    const uint8_t* first = out.data() + size_t{width} * height;  // V, as the source has it
    // U follows V, and each plane is a quarter of the luma size.
    const uint8_t* second = first + size_t{width / 2} * (height / 2);
    int checked = 0;
    int wrong = 0;
    // Steps of 2 visit each chroma sample once, along with the top left luma pixel of its 2 x 2
    // block.
    for (uint32_t y = 0; y < height; y += 2) {
      for (uint32_t x = 0; x < width; x += 2) {
        double degrees = 0;
        double radius = 0;
        PolarOf(map, PanoramaOf(map, test, x, y), degrees, radius);
        // Close to a colour edge the remap may blend two colours, and outside the picture there is
        // none to expect, so such points are left out.
        if (picture.NearEdge(degrees, radius, 1.5, 4.0) || !Inside(picture, degrees, radius)) {
          continue;
        }
        const FisheyeColour expected = picture.ColourAt(degrees, radius);
        const size_t chroma = size_t{y / 2} * (width / 2) + x / 2;
        const FisheyeColour seen{out[size_t{y} * width + x], second[chroma], first[chroma]};
        ++checked;
        if (seen.y != expected.y || seen.u != expected.u || seen.v != expected.v) {
          // Only the first three mismatches are printed in full; the rest are just counted.
          if (++wrong <= 3) {
            ADD_FAILURE() << "at (" << x << ", " << y << "), " << degrees << " degrees, radius "
                          << radius << ": Y " << int{seen.y} << " U " << int{seen.u} << " V "
                          << int{seen.v} << ", expected Y " << int{expected.y} << " U "
                          << int{expected.u} << " V " << int{expected.v};
          }
        }
      }
    }
    // Guards against a test that skips nearly everything: a 736 x 312 output has 57408 sampled
    // points, and more than 28704 of them must have been compared.
    EXPECT_GT(checked, static_cast<int>(width * height / 4 / 2));
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DewarpRemap, InverseAndTurnedViewsAreCopiesOfTheUprightOnes) {
  DewarpMap map;
  ASSERT_TRUE(BuildDewarpMap(map, 480, 480, 30));
  const FisheyePicture picture(480, 480, map.innerRadius, map.outerRadius);
  const uint32_t width = map.OutputWidth();
  const uint32_t rows = map.mapHeight;
  // Copies a stretch of one luma row; the callers keep y below 2 x rows, so it does not run into
  // the chroma planes.
  const auto row = [&](const std::vector<uint8_t>& out, uint32_t y, uint32_t from, uint32_t count) {
    const uint8_t* start = out.data() + size_t{y} * width + from;
    return std::vector<uint8_t>(start, start + count);
  };

  // Each half of the inverse two views is the upright half upside down.
  const std::vector<uint8_t> upright = Unwrap(map, picture, View::Two, 0, false);
  const std::vector<uint8_t> inverse = Unwrap(map, picture, View::Two, 0, true);
  for (const uint32_t y : {0U, 17U, rows - 1, rows, rows + 40, 2 * rows - 1}) {
    // The two halves mirror separately. With 156 rows, row 17 pairs with 138 in the upper half,
    // and row 156 with 311 in the lower one.
    const uint32_t mirrored = y < rows ? rows - 1 - y : 3 * rows - 1 - y;
    EXPECT_EQ(row(inverse, y, 0, width), row(upright, mirrored, 0, width)) << "row " << y;
  }

  // A quarter turn moves what the lower left view showed into the lower right one.
  const uint32_t quarter = map.mapWidth / 4;
  const std::vector<uint8_t> quad = Unwrap(map, picture, View::Quad, 0, false);
  const std::vector<uint8_t> turned = Unwrap(map, picture, View::Quad, 90, false);
  // Rows from the top, the inside and the bottom of the lower pair of views.
  for (const uint32_t y : {rows, rows + 77, 2 * rows - 1}) {
    EXPECT_EQ(row(turned, y, quarter, quarter), row(quad, y, 0, quarter)) << "row " << y;
  }
}

TEST(DewarpRemap, AMapOfAnotherSizeOrAShortBufferWritesNothing) {
  DewarpMap map;
  ASSERT_TRUE(BuildDewarpMap(map, 480, 480, 30));
  const FisheyePicture picture(480, 480, map.innerRadius, map.outerRadius);
  const FisheyePicture other(640, 480, map.innerRadius, map.outerRadius);
  // Filled with a marker byte, so that any write by a refused call shows up in the count at the
  // end.
  std::vector<uint8_t> out(map.OutputBytes(), 0xAB);
  EXPECT_FALSE(RemapTwoView(map, other.Yv12(), 640, 480, out, 0, false));
  EXPECT_FALSE(RemapQuadView(map, {}, 480, 480, out, 0, false));
  // One byte short is enough to be refused; the same goes for the source picture below.
  std::vector<uint8_t> shortOut(map.OutputBytes() - 1, 0xAB);
  EXPECT_FALSE(RemapTwoView(map, picture.Yv12(), 480, 480, shortOut, 0, false));
  const std::span<const uint8_t> shortPicture(picture.Yv12().data(), picture.Yv12().size() - 1);
  EXPECT_FALSE(RemapQuadView(map, shortPicture, 480, 480, out, 0, false));
  // Covers the three refused calls that were given the full-sized buffer.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), static_cast<long>(out.size()));
}

}  // namespace
}  // namespace corvana
