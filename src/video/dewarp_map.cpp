/*
 * Unrolls the ring of a fisheye picture into a panorama through a table of source offsets.
 * BuildDewarpMap fits the radii, ComputeDewarpMap works out the point that each panorama entry
 * samples, and FindOffsets turns the points into plane offsets. The two view functions lay out
 * spans of columns for Remap, which copies samples by those offsets and leaves the map unchanged.
 * ComputeDewarpMap alone fills no offsets, so a map meant for remapping has to come from
 * BuildDewarpMap.
 */
#include "video/dewarp_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "foundation/records/yv12_layout.h"
#include "video/dewarp_matrix.h"

namespace corvana {
namespace {

// The band count is the whole square root of the ring's thickness, held to an even number from 2
// to 16.
constexpr int kMaxBands = 16;
constexpr int kMinBands = 2;
constexpr double kPi = 3.141592;
constexpr int kFullTurn = 360;

// One view of the output: the panorama's columns from firstColumn on, placed with its top left
// corner at (x, y) of the output.
struct ViewSpan {
  uint32_t firstColumn;
  uint32_t columns;
  uint32_t x;
  uint32_t y;
};

struct PointF {
  float x;
  float y;
};

// Angle 0 points right and, as rows count downwards, growing angles run clockwise in the picture.
PointF OnCircle(int radius, double angle, float centreX, float centreY) {
  return {static_cast<float>(radius * std::cos(angle) + centreX),
          static_cast<float>(radius * std::sin(angle) + centreY)};
}

float ClampToSide(double value, uint32_t side) {
  return static_cast<float>(std::clamp(value, 0.0, static_cast<double>(side - 1)));
}

// The pixel that a point of the side x side square stands on, in a picture of width x height
// centred in that square.
struct Pixel {
  uint32_t x;
  uint32_t y;
};

// A 1920 x 1080 picture lies 420 rows down in its 1920 square, so a point at y = 500 stands on row
// 80. Points in the margin outside the picture take its nearest edge pixel.
Pixel PixelOf(const DewarpPoint& point, const DewarpMap& map) {
  const int last = static_cast<int>(map.side) - 1;
  // Rounded half up; the (-1, -1) of an uncovered entry lands on 0.
  int x = std::clamp(static_cast<int>(std::floor(point.x + 0.5F)), 0, last);
  int y = std::clamp(static_cast<int>(std::floor(point.y + 0.5F)), 0, last);
  const auto width = static_cast<int>(map.sourceWidth);
  const auto height = static_cast<int>(map.sourceHeight);
  if (height > width) x -= (height - width) / 2;
  if (width > height) y -= (width - height) / 2;
  return {static_cast<uint32_t>(std::clamp(x, 0, width - 1)),
          static_cast<uint32_t>(std::clamp(y, 0, height - 1))};
}

// Where every entry samples the source, so that a picture costs one lookup per sample.
void FindOffsets(DewarpMap& map) {
  const Yv12Layout layout = Yv12Layout::Of(map.sourceWidth, map.sourceHeight);
  const size_t width = map.mapWidth;
  map.lumaOffsets.resize(map.points.size());
  map.chromaOffsets.resize(width * (map.mapHeight / 2));
  for (size_t row = 0; row < map.mapHeight; ++row) {
    const DewarpPoint* points = &map.points[row * width];
    uint32_t* luma = &map.lumaOffsets[row * width];
    uint32_t* chroma = (row % 2 == 0) ? &map.chromaOffsets[row / 2 * width] : nullptr;
    for (size_t column = 0; column < width; ++column) {
      const Pixel pixel = PixelOf(points[column], map);
      luma[column] = static_cast<uint32_t>(size_t{pixel.y} * layout.width + pixel.x);
      // Odd columns get a chroma offset too: a turn can start a view on an odd column, and every
      // second one is taken from there.
      if (chroma != nullptr) {
        chroma[column] =
            static_cast<uint32_t>(size_t{pixel.y / 2} * layout.chromaWidth + pixel.x / 2);
      }
    }
  }
}

// The panorama's columns that the first output column shows for a turn of `angle` degrees.
uint32_t RotationShift(uint32_t mapWidth, int angle) {
  // A turn of -90 becomes 270, which on a panorama of 3328 columns gives 3328 * 270 / 360 = 2496.
  // Whatever is still outside 1 to 359 counts as no turn, so the shift stays below mapWidth.
  const int turned = angle < 0 ? angle + kFullTurn : angle;
  if (turned < 1 || turned >= kFullTurn) return 0;
  return static_cast<uint32_t>(uint64_t{mapWidth} * static_cast<uint64_t>(turned) / kFullTurn);
}

// count samples of map columns start, start + step, ... (wrapping around the panorama).
void Gather(uint8_t* out, const uint8_t* plane, const uint32_t* offsets, uint32_t mapWidth,
            uint32_t start, uint32_t count) {
  // The run wraps once at most, so start must be below mapWidth and count no larger than mapWidth.
  const uint32_t first = std::min(count, mapWidth - start);
  const uint32_t* from = offsets + start;
  for (uint32_t i = 0; i < first; ++i) out[i] = plane[from[i]];
  for (uint32_t i = first; i < count; ++i) out[i] = plane[offsets[i - first]];
}

// Takes every second column from start, one chroma sample for two luma columns. With mapWidth 64,
// start 61 and count 4, first is 2 and reads columns 61 and 63; the rest goes on at 61 + 4 - 64 =
// 1 and reads 1 and 3.
void GatherEvenColumns(uint8_t* out, const uint8_t* plane, const uint32_t* offsets,
                       uint32_t mapWidth, uint32_t start, uint32_t count) {
  // The columns before the panorama wraps around, then those after it.
  const uint32_t first = std::min(count, (mapWidth - start + 1) / 2);
  const uint32_t* from = offsets + start;
  for (size_t i = 0; i < first; ++i) out[i] = plane[from[2 * i]];
  if (first == count) return;
  const uint32_t* wrapped = offsets + (start + 2 * first - mapWidth);
  for (size_t i = first; i < count; ++i) out[i] = plane[wrapped[2 * (i - first)]];
}

bool Remap(const DewarpMap& map, std::span<const uint8_t> source, uint32_t width, uint32_t height,
           std::span<uint8_t> out, int angle, bool inverse, std::span<const ViewSpan> views) {
  // The offsets fit only planes of the size the map was built for, so every check comes before the
  // first write.
  if (map.Empty() || source.empty() || map.sourceWidth != width || map.sourceHeight != height) {
    return false;
  }
  const Yv12Layout in = Yv12Layout::Of(width, height);
  if (source.size() < in.Size() || out.size() < map.OutputBytes()) return false;

  const uint32_t mapWidth = map.mapWidth;
  const uint32_t rows = map.mapHeight;
  const size_t outWidth = map.OutputWidth();
  const size_t outChromaWidth = outWidth / 2;
  const size_t outLuma = outWidth * map.OutputHeight();
  // The output is twice mapHeight high, so a chroma plane has mapHeight rows. A 3328 x 368 map
  // gives a 1664 x 736 picture: 1,224,704 luma bytes, then two chroma planes of 306,176.
  const size_t outChroma = outChromaWidth * rows;
  const uint32_t shift = RotationShift(mapWidth, angle);
  const std::array<const uint8_t*, 2> inChroma = {source.data() + in.VOffset(),
                                                  source.data() + in.UOffset()};
  const std::array<uint8_t*, 2> outPlanes = {out.data() + outLuma,
                                             out.data() + outLuma + outChroma};

  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t* luma = &map.lumaOffsets[size_t{row} * mapWidth];
    const uint32_t viewRow = inverse ? rows - 1 - row : row;
    const bool chromaRow = row % 2 == 0;
    const uint32_t* chroma = chromaRow ? &map.chromaOffsets[size_t{row / 2} * mapWidth] : nullptr;
    // With 368 rows, mirrored row 0 goes to chroma row 183 and row 366 to 0. On the last, odd row
    // the unsigned subtraction wraps, but the value is used on even rows only.
    const uint32_t viewChromaRow = inverse ? (rows - 2 - row) / 2 : row / 2;
    for (const ViewSpan& view : views) {
      const uint32_t start = (view.firstColumn + shift) % mapWidth;
      uint8_t* target = out.data() + (size_t{view.y} + viewRow) * outWidth + view.x;
      Gather(target, source.data(), luma, mapWidth, start, view.columns);
      if (!chromaRow) continue;
      const size_t at = (size_t{view.y / 2} + viewChromaRow) * outChromaWidth + view.x / 2;
      for (size_t plane = 0; plane < outPlanes.size(); ++plane) {
        GatherEvenColumns(outPlanes[plane] + at, inChroma[plane], chroma, mapWidth, start,
                          view.columns / 2);
      }
    }
  }
  return true;
}

}  // namespace

