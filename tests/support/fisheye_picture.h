#pragma once

// A synthetic fisheye picture: rings of different brightness around the centre, cut into coloured
// sectors whose chroma pair is swapped on every other ring. Unwrapped, the rings must come out as
// straight bands and the sectors side by side in the order of their angles. Angles are in degrees,
// clockwise from the positive x axis (rows run down), as the picture's rows and columns lie.

#include <array>
#include <cstdint>
#include <vector>

namespace corvana::test {

struct FisheyeColour {
  uint8_t y, u, v;
};

class FisheyePicture {
 public:
  static constexpr int kSectors = 8;
  static constexpr int kRings = 4;
  static constexpr double kSectorDegrees = 360.0 / kSectors;
  static constexpr FisheyeColour kOutside{16, 128, 128};

  // Rings of equal width between the two radii around the picture's centre.
  FisheyePicture(uint32_t width, uint32_t height, double innerRadius, double outerRadius);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Packed YV12: Y, then V, then U, each chroma sample the colour of its top-left pixel.
  const std::vector<uint8_t>& Yv12() const { return yv12_; }

  static int SectorAt(double degrees);
  // -1 inside the inner circle or outside the outer one.
  int RingAt(double radius) const;
  FisheyeColour ColourAt(double degrees, double radius) const;
  // Whether the point lies within `margin` (degrees, pixels) of an edge, where rounding decides.
  bool NearEdge(double degrees, double radius, double degreeMargin, double radiusMargin) const;

  static uint8_t RingLuma(int ring) { return static_cast<uint8_t>(60 + 40 * ring); }
  static FisheyeColour SectorChroma(int sector);

 private:
  uint32_t width_;
  uint32_t height_;
  double inner_;
  double outer_;
  std::vector<uint8_t> yv12_;
};

}  // namespace corvana::test
