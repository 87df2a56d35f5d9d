#pragma once

// The test camera's picture as the tests that read a window recognise it, whatever they read the
// window with: a picture type with width, height and At(x, y) giving 0xRRGGBB.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace corvana::test {

// The seven full bars of white, yellow, cyan, green, magenta, red and blue across the picture's
// top two thirds, moving sideways.
inline constexpr uint32_t kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                     0xFF00FF, 0xFF0000, 0x0000FF};

inline bool Near(uint32_t rgb, uint32_t expected, int tolerance) {
  for (const int shift : {0, 8, 16}) {
    const int a = static_cast<int>((rgb >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// Each bar covers at least a third of its share of a row across the bars.
template <typename Picture>
testing::AssertionResult ShowsBars(const Picture& shot) {
  if (shot.width == 0) return testing::AssertionFailure() << "no picture read";
  const int y = shot.height / 4;
  for (const uint32_t bar : kBars) {
    int count = 0;
    for (int x = 0; x < shot.width; ++x) count += Near(shot.At(x, y), bar, 40) ? 1 : 0;
    if (count < shot.width / 7 / 3) {
      return testing::AssertionFailure()
             << std::hex << "bar " << bar << std::dec << " covers " << count << " pixels";
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace corvana::test
