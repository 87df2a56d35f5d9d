#include "support/fisheye_picture.h"

#include <cmath>

namespace corvana::test {
namespace {

// Chroma pairs far enough apart to tell every sector from its neighbours.
constexpr std::array<FisheyeColour, FisheyePicture::kSectors> kSectorChroma = {{
    {0, 90, 240},
    {0, 54, 34},
    {0, 240, 110},
    {0, 16, 146},
    {0, 166, 16},
    {0, 202, 222},
    {0, 128, 128},
    {0, 60, 180},
}};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

FisheyePicture::FisheyePicture(uint32_t width, uint32_t height, double innerRadius,
                               double outerRadius)
    : width_(width), height_(height), inner_(innerRadius), outer_(outerRadius) {
  const size_t chromaWidth = (width + 1) / 2;
  const size_t chromaHeight = (height + 1) / 2;
  const size_t luma = size_t{width} * height;
  yv12_.assign(luma + 2 * chromaWidth * chromaHeight, 0);
  uint8_t* v = yv12_.data() + luma;
  uint8_t* u = v + chromaWidth * chromaHeight;
  // The centre on a whole pixel, where the unwrapping puts it.
  const uint32_t middleX = width / 2;
  const uint32_t middleY = height / 2;
  const auto centreX = static_cast<double>(middleX);
  const auto centreY = static_cast<double>(middleY);
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      const double dx = column - centreX;
      const double dy = row - centreY;
      double degrees = std::atan2(dy, dx) * 180.0 / kPi;
      if (degrees < 0) degrees += 360.0;
      const FisheyeColour colour = ColourAt(degrees, std::hypot(dx, dy));
      yv12_[size_t{row} * width + column] = colour.y;
      if (row % 2 == 0 && column % 2 == 0) {
        const size_t at = size_t{row / 2} * chromaWidth + column / 2;
        u[at] = colour.u;
        v[at] = colour.v;
      }
    }
  }
}

int FisheyePicture::SectorAt(double degrees) {
  const double turned = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  return static_cast<int>(turned / kSectorDegrees) % kSectors;
}

int FisheyePicture::RingAt(double radius) const {
  if (radius < inner_ || radius >= outer_) return -1;
  return static_cast<int>((radius - inner_) / (outer_ - inner_) * kRings);
}

FisheyeColour FisheyePicture::SectorChroma(int sector) {
  return kSectorChroma[static_cast<size_t>(sector)];
}

FisheyeColour FisheyePicture::ColourAt(double degrees, double radius) const {
  const int ring = RingAt(radius);
  if (ring < 0) return kOutside;
  const FisheyeColour chroma = SectorChroma(SectorAt(degrees));
  // Alternate rings swap the chroma pair, so that a chroma row out of place shows too.
  if (ring % 2 == 1) return {RingLuma(ring), chroma.v, chroma.u};
  return {RingLuma(ring), chroma.u, chroma.v};
}

bool FisheyePicture::NearEdge(double degrees, double radius, double degreeMargin,
                              double radiusMargin) const {
  const double inSector = std::fmod(std::fmod(degrees, 360.0) + 360.0, kSectorDegrees);
  if (inSector < degreeMargin || kSectorDegrees - inSector < degreeMargin) return true;
  const double ringWidth = (outer_ - inner_) / kRings;
  const double inRing = std::fmod(radius - inner_, ringWidth);
  return radius < inner_ + radiusMargin || radius > outer_ - radiusMargin ||
         inRing < radiusMargin || ringWidth - inRing < radiusMargin;
}

}  // namespace corvana::test
