#pragma once

// Unwrapping the circular picture of a fisheye camera. The ring between an inner and an outer
// circle around the picture's centre is cut into 64 angular segments and a few radial bands; each
// segment-band cell of the unwrapped panorama is filled through the perspective transform from the
// four corners of its ring sector. The panorama is shown as two 180-degree halves stacked, or as
// four 90-degree views in a 2 x 2 grid, upright or mirrored top to bottom.
//
// All the trigonometry and every 8 x 8 solution happen when a map is built, once per picture size
// and parameter; per picture the work is one table lookup per output sample. A map belongs to one
// thread.
//
// Pictures are planar 4:2:0: the luma plane, then two chroma planes of Yv12Layout's size, which
// are copied plane for plane, so a picture with V before U comes out with V before U.

#include <cstdint>
#include <span>
#include <vector>

namespace corvana {

inline constexpr int kDewarpSamples = 64;
inline constexpr double kDewarpSampleDegrees = 5.625;
inline constexpr uint32_t kDefaultDewarpParameter = 30;
// The largest side of a picture that is unwrapped; its map takes over a gigabyte.
inline constexpr uint32_t kMaxDewarpSide = 8192;

struct DewarpPoint {
  float x = -1.0F;
  float y = -1.0F;
};

struct DewarpMap {
  // What the map was built for.
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  // The unwrapped panorama.
  uint32_t mapWidth = 0;
  uint32_t mapHeight = 0;
  // The larger of the source's width and height: the map's points lie in a side x side square.
  uint32_t side = 0;
  uint32_t parameter = kDefaultDewarpParameter;
  int32_t innerRadius = 0;
  int32_t outerRadius = 0;
  float centreX = -1.0F;
  float centreY = -1.0F;
  // mapWidth x mapHeight points, row by row; (-1, -1) where no cell covers the entry.
  std::vector<DewarpPoint> points;
  // Where each entry samples the source, found once from the points: the offset into the luma
  // plane of every entry, and the offset into a chroma plane of every entry of an even row
  // (mapWidth x mapHeight / 2, row r / 2 for map row r).
  std::vector<uint32_t> lumaOffsets;
  std::vector<uint32_t> chromaOffsets;

  bool Empty() const { return points.empty(); }
  bool BuiltFor(uint32_t width, uint32_t height, uint32_t parameterValue) const {
    return sourceWidth == width && sourceHeight == height && parameter == parameterValue;
  }
  // The bytes of the unwrapped picture, whose size is OutputWidth x OutputHeight.
  uint32_t OutputWidth() const { return mapWidth / 2; }
  uint32_t OutputHeight() const { return mapHeight * 2; }
  size_t OutputBytes() const { return size_t{mapWidth} * mapHeight * 3 / 2; }
};

// The inner radius before it is fitted to the bands: parameter 10, 20 or 40 gives about 5, 10 or
// 20 percent of the height; any other counts as 30, about 15 percent.
int32_t DewarpInnerRadius(uint32_t height, uint32_t parameter);

// Builds the map for a picture of that size, unless it was built for these values already. False
// when the picture gets no map: its ring is under 4 pixels thick, it is larger than kMaxDewarpSide
// or memory runs out; the map is then empty, and stays so until the size or parameter changes.
bool BuildDewarpMap(DewarpMap& map, uint32_t width, uint32_t height, uint32_t parameter);

// Fills the map's points from its radii and centre with that many angular samples and bands, the
// panorama's height being the ring's thickness times the scale. False when a cell cannot be solved.
bool ComputeDewarpMap(DewarpMap& map, int samples, int bands, double scale);

// Unwraps the picture into two 180-degree halves stacked, the first above, turned by `angle`
// degrees and, with `inverse`, each mirrored top to bottom. `out` takes map.OutputBytes(). False,
// and nothing written, when the map is empty or was built for another size, or a buffer is short.
bool RemapTwoView(const DewarpMap& map, std::span<const uint8_t> source, uint32_t width,
                  uint32_t height, std::span<uint8_t> out, int angle, bool inverse);

// The same panorama cut into four 90-degree views in a 2 x 2 grid: the first quarter lower right,
// the second lower left, the third upper right, the fourth upper left.
bool RemapQuadView(const DewarpMap& map, std::span<const uint8_t> source, uint32_t width,
                   uint32_t height, std::span<uint8_t> out, int angle, bool inverse);

}  // namespace corvana