// The division comes before the multiplication, so the radius is always a multiple of 4: height
// 1080 with parameter 30 gives 4 * 40 + 4 = 164.
int32_t DewarpInnerRadius(uint32_t height, uint32_t parameter) {
  const uint32_t used =
      (parameter == 10 || parameter == 20 || parameter == 40) ? parameter : kDefaultDewarpParameter;
  return static_cast<int32_t>(4 * (uint64_t{height} * used / 800) + 4);
}

bool BuildDewarpMap(DewarpMap& map, uint32_t width, uint32_t height, uint32_t parameter) {
  // The size and parameter are stored before anything can fail, so a picture that gets no map is
  // turned down here on the next call instead of being tried again.
  if (map.BuiltFor(width, height, parameter)) return !map.Empty();
  map = DewarpMap{};
  map.sourceWidth = width;
  map.sourceHeight = height;
  map.parameter = parameter;
  if (std::max(width, height) > kMaxDewarpSide) return false;

  const auto outer = static_cast<int32_t>(height / 2);
  int32_t inner = DewarpInnerRadius(height, parameter);
  int32_t thickness = outer - inner;
  if (thickness < kMinBands * kMinBands) return false;
  // Height 1080 with parameter 30 has a ring of 540 - 164 = 376 pixels, whose root 19 is cut to 16
  // bands of 23 pixels; the inner radius then moves to 172. An even band count makes mapHeight
  // even, which the half-height chroma rows rely on.
  const int bands =
      std::min(static_cast<int>(std::sqrt(static_cast<double>(thickness))), kMaxBands) & ~1;
  if (bands < kMinBands) return false;
  // The bands must share the ring evenly, so its inner edge moves out by what is left over.
  if (thickness % bands != 0) inner = outer - thickness / bands * bands;

  map.innerRadius = inner;
  map.outerRadius = outer;
  map.side = std::max(width, height);
  const uint32_t middle = map.side / 2;
  // The centre is that of the square, not of the source; PixelOf takes the margin off again.
  map.centreX = static_cast<float>(middle);
  map.centreY = static_cast<float>(middle);
  try {
    if (ComputeDewarpMap(map, kDewarpSamples, bands, 1.0)) {
      FindOffsets(map);
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  // A failure can leave the vectors partly filled. Emptying them makes Empty() true, which Remap
  // and the next BuildDewarpMap go by.
  map.points = {};
  map.lumaOffsets = {};
  map.chromaOffsets = {};
  return false;
}

// The map's radii, centre and side must be set before the call.
bool ComputeDewarpMap(DewarpMap& map, int samples, int bands, double scale) {
  if (samples < 2 || bands < 1) return false;
  const int32_t inner = map.innerRadius;
  const int32_t outer = map.outerRadius;
  std::vector<int32_t> radii(static_cast<size_t>(bands) + 1);
  radii.front() = inner;
  radii.back() = outer;
  // The step is a whole number, exact when the bands divide the ring evenly, as BuildDewarpMap
  // arranges.
  for (size_t i = 1; i < radii.size() - 1; ++i) radii[i] = radii[i - 1] + (outer - inner) / bands;

  const auto sampleCount = static_cast<size_t>(samples);
  std::vector<double> angles(sampleCount);
  for (size_t k = 0; k < sampleCount; ++k) {
    angles[k] = static_cast<double>(k) * kDewarpSampleDegrees * kPi / 180.0;
  }
  const auto point = [&](size_t radius, size_t k) {
    return OnCircle(radii[radius], angles[k], map.centreX, map.centreY);
  };

  const PointF a = point(radii.size() - 1, 0);
  const PointF b = point(radii.size() - 1, 1);
  // A segment is as many columns wide as the chord between two neighbouring samples on the outer
  // circle, cut to whole pixels: radius 540 gives 52, and 64 segments make 3328 columns.
  const auto segment = static_cast<uint32_t>(std::hypot(b.x - a.x, b.y - a.y));
  const auto height = static_cast<uint32_t>((outer - inner) * scale);
  const uint32_t bandHeight = height / static_cast<uint32_t>(bands);
  if (segment == 0 || bandHeight == 0) return false;
  map.mapWidth = static_cast<uint32_t>(sampleCount) * segment;
  map.mapHeight = height;
  map.points.assign(size_t{map.mapWidth} * height, DewarpPoint{});

  CMatrix coefficients;
  for (size_t band = 0; band < static_cast<size_t>(bands); ++band) {
    // Band 0 is the innermost and fills the lowest rows, so the panorama's top is the outer
    // circle. With height 368 and bandHeight 23, band 0 covers rows 345 to 367 and band 15 rows 0
    // to 22.
    const uint32_t top = height - static_cast<uint32_t>(band + 1) * bandHeight;
    const uint32_t bottom = height - static_cast<uint32_t>(band) * bandHeight - 1;
    for (size_t k = 0; k < sampleCount; ++k) {
      // The last segment ends at sample 0, which closes the circle.
      const size_t next = (k + 1) % sampleCount;
      const uint32_t left = static_cast<uint32_t>(k) * segment;
      const uint32_t right = left + segment - 1;
      const PointF outerFrom = point(band + 1, k);
      const PointF outerTo = point(band + 1, next);
      const PointF innerFrom = point(band, k);
      const PointF innerTo = point(band, next);
      const std::array<float, 4> columns = {static_cast<float>(left), static_cast<float>(right),
                                            static_cast<float>(left), static_cast<float>(right)};
      const std::array<float, 4> rowsOf = {static_cast<float>(top), static_cast<float>(top),
                                           static_cast<float>(bottom), static_cast<float>(bottom)};
      const std::array<float, 4> xs = {outerFrom.x, outerTo.x, innerFrom.x, innerTo.x};
      const std::array<float, 4> ys = {outerFrom.y, outerTo.y, innerFrom.y, innerTo.y};
      // One cell without a solution fails the whole map, with the earlier cells already written;
      // BuildDewarpMap then empties the points.
      if (!PerspectiveFromPoints(coefficients, columns, rowsOf, xs, ys)) return false;
      const auto c = [&](int i) { return coefficients.At(i, 0); };
      for (uint32_t row = top; row <= bottom; ++row) {
        DewarpPoint* entry = &map.points[size_t{row} * map.mapWidth];
        for (uint32_t column = left; column <= right; ++column) {
          const double x = column;
          const double y = row;
          // The transform has eight coefficients, its ninth being fixed at 1. The division by this
          // term is what makes it a perspective and not an affine mapping.
          const double d = 1.0 / (c(6) * x + c(7) * y + 1.0);
          entry[column] = {ClampToSide((c(0) * x + c(1) * y + c(2)) * d, map.side),
                           ClampToSide((c(3) * x + c(4) * y + c(5)) * d, map.side)};
        }
      }
    }
  }
  return true;
}

bool RemapTwoView(const DewarpMap& map, std::span<const uint8_t> source, uint32_t width,
                  uint32_t height, std::span<uint8_t> out, int angle, bool inverse) {
  // mapWidth is 64 whole segments, so halves and quarters come out even and their chroma widths
  // are exact.
  const uint32_t half = map.mapWidth / 2;
  const std::array<ViewSpan, 2> views = {ViewSpan{0, half, 0, 0},
                                         ViewSpan{half, half, 0, map.mapHeight}};
  return Remap(map, source, width, height, out, angle, inverse, views);
}

bool RemapQuadView(const DewarpMap& map, std::span<const uint8_t> source, uint32_t width,
                   uint32_t height, std::span<uint8_t> out, int angle, bool inverse) {
  // Each x and y here is 0, a quarter or the even row count, so halving them for the chroma planes
  // loses nothing.
  const uint32_t quarter = map.mapWidth / 4;
  const uint32_t rows = map.mapHeight;
  const std::array<ViewSpan, 4> views = {
      ViewSpan{0, quarter, quarter, rows}, ViewSpan{quarter, quarter, 0, rows},
      ViewSpan{2 * quarter, quarter, quarter, 0}, ViewSpan{3 * quarter, quarter, 0, 0}};
  return Remap(map, source, width, height, out, angle, inverse, views);
}

}  // namespace corvana
