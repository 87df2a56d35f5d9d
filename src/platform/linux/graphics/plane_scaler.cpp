/*
 * Resizes 8-bit planes bilinearly, one output row at a time, and turns 4:2:0 pictures into ARGB.
 * The two source rows around an output row are blended into a scratch buffer, which a column
 * filter then resamples through a table of byte offsets and weights. One sampling rule places both
 * rows and columns. Table and buffers are kept between calls, so the table must match the current
 * widths before a row is filtered. Pictures use one plane scaler for luma and another for chroma,
 * then convert the finished rows.
 */
#include "platform/linux/graphics/plane_scaler.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define CORVANA_SCALER_SSSE3 1
#endif

namespace corvana::graphics {
namespace {

// The length of one vector load, and so the spare room that follows each row to be filtered: a
// group may start at the row's last pixel and still load 16 bytes.
constexpr int kRunBytes = 16;
constexpr int kMaxGroup = 8;
constexpr int kColumnShift = 6;  // column weights in 64ths, which a signed byte holds
constexpr uint32_t kOne = 1U << 16;

// Where output pixel `index` samples the source, with pixel centres matched, in 16.16 fixed point;
// the first and last pixels hold the edges.
struct Sample {
  int index;
  uint32_t fraction;  // of 1 << 16, toward the next pixel
};
// From 4 pixels to 8 the step is 32768: index 1 lands at 32768 + 16384 - 32768 = 16384, a quarter
// of the way from pixel 0 to pixel 1, while index 0 would be negative and is held at 0. `to` must
// not be zero.
Sample SampleOf(int index, int from, int to) {
  const auto step = static_cast<int64_t>((static_cast<uint64_t>(from) << 16) / to);
  const int64_t position = std::max<int64_t>(0, index * step + step / 2 - kOne / 2);
  const auto whole = static_cast<int>(position >> 16);
  // A nonzero fraction therefore means that pixel index + 1 exists, which BlendRows relies on to
  // step to the lower row.
  if (whole >= from - 1) return {from - 1, 0};
  return {whole, static_cast<uint32_t>(position & (kOne - 1))};
}

void FilterColumnsPlain(const uint8_t* row, uint8_t* out, const PlaneScaler::Group* groups,
                        size_t groupCount, int groupSize, int width) {
  for (size_t group = 0; group < groupCount; ++group) {
    const PlaneScaler::Group& g = groups[group];
    const uint8_t* run = row + g.start;
    const auto count =
        static_cast<size_t>(std::min(groupSize, width - static_cast<int>(group) * groupSize));
    for (size_t pixel = 0; pixel < count; ++pixel) {
      const int sum = run[g.taps[2 * pixel]] * g.weights[2 * pixel] +
                      run[g.taps[2 * pixel + 1]] * g.weights[2 * pixel + 1];
      // The two weights add up to 64, so bytes 100 and 200 weighed 48 and 16 give 8000, and (8000
      // + 32) >> 6 = 125.
      out[pixel] = static_cast<uint8_t>((sum + (1 << (kColumnShift - 1))) >> kColumnShift);
    }
    out += count;
  }
}

#ifdef CORVANA_SCALER_SSSE3
// One shuffle gathers each output pixel's two source pixels, one multiply-add weighs them.
__attribute__((target("ssse3"))) void FilterColumnsSsse3(const uint8_t* row, uint8_t* out,
                                                         const PlaneScaler::Group* groups,
                                                         size_t groupCount, int groupSize,
                                                         int width) {
  const __m128i half = _mm_set1_epi16(1 << (kColumnShift - 1));
  for (size_t group = 0; group < groupCount; ++group) {
    const PlaneScaler::Group& g = groups[group];
    const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.start));
    const __m128i pairs =
        _mm_shuffle_epi8(run, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.taps.data())));
    // The pixels must come first, as that operand is read as unsigned and the weights' as signed.
    // A sum is at most 255 * 64 = 16320, so adding the half still fits in 16 bits.
    const __m128i sums = _mm_maddubs_epi16(
        pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.weights.data())));
    const __m128i rounded = _mm_srli_epi16(_mm_add_epi16(sums, half), kColumnShift);
    const __m128i pixels = _mm_packus_epi16(rounded, rounded);
    const int count = std::min(groupSize, width - static_cast<int>(group) * groupSize);
    if (count == kMaxGroup) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pixels);
    } else {
      // A short group copies just its own pixels, since storing eight could write past the end of
      // the caller's row.
      alignas(16) uint8_t bytes[kRunBytes];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pixels);
      std::memcpy(out, bytes, static_cast<size_t>(count));
    }
    out += count;
  }
}
#endif

