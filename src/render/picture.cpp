#include "render/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/records/yv12_layout.h"

namespace corvana {
namespace {

struct Plane {
  size_t offset;
  uint32_t width;
  uint32_t height;
};

// Y, then the two chroma planes, of a packed picture.
std::array<Plane, 3> PlanesOf(PictureSize size) {
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  const auto chromaWidth = static_cast<uint32_t>(layout.chromaWidth);
  const auto chromaHeight = static_cast<uint32_t>(layout.chromaHeight);
  return {Plane{0, size.width, size.height}, Plane{layout.VOffset(), chromaWidth, chromaHeight},
          Plane{layout.UOffset(), chromaWidth, chromaHeight}};
}

// Reads `from` turned clockwise into `to`, whose rows are `from`'s height long.
void TurnPlane(const uint8_t* from, const Plane& plane, uint8_t* to, uint32_t outWidth,
               uint32_t outHeight, int rotation) {
  const uint32_t w = plane.width;
  const uint32_t h = plane.height;
  for (uint32_t y = 0; y < outHeight; ++y) {
    uint8_t* row = to + size_t{y} * outWidth;
    for (uint32_t x = 0; x < outWidth; ++x) {
      // Row y of a picture turned by 90 degrees is column y of the source read from the bottom up;
      // 270 is the same written backwards.
      const size_t source =
          rotation == 90 ? size_t{h - 1 - x} * w + y : size_t{x} * w + (w - 1 - y);
      row[x] = from[source];
    }
  }
}

// Luma weights of red and blue; green's is what remains.
struct LumaWeights {
  double red;
  double blue;
};
constexpr LumaWeights kBt601Weights{0.299, 0.114};
constexpr LumaWeights kBt709Weights{0.2126, 0.0722};

// A sample normalised: luma 0 to 1, chroma -0.5 to 0.5.
struct Ycc {
  double y, cb, cr;
};

// The same RGB colour in the second matrix's terms; a linear map, so chroma alone makes chroma.
Ycc Rematrix(const Ycc& from, LumaWeights source, LumaWeights target) {
  const double red = from.y + 2 * (1 - source.red) * from.cr;
  const double blue = from.y + 2 * (1 - source.blue) * from.cb;
  const double green =
      (from.y - source.red * red - source.blue * blue) / (1 - source.red - source.blue);
  const double y = target.red * red + (1 - target.red - target.blue) * green + target.blue * blue;
  return {y, (blue - y) / (2 * (1 - target.blue)), (red - y) / (2 * (1 - target.red))};
}

// The levels of black and of the span to white, and chroma's span, of a range.
struct Levels {
  double black, luma, chroma;
};
constexpr Levels kStudioLevels{16, 219, 224};
constexpr Levels kFullLevels{0, 255, 255};

constexpr int kFraction = 256;  // the tables' fixed point

// What each sample value adds to each output sample, in 256ths, rounding included in the first.
struct RematrixTables {
  std::array<int, 256> lumaFromY{};
  std::array<int, 256> lumaFromCb{};
  std::array<int, 256> lumaFromCr{};
  std::array<int, 256> cbFromCb{};
  std::array<int, 256> cbFromCr{};
  std::array<int, 256> crFromCb{};
  std::array<int, 256> crFromCr{};
};

RematrixTables TablesFor(ColourSpace colour) {
  const Levels from = colour.range == ColourRange::Full ? kFullLevels : kStudioLevels;
  const LumaWeights weights = colour.matrix == ColourMatrix::Bt709 ? kBt709Weights : kBt601Weights;
  const Ycc ofCb = Rematrix({0, 1, 0}, weights, kBt601Weights);
  const Ycc ofCr = Rematrix({0, 0, 1}, weights, kBt601Weights);
  const Levels& to = kStudioLevels;
  const auto fixed = [](double value) { return static_cast<int>(std::lround(value * kFraction)); };
  RematrixTables tables;
  for (int value = 0; value < 256; ++value) {
    const auto at = static_cast<size_t>(value);
    const double y = (value - from.black) / from.luma;
    const double chroma = (value - 128) / from.chroma;
    tables.lumaFromY[at] = fixed(to.black + to.luma * y + 0.5);
    tables.lumaFromCb[at] = fixed(to.luma * ofCb.y * chroma);
    tables.lumaFromCr[at] = fixed(to.luma * ofCr.y * chroma);
    tables.cbFromCb[at] = fixed(128.5 + to.chroma * ofCb.cb * chroma);
    tables.cbFromCr[at] = fixed(to.chroma * ofCr.cb * chroma);
    tables.crFromCb[at] = fixed(128.5 + to.chroma * ofCb.cr * chroma);
    tables.crFromCr[at] = fixed(to.chroma * ofCr.cr * chroma);
  }
  return tables;
}

uint8_t Clamped(int fixed) { return static_cast<uint8_t>(std::clamp(fixed / kFraction, 0, 255)); }

}  // namespace

size_t Yv12Bytes(PictureSize size) {
  // A picture that would not fit 32 bits is no picture; below that the layout cannot overflow.
  if (uint64_t{size.width} * size.height > std::numeric_limits<uint32_t>::max() / 2) return 0;
  return Yv12Layout::Of(size.width, size.height).Size();
}

void ApplyBrightnessContrast(std::span<const uint8_t> picture, std::span<uint8_t> out,
                             PictureSize size, int brightness, int contrast) {
  const size_t bytes = std::min(picture.size(), out.size());
  const size_t luma = std::min(bytes, size_t{size.width} * size.height);
  std::copy_n(picture.begin() + static_cast<ptrdiff_t>(luma), bytes - luma,
              out.begin() + static_cast<ptrdiff_t>(luma));
  if (brightness == 0 && contrast == 0) {
    std::copy_n(picture.begin(), luma, out.begin());
    return;
  }
  double gain = (contrast + 10) * 0.1;
  if (contrast > 0) gain = gain * gain * gain;
  // Every byte maps through the same curve, so it is worked out once for each of the 256 values.
  std::array<uint8_t, 256> curve{};
  for (int value = 0; value < 256; ++value) {
    const int adjusted = static_cast<int>((value + 12 * brightness - 127) * gain + 127);
    curve[static_cast<size_t>(value)] = static_cast<uint8_t>(std::clamp(adjusted, 0, 255));
  }
  std::transform(picture.begin(), picture.begin() + static_cast<ptrdiff_t>(luma), out.begin(),
                 [&curve](uint8_t value) { return curve[value]; });
}

void ConvertToBt601Studio(std::span<const uint8_t> picture, std::span<uint8_t> out,
                          PictureSize size, ColourSpace colour) {
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  if (picture.size() < layout.Size() || out.size() < layout.Size()) return;
  const RematrixTables tables = TablesFor(colour);
  const uint8_t* cbPlane = picture.data() + layout.UOffset();
  const uint8_t* crPlane = picture.data() + layout.VOffset();
  for (size_t row = 0; row < layout.height; ++row) {
    const uint8_t* luma = picture.data() + row * layout.width;
    const uint8_t* cb = cbPlane + (row / 2) * layout.chromaWidth;
    const uint8_t* cr = crPlane + (row / 2) * layout.chromaWidth;
    uint8_t* target = out.data() + row * layout.width;
    for (size_t column = 0; column < layout.width; ++column) {
      const int chroma = tables.lumaFromCb[cb[column / 2]] + tables.lumaFromCr[cr[column / 2]];
      target[column] = Clamped(tables.lumaFromY[luma[column]] + chroma);
    }
  }
  for (size_t index = 0; index < layout.ChromaSize(); ++index) {
    const uint8_t cb = cbPlane[index];
    const uint8_t cr = crPlane[index];
    out[layout.UOffset() + index] = Clamped(tables.cbFromCb[cb] + tables.cbFromCr[cr]);
    out[layout.VOffset() + index] = Clamped(tables.crFromCb[cb] + tables.crFromCr[cr]);
  }
}

bool RotateYv12(std::span<const uint8_t> picture, PictureSize size, int rotation,
                std::vector<uint8_t>& out, PictureSize& rotated) {
  if (rotation != 90 && rotation != 180 && rotation != 270) return false;
  const size_t bytes = Yv12Bytes(size);
  if (bytes == 0 || picture.size() < bytes) return false;
  const auto planes = PlanesOf(size);
  if (rotation == 180) {
    // Each plane's bytes in reverse order.
    out.resize(bytes);
    for (const Plane& plane : planes) {
      const auto first = picture.begin() + static_cast<ptrdiff_t>(plane.offset);
      std::reverse_copy(first, first + static_cast<ptrdiff_t>(size_t{plane.width} * plane.height),
                        out.begin() + static_cast<ptrdiff_t>(plane.offset));
    }
    rotated = size;
    return true;
  }
  rotated = {size.height, size.width};
  out.assign(Yv12Bytes(rotated), 0);
  const auto outPlanes = PlanesOf(rotated);
  for (size_t index = 0; index < planes.size(); ++index) {
    const Plane& to = outPlanes[index];
    TurnPlane(picture.data() + planes[index].offset, planes[index], out.data() + to.offset,
              to.width, to.height, rotation);
  }
  return true;
}

}  // namespace corvana
