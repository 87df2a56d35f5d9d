#pragma once

#include <cstdint>

namespace corvana {

// The matrix that a picture's YCbCr samples were made from RGB with.
enum class ColourMatrix : uint8_t { Bt601 = 0, Bt709 = 1 };

// Studio range puts black at 16 and white at 235, chroma at 16 to 240; full range spans 0 to 255.
enum class ColourRange : uint8_t { Studio = 0, Full = 1 };

// How the samples of a decoded picture become RGB. The value made by default, BT.601 at studio
// range, is how a picture that says nothing of its colours has always been shown.
struct ColourSpace {
  ColourMatrix matrix = ColourMatrix::Bt601;
  ColourRange range = ColourRange::Studio;

  bool operator==(const ColourSpace&) const = default;
};

}  // namespace corvana