using FilterColumns = void (*)(const uint8_t*, uint8_t*, const PlaneScaler::Group*, size_t, int,
                               int);
FilterColumns ColumnFilter() {
#ifdef CORVANA_SCALER_SSSE3
  static const FilterColumns chosen =
      __builtin_cpu_supports("ssse3") ? &FilterColumnsSsse3 : &FilterColumnsPlain;
  return chosen;
#else
  return &FilterColumnsPlain;
#endif
}

}  // namespace

void PlaneScaler::MakeColumns(int fromWidth, int toWidth) {
  if (fromWidth == fromWidth_ && toWidth == toWidth_) return;
  fromWidth_ = fromWidth;
  toWidth_ = toWidth;
  // The widest group whose pixels all read within one run.
  for (groupSize_ = kMaxGroup;; groupSize_ /= 2) {
    groups_.assign(static_cast<size_t>((toWidth + groupSize_ - 1) / groupSize_), Group{});
    bool fits = true;
    for (size_t group = 0; group < groups_.size() && fits; ++group) {
      Group& g = groups_[group];
      const int first = static_cast<int>(group) * groupSize_;
      g.start = static_cast<uint32_t>(SampleOf(first, fromWidth, toWidth).index);
      const auto count = static_cast<size_t>(std::min(groupSize_, toWidth - first));
      for (size_t pixel = 0; pixel < count; ++pixel) {
        const Sample sample = SampleOf(first + static_cast<int>(pixel), fromWidth, toWidth);
        const int offset = sample.index - static_cast<int>(g.start);
        // From 1920 to 640 the offsets grow by 3 a pixel, so a group of eight would reach 21 and
        // fail, while a group of four reaches 9 and fits. A group of one has offset 0 and always
        // fits, which ends the halving.
        if (offset + 1 >= kRunBytes) {
          fits = false;
          break;
        }
        // Rounded to 64ths; a weight of 64 takes the next pixel whole.
        const auto next = static_cast<int>((sample.fraction + (1U << 9)) >> 10);
        g.taps[2 * pixel] = static_cast<uint8_t>(offset);
        // At the source's last pixel this tap points one past the row; its weight there is 0, and
        // the spare room keeps the read inside the buffer.
        g.taps[2 * pixel + 1] = static_cast<uint8_t>(offset + 1);
        g.weights[2 * pixel] = static_cast<int8_t>((1 << kColumnShift) - next);
        g.weights[2 * pixel + 1] = static_cast<int8_t>(next);
      }
    }
    if (fits || groupSize_ == 1) break;
  }
}

void PlaneScaler::BlendRows(const PlaneView& from, int line, int height, int bytes) {
  const Sample sample = SampleOf(line, from.height, height);
  const uint8_t* upper = from.bytes + static_cast<size_t>(sample.index) * from.stride;
  // With no fraction the upper row stands in for both, so sampling the plane's last row does not
  // read beyond it.
  const uint8_t* lower = sample.fraction != 0 ? upper + from.stride : upper;
  if (row_.size() < static_cast<size_t>(bytes) + kRunBytes) {
    row_.assign(static_cast<size_t>(bytes) + kRunBytes, 0);
  }
  libyuv::InterpolatePlane(upper, static_cast<int>(from.stride), lower,
                           static_cast<int>(from.stride), row_.data(), bytes, bytes, 1,
                           static_cast<int>(sample.fraction >> 8));
}

