#pragma once

// Work on packed YV12 pictures that both renderers share: Y plane, then V, then U, each chroma
// plane half the width and half the height.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/records/colour_space.h"

namespace corvana {

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The bytes of a packed YV12 picture of that size; 0 for a size too large to hold.
size_t Yv12Bytes(PictureSize size);

// Writes the picture with its luma adjusted into `out`, which is as large; the chroma planes are
// copied. Brightness and contrast 0 copy the picture unchanged.
void ApplyBrightnessContrast(std::span<const uint8_t> picture, std::span<uint8_t> out,
                             PictureSize size, int brightness, int contrast);

// Writes into `out`, which is as large, the picture's samples taken in `colour` as BT.601
// studio-range samples of the same RGB picture, for a converter that knows no other. Chroma keeps
// its place; each luma sample takes the chroma of its two-by-two block, as the converter does.
void ConvertToBt601Studio(std::span<const uint8_t> picture, std::span<uint8_t> out,
                          PictureSize size, ColourSpace colour);

// Turns each plane of the picture clockwise by 90, 180 or 270 degrees into `out` and gives the
// size of the result.
// Any other rotation gives nothing and leaves `out` alone.
bool RotateYv12(std::span<const uint8_t> picture, PictureSize size, int rotation,
                std::vector<uint8_t>& out, PictureSize& rotated);

}  // namespace corvana
