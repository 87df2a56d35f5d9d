#pragma once

// Bilinear scaling of one 8-bit plane, fast enough to run on every picture shown: rows are blended
// at the source's width, then the columns of each row through a table that is made once for each
// pair of widths. Each thread keeps scalers of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvana::graphics {

struct PlaneView {
  const uint8_t* bytes;
  size_t stride;
  int width;
  int height;
};

struct PlaneTarget {
  uint8_t* bytes;
  size_t stride;
  int width;
  int height;
};

class PlaneScaler {
 public:
  void Scale(const PlaneView& from, const PlaneTarget& to);

  // Up to eight output pixels that are read from one run of 16 source bytes.
  struct Group {
    uint32_t start;
    std::array<uint8_t, 16> taps;    // pairs of offsets from start
    std::array<int8_t, 16> weights;  // the pairs' weights, in 64ths
  };

 private:
  void MakeColumns(int fromWidth, int toWidth);

  std::vector<Group> groups_;
  int groupSize_ = 0;
  int fromWidth_ = 0;
  int toWidth_ = 0;
  std::vector<uint8_t> row_;  // one blended row, with room for the last run to be read whole
};

}  // namespace corvana::graphics
