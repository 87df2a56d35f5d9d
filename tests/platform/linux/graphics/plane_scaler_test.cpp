// The graphics layer's plane scaler filters as bilinear scaling does at every ratio, narrow and
// wide, and writes nothing beyond the pixels of its target; a 4:2:0 picture scaled and converted
// in one pass comes out as its planes scaled one by one and then converted.

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/linux/graphics/plane_scaler.h"

namespace corvana::test {
namespace {

using graphics::PlaneScaler;
using graphics::YuvScaler;

constexpr uint8_t kUntouched = 0xA5;

// Repeatable noise from a linear congruential generator: the same seed gives the same bytes, and
// the unsigned product wraps at 32 bits. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after a short period.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Centres matched, edges held, in double precision.
double Bilinear(const std::vector<uint8_t>& plane, int width, int height, double x, double y) {
  // Splits a position into a pixel index and the weight of the pixel after it. With a size of 18,
  // -0.4 becomes index 0 with weight 0, 3.25 becomes 3 with 0.25, and 17.3 becomes 17 with 0.
  // Negative positions are raised to zero first, so the cast rounds down.
  const auto sample = [](double position, int size, int& index, double& fraction) {
    position = std::max(0.0, position);
    index = static_cast<int>(position);
    fraction = position - index;
    if (index >= size - 1) index = size - 1, fraction = 0;
  };
  int column = 0, row = 0;
  double across = 0, down = 0;
  sample(x, width, column, across);
  sample(y, height, row, down);
  // On the last column or row the neighbour has weight 0 but is still read, so the index is
  // clamped to stay inside the plane.
  const auto at = [&](int c, int r) {
    return plane[static_cast<size_t>(std::min(r, height - 1)) * width + std::min(c, width - 1)];
  };
  const double upper = at(column, row) * (1 - across) + at(column + 1, row) * across;
  const double lower = at(column, row + 1) * (1 - across) + at(column + 1, row + 1) * across;
  return upper * (1 - down) + lower * down;
}

// Bilinear is the reference, and the largest difference is judged once per case, so a bad scaler
// gives one number instead of a failure for every pixel.
TEST(PlaneScaler, FiltersBilinearlyAtEveryRatioAndStaysInsideItsTarget) {
  struct Case {
    int fromWidth, fromHeight, toWidth, toHeight;
  };
  const Case cases[] = {
      {1920, 1080, 1280, 720},  // the usual picture in the usual window
      {1920, 1080, 640, 360},   // three to one: runs of fewer pixels
      {960, 540, 37, 21},       // far narrower than a run's reach
      {64, 32, 331, 243},       // enlarged, to odd sides
      {1, 1, 9, 5},             // a single pixel
      {18, 2, 18, 7},           // columns kept, rows enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x" << c.toHeight);
    std::vector<uint8_t> from(static_cast<size_t>(c.fromWidth) * c.fromHeight);
    // Seeded anew for each case, so a case's picture does not depend on the cases before it.
    uint32_t seed = 12345;
    for (size_t index = 0; index < from.size(); ++index) {
      // Smooth enough to show a misplaced sample, noisy enough to show a wrong weight.
      seed = seed * 1103515245 + 12345;
      const int x = static_cast<int>(index % c.fromWidth);
      const int y = static_cast<int>(index / c.fromWidth);
      // The ramp and its noise of 0 to 31 wrap together at 256: x = 85, y = 0 with noise 4 gives
      // 259, stored as 3. The wraps also put sharp edges into the picture.
      from[index] = static_cast<uint8_t>((x * 3 + y * 5 + ((seed >> 16) & 31)) & 0xFF);
    }
    // Thirteen spare bytes end every row and 64 more follow the last. A target 37 wide has a
    // stride of 50, so columns 37 to 49 must keep the fill.
    const int stride = c.toWidth + 13;
    std::vector<uint8_t> to(static_cast<size_t>(stride) * c.toHeight + 64, kUntouched);
    PlaneScaler scaler;
    scaler.Scale({from.data(), static_cast<size_t>(c.fromWidth), c.fromWidth, c.fromHeight},
                 {to.data(), static_cast<size_t>(stride), c.toWidth, c.toHeight});
    int worst = 0;
    size_t outside = 0;
    for (int y = 0; y < c.toHeight; ++y) {
      for (int x = 0; x < stride; ++x) {
        const uint8_t seen = to[static_cast<size_t>(y) * stride + x];
        if (x >= c.toWidth) {
          outside += seen != kUntouched ? 1 : 0;
          continue;
        }
        // Maps the centre of a target pixel to the source. From 1920 to 640, x = 0 gives 0.5 * 3 -
        // 0.5 = 1, the middle of three pixels. From 64 to 331 it gives about -0.4, which Bilinear
        // holds at the edge.
        const double expected =
            Bilinear(from, c.fromWidth, c.fromHeight, (x + 0.5) * c.fromWidth / c.toWidth - 0.5,
                     (y + 0.5) * c.fromHeight / c.toHeight - 0.5);
        // Rounded before it is compared, so a difference just under 3.5 still counts as 3 and
        // passes.
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(seen - expected))));
      }
    }
    EXPECT_LE(worst, 3);
    EXPECT_EQ(outside, 0U) << "bytes written past the rows' ends";
    EXPECT_TRUE(std::all_of(to.end() - 64, to.end(), [](uint8_t b) { return b == kUntouched; }));
  }
}