void PlaneScaler::FilterRow(const uint8_t* row, uint8_t* out, int width) const {
  ColumnFilter()(row, out, groups_.data(), groups_.size(), groupSize_, width);
}

void PlaneScaler::ScaleRow(const PlaneView& from, int line, int width, int height, uint8_t* out) {
  MakeColumns(from.width, width);
  BlendRows(from, line, height, from.width);
  FilterRow(row_.data(), out, width);
}

void PlaneScaler::ScalePairRow(const PlaneView& from, int line, int width, int height, uint8_t* u,
                               uint8_t* v) {
  MakeColumns(from.width, width);
  // Rows blend byte by byte, so the pairs blend as they lie and part afterwards.
  BlendRows(from, line, height, 2 * from.width);
  // V starts at `room`, which leaves U its 16 spare bytes in between and V the same after it.
  const size_t room = static_cast<size_t>(from.width) + kRunBytes;
  if (parted_.size() < 2 * room) parted_.assign(2 * room, 0);
  libyuv::SplitUVPlane(row_.data(), 0, parted_.data(), 0, parted_.data() + room, 0, from.width, 1);
  FilterRow(parted_.data(), u, width);
  FilterRow(parted_.data() + room, v, width);
}

void PlaneScaler::Scale(const PlaneView& from, const PlaneTarget& to) {
  // A target of no width would divide by zero in SampleOf, and an empty source would be sampled at
  // index -1; ScaleRow checks neither.
  if (from.width < 1 || from.height < 1 || to.width < 1 || to.height < 1) return;
  for (int line = 0; line < to.height; ++line) {
    ScaleRow(from, line, to.width, to.height, to.bytes + static_cast<size_t>(line) * to.stride);
  }
}

void YuvScaler::ScaleToArgb(const YuvView& from, const PlaneTarget& to,
                            const libyuv::YuvConstants* constants, const AdjustRow& adjustU) {
  const PlaneView& luma = from.luma;
  if (luma.width < 1 || luma.height < 1 || to.width < 1 || to.height < 1) return;
  const PlaneView chroma{from.u, from.chromaStride, (luma.width + 1) / 2, (luma.height + 1) / 2};
  const int chromaWidth = (to.width + 1) / 2;
  const int chromaHeight = (to.height + 1) / 2;
  const auto lumaBytes = static_cast<size_t>(to.width);
  const auto chromaBytes = static_cast<size_t>(chromaWidth);
  // Sized before the pointers are taken, since growth can move the buffer. A target 5 wide needs 2
  // * 5 + 2 * 3 = 16 bytes.
  rows_.resize(2 * lumaBytes + 2 * chromaBytes);
  uint8_t* lumaRows = rows_.data();
  uint8_t* u = lumaRows + 2 * lumaBytes;
  uint8_t* v = u + chromaBytes;
  // Two rows of luma share a row of chroma.
  for (int line = 0; line < to.height; line += 2) {
    const int count = std::min(2, to.height - line);
    for (int row = 0; row < count; ++row) {
      luma_.ScaleRow(luma, line + row, to.width, to.height, lumaRows + row * lumaBytes);
    }
    if (from.v == nullptr) {
      chroma_.ScalePairRow(chroma, line / 2, chromaWidth, chromaHeight, u, v);
    } else {
      chroma_.ScaleRow(chroma, line / 2, chromaWidth, chromaHeight, u);
      chroma_.ScaleRow({from.v, from.chromaStride, chroma.width, chroma.height}, line / 2,
                       chromaWidth, chromaHeight, v);
    }
    if (adjustU) adjustU(u, chromaWidth);
    // The chroma strides are 0 because each pass holds a single row of U and of V for both luma
    // rows.
    libyuv::I420ToARGBMatrix(lumaRows, static_cast<int>(lumaBytes), u, 0, v, 0,
                             to.bytes + static_cast<size_t>(line) * to.stride,
                             static_cast<int>(to.stride), constants, to.width, count);
  }
}

}  // namespace corvana::graphics
