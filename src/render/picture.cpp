#include "render/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/records/yv12_layout.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

constexpr int kFractionBits = 6;  // the rewrite's fixed point, which 16 bits hold with room
constexpr int kFraction = 1 << kFractionBits;
constexpr int kMiddle = 128;

// The rewrite in 64ths, each chroma sample taken from 128: luma gain x Y + bias + the chroma's
// shares; each chroma sample 128 plus its shares of both.
struct Rewrite {
  int16_t lumaGain, lumaBias, cbToLuma, crToLuma;
  int16_t cbToCb, crToCb, cbToCr, crToCr;
};

Rewrite RewriteFor(ColourSpace colour) {
  const Levels from = colour.range == ColourRange::Full ? kFullLevels : kStudioLevels;
  const LumaWeights weights = colour.matrix == ColourMatrix::Bt709 ? kBt709Weights : kBt601Weights;
  const Ycc ofCb = Rematrix({0, 1, 0}, weights, kBt601Weights);
  const Ycc ofCr = Rematrix({0, 0, 1}, weights, kBt601Weights);
  const Levels& to = kStudioLevels;
  const auto fixed = [](double value) {
    return static_cast<int16_t>(std::lround(value * kFraction));
  };
  const double lumaScale = to.luma / from.luma;
  const double chromaScale = to.chroma / from.chroma;
  // Half a level for the rounding of the final shift.
  return {fixed(lumaScale),
          fixed(to.black - from.black * lumaScale + 0.5),
          fixed(to.luma * ofCb.y / from.chroma),
          fixed(to.luma * ofCr.y / from.chroma),
          fixed(chromaScale * ofCb.cb),
          fixed(chromaScale * ofCr.cb),
          fixed(chromaScale * ofCb.cr),
          fixed(chromaScale * ofCr.cr)};
}

uint8_t Clamped(int fixed) {
  return static_cast<uint8_t>(std::clamp(fixed >> kFractionBits, 0, 255));
}

// A luma row: gain x Y plus each pixel's share, in 64ths.
void RewriteLuma(const uint8_t* luma, const int16_t* shares, uint8_t* out, size_t width,
                 int16_t gain) {
  size_t column = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i gains = _mm_set1_epi16(gain);
  for (; column + 16 <= width; column += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + column));
    const __m128i low =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), gains),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(shares + column)));
    const __m128i high =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), gains),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(shares + column + 8)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + column),
        _mm_packus_epi16(_mm_srai_epi16(low, kFractionBits), _mm_srai_epi16(high, kFractionBits)));
  }
#endif
  for (; column < width; ++column) out[column] = Clamped(gain * luma[column] + shares[column]);
}

// A chroma plane: 128 plus the shares of both chroma samples, in 64ths.
void RewriteChroma(const uint8_t* cb, const uint8_t* cr, uint8_t* out, size_t count, int16_t fromCb,
                   int16_t fromCr) {
  constexpr int kBias = kMiddle * kFraction + kFraction / 2;
  size_t index = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i middle = _mm_set1_epi16(kMiddle);
  const __m128i bias = _mm_set1_epi16(kBias);
  const __m128i cbWeights = _mm_set1_epi16(fromCb);
  const __m128i crWeights = _mm_set1_epi16(fromCr);
  const auto mix = [&](__m128i cbs, __m128i crs) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(cbs, middle), cbWeights),
                                      _mm_mullo_epi16(_mm_sub_epi16(crs, middle), crWeights));
    return _mm_srai_epi16(_mm_add_epi16(sum, bias), kFractionBits);
  };
  for (; index + 16 <= count; index += 16) {
    const __m128i cbs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + index));
    const __m128i crs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + index));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + index),
        _mm_packus_epi16(mix(_mm_unpacklo_epi8(cbs, zero), _mm_unpacklo_epi8(crs, zero)),
                         mix(_mm_unpackhi_epi8(cbs, zero), _mm_unpackhi_epi8(crs, zero))));
  }
#endif
  for (; index < count; ++index) {
    out[index] = Clamped(fromCb * (cb[index] - kMiddle) + fromCr * (cr[index] - kMiddle) + kBias);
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

void ConvertToBt601Studio(std::span<const uint8_t> picture, std::span<uint8_t> out,
                          PictureSize size, ColourSpace colour) {
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  if (picture.size() < layout.Size() || out.size() < layout.Size()) return;
  const Rewrite rewrite = RewriteFor(colour);
  const uint8_t* cbPlane = picture.data() + layout.UOffset();
  const uint8_t* crPlane = picture.data() + layout.VOffset();
  // What each chroma sample of a row adds to the luma of its block, for each pixel of both rows.
  std::vector<int16_t> shares(layout.width);
  for (size_t chromaRow = 0; chromaRow < layout.chromaHeight; ++chromaRow) {
    const uint8_t* cb = cbPlane + chromaRow * layout.chromaWidth;
    const uint8_t* cr = crPlane + chromaRow * layout.chromaWidth;
    for (size_t sample = 0; sample < layout.chromaWidth; ++sample) {
      const auto share =
          static_cast<int16_t>(rewrite.lumaBias + rewrite.cbToLuma * (cb[sample] - kMiddle) +
                               rewrite.crToLuma * (cr[sample] - kMiddle));
      shares[2 * sample] = share;
      if (2 * sample + 1 < layout.width) shares[2 * sample + 1] = share;
    }
    for (size_t row = 2 * chromaRow; row < std::min(2 * chromaRow + 2, layout.height); ++row) {
      RewriteLuma(picture.data() + row * layout.width, shares.data(),
                  out.data() + row * layout.width, layout.width, rewrite.lumaGain);
    }
  }
  RewriteChroma(cbPlane, crPlane, out.data() + layout.UOffset(), layout.ChromaSize(),
                rewrite.cbToCb, rewrite.crToCb);
  RewriteChroma(cbPlane, crPlane, out.data() + layout.VOffset(), layout.ChromaSize(),
                rewrite.cbToCr, rewrite.crToCr);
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
