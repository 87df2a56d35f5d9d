/*
 * Turns decoded FFmpeg frames into packed YV12 pictures and tells how their samples are to become
 * RGB. Write chooses by pixel format: 4:2:0 planes are copied, 4:2:2 chroma is halved vertically,
 * and other formats go through libswscale with a scaler kept from picture to picture. All three
 * paths check the planes and the room in out before they write. ColourSpaceOf works from the frame
 * alone and has to agree with the range that those paths leave in the samples.
 */
#include "video/yv12_picture.h"

#include <algorithm>
#include <array>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace corvana {
namespace {

// Copies rows of width bytes from a plane with its own line stride into packed rows.
void CopyPlane(uint8_t* target, const uint8_t* source, int stride, size_t width, size_t rows) {
  for (size_t row = 0; row < rows; ++row) {
    // The signed offset lets a negative stride, which FFmpeg uses for pictures stored bottom up,
    // walk backwards through the source.
    std::copy_n(source + static_cast<ptrdiff_t>(row) * stride, width, target + row * width);
  }
}

bool HasPlanes(const AVFrame& frame, int count) {
  for (int plane = 0; plane < count; ++plane) {
    if (!frame.data[plane]) return false;
  }
  return frame.width > 0 && frame.height > 0;
}

bool Fits(const AVFrame& frame, std::span<uint8_t> out) {
  return Yv12Layout::Of(frame.width, frame.height).Size() <= out.size();
}

bool CopyYUV420ToYV12(const AVFrame& frame, std::span<uint8_t> out) {
  // HasPlanes comes first because it also makes sure that both sides are positive before a layout
  // is computed from them.
  if (!HasPlanes(frame, 3) || !Fits(frame, out)) return false;
  const Yv12Layout layout = Yv12Layout::Of(frame.width, frame.height);
  CopyPlane(out.data(), frame.data[0], frame.linesize[0], layout.width, layout.height);
  // FFmpeg keeps U in plane 1 and V in plane 2, so the planes are matched to the layout's offsets
  // by name, not by index.
  CopyPlane(out.data() + layout.VOffset(), frame.data[2], frame.linesize[2], layout.chromaWidth,
            layout.chromaHeight);
  CopyPlane(out.data() + layout.UOffset(), frame.data[1], frame.linesize[1], layout.chromaWidth,
            layout.chromaHeight);
  return true;
}

// Halves a 4:2:2 chroma plane vertically; an odd last row stands alone.
void HalveRows(uint8_t* target, const uint8_t* source, int stride, const Yv12Layout& layout) {
  for (size_t row = 0; row < layout.chromaHeight; ++row) {
    const uint8_t* upper = source + static_cast<ptrdiff_t>(2 * row) * stride;
    const uint8_t* lower = 2 * row + 1 < layout.height ? upper + stride : upper;
    uint8_t* line = target + row * layout.chromaWidth;
    for (size_t column = 0; column < layout.chromaWidth; ++column) {
      // The sum is an int, so 255 + 255 + 1 does not wrap; halves round up, 10 and 13 giving 12.
      line[column] = static_cast<uint8_t>((upper[column] + lower[column] + 1) / 2);
    }
  }
}

// The JPEG pixel formats are their plain twins at full range; libswscale takes them that way.
AVPixelFormat PlainTwin(AVPixelFormat format, bool& fullRange) {
  constexpr std::array<std::array<AVPixelFormat, 2>, 5> kTwins{{
      {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
      {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
      {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
      {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
      {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
  }};
  for (const auto& [jpeg, plain] : kTwins) {
    if (format == jpeg) {
      // The flag is only ever raised, so a full range that the caller already found survives a
      // format outside the table.
      fullRange = true;
      return plain;
    }
  }
  return format;
}

struct MatrixOf {
  AVColorSpace space;
  ColourMatrix matrix;
};

// The matrices that streams name, by the one of the two that every renderer converts by: SMPTE
// 240M and BT.2020 lie nearest BT.709, FCC nearest BT.601.
constexpr MatrixOf kMatrices[] = {
    {AVCOL_SPC_BT709, ColourMatrix::Bt709},      {AVCOL_SPC_SMPTE240M, ColourMatrix::Bt709},
    {AVCOL_SPC_BT2020_NCL, ColourMatrix::Bt709}, {AVCOL_SPC_BT2020_CL, ColourMatrix::Bt709},
    {AVCOL_SPC_BT470BG, ColourMatrix::Bt601},    {AVCOL_SPC_SMPTE170M, ColourMatrix::Bt601},
    {AVCOL_SPC_FCC, ColourMatrix::Bt601},
};

// Standard definition goes up to 576 lines; a taller picture is high definition.
constexpr int kStandardLines = 576;

}  // namespace

ColourSpace ColourSpaceOf(const AVFrame& frame, bool jpeg) {
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  // RGB has no YUV matrix or range to pass on, so the defaults are returned.
  if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0) return {};
  bool jpegFormat = false;
  PlainTwin(static_cast<AVPixelFormat>(frame.format), jpegFormat);
  ColourSpace colour;
  // A JPEG picture that names no range counts as full; only an explicit studio range on a plain
  // format makes it studio.
  const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || jpegFormat ||
                         (jpeg && frame.color_range != AVCOL_RANGE_MPEG);
  colour.range = fullRange ? ColourRange::Full : ColourRange::Studio;
  // The matrix keeps its default for JPEG: neither the height nor the named colour space is
  // consulted.
  if (jpeg) return colour;
  // The height is only a first guess, which a matrix named in the table overrides: 720 lines give
  // BT.709, but BT.601 if the frame names SMPTE 170M.
  colour.matrix = frame.height > kStandardLines ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
  for (const auto& [space, matrix] : kMatrices) {
    if (frame.colorspace == space) colour.matrix = matrix;
  }
  return colour;
}

bool ConvertYUV422ToYV12(const AVFrame& frame, std::span<uint8_t> out) {
  if (!HasPlanes(frame, 3) || !Fits(frame, out)) return false;
  const Yv12Layout layout = Yv12Layout::Of(frame.width, frame.height);
  // 4:2:2 chroma already has half the width, so only its rows need reducing and the luma is copied
  // as it is.
  CopyPlane(out.data(), frame.data[0], frame.linesize[0], layout.width, layout.height);
  HalveRows(out.data() + layout.VOffset(), frame.data[2], frame.linesize[2], layout);
  HalveRows(out.data() + layout.UOffset(), frame.data[1], frame.linesize[1], layout);
  return true;
}

void CYv12Writer::ScalerFree::operator()(SwsContext* context) const { sws_freeContext(context); }

bool CYv12Writer::Write(const AVFrame& frame, std::span<uint8_t> out) {
  // The JPEG twins have the same plane layout and share the plain paths; their samples stay at
  // full range, as ColourSpaceOf reports.
  switch (frame.format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return CopyYUV420ToYV12(frame, out);
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: return ConvertYUV422ToYV12(frame, out);
    default: return Convert(frame, out);
  }
}

void CYv12Writer::Reset() {
  scaler_.reset();
  key_ = {};
}

bool CYv12Writer::Convert(const AVFrame& frame, std::span<uint8_t> out) {
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  // One plane is enough to ask for here, since packed and grey formats fill only the first.
  if (!descriptor || !HasPlanes(frame, 1) || !Fits(frame, out)) return false;
  bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = PlainTwin(static_cast<AVPixelFormat>(frame.format), fullRange);
  // Without a full-range flag, grey counts as studio range like the YUV formats, not as libswscale
  // takes it. An RGB picture becomes studio-range YUV.
  const bool rgb = (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  // The ranges belong to the key because they are set on the scaler after it is made: a change of
  // range alone must configure it again. Full-range grey stays full, while full-range RGB gets a
  // studio-range target.
  const ScalerKey key{.format = format,
                      .width = frame.width,
                      .height = frame.height,
                      .sourceFullRange = fullRange,
                      .targetFullRange = fullRange && !rgb};
  if (!scaler_ || key != key_) {
    // The key is cleared first and stored only after the colour details are accepted, so a
    // half-configured scaler is not reused for the next picture.
    key_ = {};
    // sws_getCachedContext either returns the context it is given or frees it, so ownership is
    // released to it and the result taken back.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, format,
                                       frame.width, frame.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // Both sides get the same coefficients, so a YUV source keeps its matrix. The last three
    // arguments leave brightness, contrast and saturation neutral.
    if (sws_setColorspaceDetails(scaler_.get(), coefficients, key.sourceFullRange, coefficients,
                                 key.targetFullRange, 0, 1 << 16, 1 << 16) < 0) {
      return false;
    }
    key_ = key;
  }
  const Yv12Layout layout = Yv12Layout::Of(frame.width, frame.height);
  // libswscale writes planar 4:2:0 in the order Y, U, V; handing it the U and V offsets in that
  // order puts each plane where YV12 wants it.
  uint8_t* const planes[] = {out.data(), out.data() + layout.UOffset(),
                             out.data() + layout.VOffset()};
  const int strides[] = {static_cast<int>(layout.width), static_cast<int>(layout.chromaWidth),
                         static_cast<int>(layout.chromaWidth)};
  // The result is the number of lines written, so zero counts as a failure like a negative error
  // code.
  return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) > 0;
}

}  // namespace corvana
