#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvana::platform {

// The columns [first, last) of a row of 32-bit pixels between which they are not all zero; first ==
// last for a row that is all zero. Premultiplied overlays are mostly zero, and where they are they
// need neither copying, blending nor zeroing again.
struct InkSpan {
  uint32_t first = 0;
  uint32_t last = 0;
  bool Empty() const { return first >= last; }
};

// Runs of pixels are compared with zeros whole, which the C library does with vector loads.
inline constexpr uint32_t kInkBlock = 64;

inline bool InkBlockIsZero(const uint8_t* pixels) {
  static constexpr std::array<uint8_t, size_t{kInkBlock} * 4> kZeros{};
  return std::memcmp(pixels, kZeros.data(), kZeros.size()) == 0;
}

inline InkSpan InkOf(const uint8_t* row, uint32_t pixels) {
  const auto zero = [row](uint32_t pixel) {
    uint32_t value = 0;
    std::memcpy(&value, row + size_t{pixel} * 4, sizeof(value));
    return value == 0;
  };
  InkSpan span{0, pixels};
  while (span.first + kInkBlock <= pixels && InkBlockIsZero(row + size_t{span.first} * 4)) {
    span.first += kInkBlock;
  }
  while (span.first < pixels && zero(span.first)) ++span.first;
  while (span.last >= span.first + kInkBlock &&
         InkBlockIsZero(row + size_t{span.last - kInkBlock} * 4)) {
    span.last -= kInkBlock;
  }
  while (span.last > span.first && zero(span.last - 1)) --span.last;
  return span;
}

}  // namespace corvana::platform