// The expected picture takes the long way, three plane scalings and then libyuv's conversion, and
// the single pass must match it byte for byte. A change to rounding in one path therefore has to
// be made in the other too.
TEST(YuvScaler, ConvertsAsThePlanesScaledOneByOneInEitherChromaLayoutAndMatrix) {
  struct Case {
    int fromWidth, fromHeight, toWidth, toHeight;
    bool pairs;  // chroma as NV12's U and V pairs
    const libyuv::YuvConstants* constants;
  };
  const Case cases[] = {
      {1920, 1080, 1280, 720, true, &libyuv::kYuvI601Constants},
      {1920, 1080, 1280, 720, false, &libyuv::kYuvI601Constants},
      {640, 360, 213, 121, true, &libyuv::kYuvH709Constants},  // odd target: a row alone at the end
      {96, 54, 331, 243, false, &libyuv::kYuvJPEGConstants},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth
                                    << "x" << c.toHeight << (c.pairs ? " pairs" : " planes"));
    // Every source in the table has even sides, so halving loses nothing.
    const int chromaWidth = c.fromWidth / 2;
    const int chromaHeight = c.fromHeight / 2;
    const auto lumaSize = static_cast<size_t>(c.fromWidth) * c.fromHeight;
    const auto chromaSize = static_cast<size_t>(chromaWidth) * chromaHeight;
    // Different seeds keep the planes unlike each other, so U and V exchanged would show in the
    // colours.
    const std::vector<uint8_t> luma = Noise(lumaSize, 7);
    const std::vector<uint8_t> u = Noise(chromaSize, 11);
    const std::vector<uint8_t> v = Noise(chromaSize, 13);
    std::vector<uint8_t> pairs(2 * chromaSize);
    // The pairs hold the same samples as the two planes, U first, so one expected picture serves
    // either layout.
    libyuv::MergeUVPlane(u.data(), chromaWidth, v.data(), chromaWidth, pairs.data(),
                         2 * chromaWidth, chromaWidth, chromaHeight);

    // Rounded up so that an odd last column or row has chroma too: 213x121 needs 107x61, where
    // plain halving would give 106x60.
    const int outChromaWidth = (c.toWidth + 1) / 2;
    const int outChromaHeight = (c.toHeight + 1) / 2;
    std::vector<uint8_t> outLuma(static_cast<size_t>(c.toWidth) * c.toHeight);
    std::vector<uint8_t> outU(static_cast<size_t>(outChromaWidth) * outChromaHeight);
    std::vector<uint8_t> outV(outU.size());
    // One scaler takes the luma and then both chroma planes, so it must also work when the sizes
    // change between calls.
    PlaneScaler planes;
    planes.Scale({luma.data(), static_cast<size_t>(c.fromWidth), c.fromWidth, c.fromHeight},
                 {outLuma.data(), static_cast<size_t>(c.toWidth), c.toWidth, c.toHeight});
    const auto chromaView = [&](const std::vector<uint8_t>& plane) {
      return graphics::PlaneView{plane.data(), static_cast<size_t>(chromaWidth), chromaWidth,
                                 chromaHeight};
    };
    planes.Scale(chromaView(u), {outU.data(), static_cast<size_t>(outChromaWidth), outChromaWidth,
                                 outChromaHeight});
    planes.Scale(chromaView(v), {outV.data(), static_cast<size_t>(outChromaWidth), outChromaWidth,
                                 outChromaHeight});
    const size_t stride = static_cast<size_t>(c.toWidth) * 4 + 20;
    // The 20 spare bytes of each row start with the same fill here and in the scaler's output, so
    // comparing the buffers also checks the row ends.
    std::vector<uint8_t> expected(stride * c.toHeight, kUntouched);
    libyuv::I420ToARGBMatrix(outLuma.data(), c.toWidth, outU.data(), outChromaWidth, outV.data(),
                             outChromaWidth, expected.data(), static_cast<int>(stride), c.constants,
                             c.toWidth, c.toHeight);

    std::vector<uint8_t> seen(stride * c.toHeight + 64, kUntouched);
    // Pairs are passed as one pointer with a null second one and a stride of two bytes per chroma
    // sample, 1920 for the first case; separate planes use both pointers and a stride of 960.
    const graphics::YuvView view =
        c.pairs ? graphics::YuvView{{luma.data(), static_cast<size_t>(c.fromWidth), c.fromWidth,
                                     c.fromHeight},
                                    pairs.data(),
                                    nullptr,
                                    static_cast<size_t>(2 * chromaWidth)}
                : graphics::YuvView{
                      {luma.data(), static_cast<size_t>(c.fromWidth), c.fromWidth, c.fromHeight},
                      u.data(),
                      v.data(),
                      static_cast<size_t>(chromaWidth)};
    YuvScaler scaler;
    scaler.ScaleToArgb(view, {seen.data(), stride, c.toWidth, c.toHeight}, c.constants);
    // The comparison runs over the length of the expected buffer, which leaves the 64 extra bytes
    // to the check below.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seen.begin()));
    EXPECT_TRUE(std::all_of(seen.end() - 64, seen.end(), [](uint8_t b) { return b == kUntouched; }))
        << "bytes written past the last row";
  }
}

}  // namespace
}  // namespace corvana::test
