#pragma once

// Bilinear scaling of one 8-bit plane, fast enough to run on every picture shown: rows are blended
// at the source's width, then the columns of each row through a table that is made once for each
// pair of widths. Each thread keeps scalers of its own. A 4:2:0 picture is scaled and converted to
// 32-bit pixels a pair of rows at a time, so that its rows are written and read again while they
// are still in the cache.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace libyuv {
struct YuvConstants;
}  // namespace libyuv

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
  // Row `line` of a target `width` x `height`, written at `out`.
  void ScaleRow(const PlaneView& from, int line, int width, int height, uint8_t* out);
  // The same of a plane of U and V pairs, whose width counts pairs, parted into a row of each.
  void ScalePairRow(const PlaneView& from, int line, int width, int height, uint8_t* u, uint8_t* v);

  // Up to eight output pixels that are read from one run of 16 source bytes.
  struct Group {
    uint32_t start;
    std::array<uint8_t, 16> taps;    // pairs of offsets from start
    std::array<int8_t, 16> weights;  // the pairs' weights, in 64ths
  };

 private:
  void MakeColumns(int fromWidth, int toWidth);
  // Blends the source's rows around target row `line` into row_, `bytes` of each.
  void BlendRows(const PlaneView& from, int line, int height, int bytes);
  void FilterRow(const uint8_t* row, uint8_t* out, int width) const;

  std::vector<Group> groups_;
  int groupSize_ = 0;
  int fromWidth_ = 0;
  int toWidth_ = 0;
  std::vector<uint8_t> row_;     // one blended row, with room for the last run to be read whole
  std::vector<uint8_t> parted_;  // a blended row of pairs parted into U and V, each with room
};

// A 4:2:0 picture's planes: luma, then chroma as two planes, or as one of U and V pairs when `v`
// is null. Chroma has half the luma's width and height, rounded up.
struct YuvView {
  PlaneView luma;
  const uint8_t* u;
  const uint8_t* v;
  size_t chromaStride;
};

// Scales a 4:2:0 picture smoothly and converts it to 32-bit pixels by the colour matrix and range
// that `constants` give, in one pass. When given, `adjustU` changes each scaled row of U, of the
// width given, before it is converted.
class YuvScaler {
 public:
  using AdjustRow = std::function<void(uint8_t* row, int width)>;
  void ScaleToArgb(const YuvView& from, const PlaneTarget& to,
                   const libyuv::YuvConstants* constants, const AdjustRow& adjustU = {});

 private:
  PlaneScaler luma_;
  PlaneScaler chroma_;
  std::vector<uint8_t> rows_;  // two luma rows, then a row of U and one of V
};

}  // namespace corvana::graphics
