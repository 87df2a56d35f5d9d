// The false-colour palette: the rows below fixed, and each row between two of them one even step
// of the ramp from the one to the other.

#include <array>
#include <iterator>

#include "display/metadata/thermal.h"

namespace corvana {
namespace {

struct FixedRow {
  size_t row;
  PaletteColour colour;
};
constexpr FixedRow kFixedRows[] = {
    {0, {1, 3, 74}},        {16, {0, 28, 106}},   {32, {0, 61, 154}},     {48, {0, 88, 200}},
    {64, {0, 113, 223}},    {80, {8, 142, 172}},  {96, {67, 171, 60}},    {112, {146, 198, 6}},
    {128, {212, 215, 3}},   {144, {239, 206, 8}}, {160, {253, 174, 19}},  {176, {255, 118, 34}},
    {192, {251, 33, 59}},   {208, {247, 32, 83}}, {224, {251, 101, 112}}, {240, {255, 178, 155}},
    {255, {255, 233, 208}},
};

// The value at step of steps from one to the other, to the nearest whole number.
constexpr uint8_t Between(uint8_t from, uint8_t to, int step, int steps) {
  const int difference = (to - from) * step;
  const int rounded =
      difference >= 0 ? (difference + steps / 2) / steps : -((-difference + steps / 2) / steps);
  return static_cast<uint8_t>(from + rounded);
}

constexpr std::array<PaletteColour, kThermalPaletteSize> MakePalette() {
  std::array<PaletteColour, kThermalPaletteSize> palette{};
  for (size_t fixed = 0; fixed + 1 < std::size(kFixedRows); ++fixed) {
    const FixedRow& from = kFixedRows[fixed];
    const FixedRow& to = kFixedRows[fixed + 1];
    const auto steps = static_cast<int>(to.row - from.row);
    for (int step = 0; step <= steps; ++step) {
      palette[from.row + static_cast<size_t>(step)] = {
          Between(from.colour.red, to.colour.red, step, steps),
          Between(from.colour.green, to.colour.green, step, steps),
          Between(from.colour.blue, to.colour.blue, step, steps)};
    }
  }
  return palette;
}

}  // namespace

constinit const std::array<PaletteColour, kThermalPaletteSize> kThermalPalette = MakePalette();

}  // namespace corvana
