#include "render/picture.h"

#include <algorithm>
#include <array>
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
