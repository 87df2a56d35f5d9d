#pragma once

#include <cstddef>

namespace corvana {

// The packed YV12 layout of a decoded picture, as the decoder writes it and the renderers read it:
// the Y plane, then V (Cr), then U (Cb), rows without padding. The chroma planes are half the
// picture's size rounded up, so that an odd last column or row keeps its colour.
struct Yv12Layout {
  size_t width = 0;
  size_t height = 0;
  size_t chromaWidth = 0;
  size_t chromaHeight = 0;

  static constexpr Yv12Layout Of(size_t width, size_t height) {
    return {width, height, (width + 1) / 2, (height + 1) / 2};
  }
  constexpr size_t LumaSize() const { return width * height; }
  constexpr size_t ChromaSize() const { return chromaWidth * chromaHeight; }
  constexpr size_t VOffset() const { return LumaSize(); }
  constexpr size_t UOffset() const { return LumaSize() + ChromaSize(); }
  constexpr size_t Size() const { return LumaSize() + 2 * ChromaSize(); }
};

}  // namespace corvana
