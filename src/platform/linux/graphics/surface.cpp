#include "platform/linux/graphics/surface.h"

#include <cairo.h>
#include <dlfcn.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>
#include <pango/pangocairo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <list>
#include <tuple>
#include <vector>

#include "platform/linux/graphics/plane_scaler.h"
#include "platform/lock.h"

namespace corvana::graphics {
namespace {

constexpr uint32_t kMaxSide = 16384;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

void SetColour(cairo_t* cairo, uint32_t argb, bool opaque) {
  const double alpha = opaque ? 1.0 : ((argb >> 24) & 0xFF) / 255.0;
  cairo_set_source_rgba(cairo, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, alpha);
}

// Pango keeps one font map per thread and is not safe to call from two threads at once; the layer
// shares one map and calls Pango under one lock.
CLock& PangoMutex() {
  static CLock mutex;
  return mutex;
}

// GLib's type system keeps pointers into the libraries that register types, and it stays in the
// process for good; were Pango unloaded with this library, loading the library again would make
// GLib read Pango's old, unmapped names. So Pango, and what it needs, stays once it is used.
void KeepPangoLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&pango_cairo_font_map_new), &info) != 0 &&
      info.dli_fname != nullptr) {
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// The map is made once for the process and kept beside Pango's own types, so that loading this
// library again finds it rather than making another each time.
PangoFontMap* FontMap() REQUIRES(PangoMutex()) {
  static PangoFontMap* const map = [] {
    KeepPangoLoaded();
    const GQuark key = g_quark_from_string("corvana-font-map");  // copied: this text may go
    auto* kept = static_cast<PangoFontMap*>(g_type_get_qdata(PANGO_TYPE_FONT_MAP, key));
    if (kept == nullptr) {
      kept = pango_cairo_font_map_new();
      g_type_set_qdata(PANGO_TYPE_FONT_MAP, key, kept);
    }
    return kept;
  }();
  return map;
}

}  // namespace

std::shared_ptr<Surface> Surface::Make(PixelFormat format, uint32_t width, uint32_t height,
                                       size_t rowAlignment) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const bool planar = format == PixelFormat::Yv12 || format == PixelFormat::Nv12;
  if (planar && (width % 2 != 0 || height % 2 != 0)) return nullptr;
  const size_t alignment = std::max<size_t>(rowAlignment, planar ? 16 : 4);
  const size_t row = planar ? size_t{width} : size_t{width} * 4;
  const size_t pitch = (row + alignment - 1) / alignment * alignment;
  const size_t bytes = planar ? pitch * height + 2 * (pitch / 2) * (height / 2) : pitch * height;
  auto memory = std::shared_ptr<uint8_t[]>(new uint8_t[bytes]());
  uint8_t* start = memory.get();
  return std::make_shared<Surface>(format, width, height, pitch, start, std::move(memory));
}

Surface::Surface(PixelFormat format, uint32_t width, uint32_t height, size_t pitch, uint8_t* bytes,
                 std::shared_ptr<void> owner)
    : format_(format),
      width_(width),
      height_(height),
      pitch_(pitch),
      bytes_(bytes),
      owner_(std::move(owner)) {}

size_t Surface::Size() const {
  if (format_ != PixelFormat::Yv12 && format_ != PixelFormat::Nv12) return pitch_ * height_;
  return pitch_ * height_ + 2 * (pitch_ / 2) * (height_ / 2);
}

bool Surface::Contains(const RECT& rect) const {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         rect.right <= static_cast<LONG>(width_) && rect.bottom <= static_cast<LONG>(height_);
}

struct Painter::Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
};

Painter::Painter(Surface& target) : target_(target), cairo_(std::make_unique<Cairo>()) {
  const cairo_format_t format =
      target.Format() == PixelFormat::Argb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_->surface = cairo_image_surface_create_for_data(
      target.Bytes(), format, static_cast<int>(target.Width()), static_cast<int>(target.Height()),
      static_cast<int>(target.Pitch()));
  cairo_->context = cairo_create(cairo_->surface);
  cairo_set_antialias(cairo_->context, CAIRO_ANTIALIAS_NONE);
}

Painter::~Painter() {
  cairo_surface_flush(cairo_->surface);
  cairo_destroy(cairo_->context);
  cairo_surface_destroy(cairo_->surface);
}

void Painter::Fill(const RECT& rect, uint32_t argb) {
  const LONG left = std::max<LONG>(rect.left, 0);
  const LONG top = std::max<LONG>(rect.top, 0);
  const LONG right = std::min<LONG>(rect.right, static_cast<LONG>(target_.Width()));
  const LONG bottom = std::min<LONG>(rect.bottom, static_cast<LONG>(target_.Height()));
  cairo_surface_flush(cairo_->surface);
  for (LONG y = top; y < bottom; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(target_.Bytes() + static_cast<size_t>(y) * target_.Pitch());
    std::fill(row + left, row + std::max(left, right), argb);
  }
  cairo_surface_mark_dirty(cairo_->surface);
}

bool Painter::Stretch(const Surface& from, const RECT& fromRect, const RECT& toRect,
                      Sampling sampling) {
  if (!from.Contains(fromRect) || !target_.Contains(toRect)) return false;
  cairo_surface_flush(cairo_->surface);
  uint8_t* to = target_.Bytes() + static_cast<size_t>(toRect.top) * target_.Pitch() +
                static_cast<size_t>(toRect.left) * 4;
  const auto toStride = static_cast<int>(target_.Pitch());
  const int width = Width(fromRect);
  const int height = Height(fromRect);
  if (from.Format() == PixelFormat::Yv12) {
    // The planes follow one another: Y, then V, then U, each chroma plane half as wide and high.
    const size_t pitch = from.Pitch();
    const size_t chromaPitch = pitch / 2;
    const uint8_t* luma = from.Bytes();
    const uint8_t* v = luma + pitch * from.Height();
    const uint8_t* u = v + chromaPitch * (from.Height() / 2);
    const size_t lumaOffset =
        static_cast<size_t>(fromRect.top) * pitch + static_cast<size_t>(fromRect.left);
    const size_t chromaOffset = static_cast<size_t>(fromRect.top / 2) * chromaPitch +
                                static_cast<size_t>(fromRect.left / 2);
    // A device stretches a YV12 surface as BT.601 studio range.
    const libyuv::YuvConstants* constants = &libyuv::kYuvI601Constants;
    if (width == Width(toRect) && height == Height(toRect)) {
      libyuv::I420ToARGBMatrix(luma + lumaOffset, static_cast<int>(pitch), u + chromaOffset,
                               static_cast<int>(chromaPitch), v + chromaOffset,
                               static_cast<int>(chromaPitch), to, toStride, constants, width,
                               height);
    } else {
      // Scaled in YUV, where a picture has half the bytes, and converted a pair of rows at a time.
      target_.Work().scaler.ScaleToArgb({{luma + lumaOffset, pitch, width, height},
                                         u + chromaOffset,
                                         v + chromaOffset,
                                         chromaPitch},
                                        {to, target_.Pitch(), Width(toRect), Height(toRect)},
                                        constants);
    }
  } else {
    const uint8_t* source = from.Bytes() + static_cast<size_t>(fromRect.top) * from.Pitch() +
                            static_cast<size_t>(fromRect.left) * 4;
    libyuv::ARGBScale(source, static_cast<int>(from.Pitch()), width, height, to, toStride,
                      Width(toRect), Height(toRect),
                      sampling == Sampling::Smooth ? libyuv::kFilterBilinear : libyuv::kFilterNone);
  }
  cairo_surface_mark_dirty(cairo_->surface);
  return true;
}

void Painter::Lines(std::span<const PointF> points, float width, uint32_t argb) {
  if (points.size() < 2) return;
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  // Cairo's pixel centres lie halfway between whole numbers.
  cairo_translate(cairo, 0.5, 0.5);
  SetColour(cairo, argb, false);
  cairo_set_line_width(cairo, width);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
  cairo_move_to(cairo, points[0].x, points[0].y);
  for (const PointF& point : points.subspan(1)) cairo_line_to(cairo, point.x, point.y);
  cairo_stroke(cairo);
  cairo_restore(cairo);
}

void Painter::Triangles(std::span<const PointF> corners, uint32_t argb) {
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  cairo_translate(cairo, 0.5, 0.5);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  SetColour(cairo, argb, target_.Format() == PixelFormat::Xrgb);
  for (size_t corner = 0; corner + 3 <= corners.size(); corner += 3) {
    cairo_move_to(cairo, corners[corner].x, corners[corner].y);
    cairo_line_to(cairo, corners[corner + 1].x, corners[corner + 1].y);
    cairo_line_to(cairo, corners[corner + 2].x, corners[corner + 2].y);
    cairo_close_path(cairo);
  }
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cairo);
  cairo_restore(cairo);
}

namespace {

void AddFigures(cairo_t* cairo, const Shape& shape) {
  for (const Figure& figure : shape.figures) {
    if (figure.points.empty()) continue;
    cairo_move_to(cairo, figure.points[0].x, figure.points[0].y);
    for (size_t index = 1; index < figure.points.size(); ++index) {
      cairo_line_to(cairo, figure.points[index].x, figure.points[index].y);
    }
    if (figure.closed) cairo_close_path(cairo);
  }
  if (!shape.exclude) {
    for (const auto& part : shape.parts) AddFigures(cairo, *part);
  }
}

// Paints the shape's coverage with the current source.
void FillCoverage(cairo_t* cairo, const Shape& shape) {
  if (!shape.exclude) {
    cairo_new_path(cairo);
    AddFigures(cairo, shape);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cairo);
    return;
  }
  if (shape.parts.size() != 2) return;
  cairo_push_group(cairo);
  FillCoverage(cairo, *shape.parts[0]);
  cairo_set_operator(cairo, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(cairo, 0, 0, 0, 1);
  FillCoverage(cairo, *shape.parts[1]);
  cairo_pop_group_to_source(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  cairo_paint(cairo);
}

}  // namespace

void Painter::FillShape(const Shape& shape, uint32_t argb) {
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  cairo_set_antialias(cairo, CAIRO_ANTIALIAS_GRAY);
  SetColour(cairo, argb, false);
  FillCoverage(cairo, shape);
  cairo_restore(cairo);
}

void Painter::StrokeShape(const Shape& shape, float width, uint32_t argb) {
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  cairo_set_antialias(cairo, CAIRO_ANTIALIAS_GRAY);
  SetColour(cairo, argb, false);
  cairo_set_line_width(cairo, width);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
  cairo_new_path(cairo);
  AddFigures(cairo, shape);
  cairo_stroke(cairo);
  cairo_restore(cairo);
}

bool Painter::Blend(const Surface& from, const RECT& fromRect, const RECT& toRect, float opacity,
                    const RECT* within) {
  if (!from.Contains(fromRect) || Width(toRect) < 1 || Height(toRect) < 1 ||
      (from.Format() != PixelFormat::Argb && from.Format() != PixelFormat::Xrgb)) {
    return false;
  }
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      from.Bytes(), from.Format() == PixelFormat::Argb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
      static_cast<int>(from.Width()), static_cast<int>(from.Height()),
      static_cast<int>(from.Pitch()));
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  cairo_rectangle(cairo, toRect.left, toRect.top, Width(toRect), Height(toRect));
  cairo_clip(cairo);
  if (within) {
    cairo_rectangle(cairo, within->left, within->top, Width(*within), Height(*within));
    cairo_clip(cairo);
  }
  cairo_translate(cairo, toRect.left, toRect.top);
  cairo_scale(cairo, static_cast<double>(Width(toRect)) / Width(fromRect),
              static_cast<double>(Height(toRect)) / Height(fromRect));
  cairo_set_source_surface(cairo, image, -fromRect.left, -fromRect.top);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cairo, opacity);
  cairo_restore(cairo);
  cairo_surface_destroy(image);
  return true;
}

namespace {

// At studio range BT.709 puts blue at luma plus 2 (1 - 0.0722) 255 / 224 = 2.112 times U, but
// libyuv's constants for it weigh U by 2.0, so that saturated blues and yellows would come out up
// to a dozen levels off, where FFmpeg's conversion of the same samples is right. Where the weight
// that the library applies, measured once, falls short by more than a few levels, U's distance
// from 128 is stretched by the difference before the conversion.
class Conversion {
 public:
  explicit Conversion(YuvColours colours);

  const libyuv::YuvConstants* Constants() const { return constants_; }
  bool Stretches() const { return stretch_ != 0; }
  // Writes the rows of a plane, `width` bytes each, with U stretched: every byte of a U plane, or
  // the first byte of each pair of interleaved chroma. The two may be one.
  void StretchU(const PlaneView& from, const PlaneTarget& to, bool interleaved) const;

 private:
  const libyuv::YuvConstants* constants_;
  // What U's distance from 128 gains, in 256ths of it; 0 when nothing is stretched.
  int stretch_ = 0;
};

#ifdef __SSE2__
// Sixteen bytes at a time: U, widened to 16 bits, gains its share and is held to 0 to 255; V, the
// high byte of an interleaved pair, stays.
void StretchRow(const uint8_t* from, uint8_t* to, int width, int stretch, bool interleaved,
                int& done) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i middle = _mm_set1_epi16(128);
  const __m128i gain = _mm_set1_epi16(static_cast<int16_t>(stretch));
  const __m128i top = _mm_set1_epi16(255);
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  const auto stretched = [&](__m128i u) {
    const __m128i share =
        _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(u, middle), gain), middle), 8);
    return _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(u, share), zero), top);
  };
  for (; done + 16 <= width; done += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    const __m128i out = interleaved ? _mm_or_si128(_mm_andnot_si128(lowBytes, bytes),
                                                   stretched(_mm_and_si128(bytes, lowBytes)))
                                    : _mm_packus_epi16(stretched(_mm_unpacklo_epi8(bytes, zero)),
                                                       stretched(_mm_unpackhi_epi8(bytes, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), out);
  }
}
#else
void StretchRow(const uint8_t* /*from*/, uint8_t* /*to*/, int /*width*/, int /*stretch*/,
                bool /*interleaved*/, int& /*done*/) {}
#endif

Conversion::Conversion(YuvColours colours) {
  const bool full = colours.range == YuvRange::Full;
  const bool bt709 = colours.matrix == YuvMatrix::Bt709;
  constants_ = bt709 ? (full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants)
                     : (full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants);
  // Blue is luma plus 2 (1 - Kb) times U, U widened from 224 levels to 255 at studio range.
  const double blueWeight = 2 * (1 - (bt709 ? 0.0722 : 0.114)) * (full ? 1.0 : 255.0 / 224.0);
  // Black with U this far above its middle shows U's weight that many times as its blue.
  constexpr int kReach = 100;
  constexpr int kFarthest = 112;  // U's farthest reach at studio range
  constexpr double kFewLevels = 3;
  std::array<uint8_t, 4> luma{};
  luma.fill(full ? 0 : 16);
  const uint8_t u = 128 + kReach;
  const uint8_t v = 128;
  std::array<uint8_t, 16> argb{};
  libyuv::I420ToARGBMatrix(luma.data(), 2, &u, 1, &v, 1, argb.data(), 8, constants_, 2, 2);
  const double applied = argb[0] / static_cast<double>(kReach);
  // At most twice U's distance, so that the sums stay within 16 bits.
  if (applied > 0 && (blueWeight - applied) * kFarthest > kFewLevels) {
    stretch_ = std::clamp(static_cast<int>(std::lround((blueWeight / applied - 1) * 256)), 0, 255);
  }
}

void Conversion::StretchU(const PlaneView& from, const PlaneTarget& to, bool interleaved) const {
  for (int row = 0; row < from.height; ++row) {
    const uint8_t* source = from.bytes + static_cast<size_t>(row) * from.stride;
    uint8_t* target = to.bytes + static_cast<size_t>(row) * to.stride;
    int done = 0;
    StretchRow(source, target, from.width, stretch_, interleaved, done);
    for (int at = done; at < from.width; ++at) {
      const int value = source[at];
      const bool isU = !interleaved || at % 2 == 0;
      const int share = isU ? ((value - 128) * stretch_ + 128) >> 8 : 0;
      target[at] = static_cast<uint8_t>(std::clamp(value + share, 0, 255));
    }
  }
}

const Conversion& ConversionOf(YuvColours colours) {
  static const std::array<Conversion, 4> conversions{
      Conversion({YuvMatrix::Bt601, YuvRange::Studio}),
      Conversion({YuvMatrix::Bt601, YuvRange::Full}),
      Conversion({YuvMatrix::Bt709, YuvRange::Studio}),
      Conversion({YuvMatrix::Bt709, YuvRange::Full})};
  const size_t index =
      (colours.matrix == YuvMatrix::Bt709 ? 2 : 0) + (colours.range == YuvRange::Full ? 1 : 0);
  return conversions[index];
}

// The part of an NV12 surface that is converted: its luma and its interleaved chroma, both rows
// `pitch` apart.
struct Nv12Part {
  const uint8_t* luma;
  const uint8_t* chroma;
  size_t pitch;
  int width;
  int height;
};

struct ArgbTarget {
  uint8_t* bytes;
  int stride;
  int width;
  int height;
};

void ConvertWhole(const Nv12Part& part, const ArgbTarget& out, const Conversion& conversion,
                  Surface::Workspace& work) {
  const uint8_t* chroma = part.chroma;
  auto chromaStride = static_cast<int>(part.pitch);
  if (conversion.Stretches()) {
    const int pairBytes = 2 * ((part.width + 1) / 2);
    const int rows = (part.height + 1) / 2;
    work.planes.resize(static_cast<size_t>(pairBytes) * rows);
    conversion.StretchU({part.chroma, part.pitch, pairBytes, rows},
                        {work.planes.data(), static_cast<size_t>(pairBytes), pairBytes, rows},
                        true);
    chroma = work.planes.data();
    chromaStride = pairBytes;
  }
  libyuv::NV12ToARGBMatrix(part.luma, static_cast<int>(part.pitch), chroma, chromaStride, out.bytes,
                           out.stride, conversion.Constants(), out.width, out.height);
}

// Scaled in YUV, where a picture has three eighths of its ARGB bytes, and converted at the size it
// is shown, a pair of rows at a time; U is stretched on each scaled row.
void ScaleAndConvert(const Nv12Part& part, const ArgbTarget& out, const Conversion& conversion,
                     Surface::Workspace& work) {
  const auto stretch = [&conversion](uint8_t* u, int width) {
    const PlaneView row{u, static_cast<size_t>(width), width, 1};
    conversion.StretchU(row, {u, row.stride, width, 1}, false);
  };
  work.scaler.ScaleToArgb(
      {{part.luma, part.pitch, part.width, part.height}, part.chroma, nullptr, part.pitch},
      {out.bytes, static_cast<size_t>(out.stride), out.width, out.height}, conversion.Constants(),
      conversion.Stretches() ? YuvScaler::AdjustRow(stretch) : YuvScaler::AdjustRow());
}

}  // namespace

bool Painter::Convert(const Surface& from, const RECT& fromRect, const RECT& toRect, int rotation,
                      YuvColours colours) {
  if (from.Format() != PixelFormat::Nv12 || !from.Contains(fromRect) || !target_.Contains(toRect)) {
    return false;
  }
  // Chroma covers two by two, so the part starts on an even pixel.
  const int left = fromRect.left & ~1;
  const int top = fromRect.top & ~1;
  const size_t pitch = from.Pitch();
  const Nv12Part part{from.Bytes() + static_cast<size_t>(top) * pitch + static_cast<size_t>(left),
                      from.Bytes() + pitch * from.Height() + static_cast<size_t>(top / 2) * pitch +
                          static_cast<size_t>(left),
                      pitch, fromRect.right - left, fromRect.bottom - top};
  cairo_surface_flush(cairo_->surface);
  uint8_t* to = target_.Bytes() + static_cast<size_t>(toRect.top) * target_.Pitch() +
                static_cast<size_t>(toRect.left) * 4;
  const auto toStride = static_cast<int>(target_.Pitch());
  const bool turned = rotation == 90 || rotation == 270;
  // The size of the part before it is turned.
  const int outWidth = turned ? Height(toRect) : Width(toRect);
  const int outHeight = turned ? Width(toRect) : Height(toRect);
  // A turned picture is converted on the side and turned into the target.
  const bool turns = turned || rotation == 180;
  std::vector<uint8_t>& converted = target_.Work().converted;
  if (turns) converted.resize(static_cast<size_t>(outWidth) * outHeight * 4);
  const ArgbTarget out{turns ? converted.data() : to, turns ? outWidth * 4 : toStride, outWidth,
                       outHeight};
  const Conversion& conversion = ConversionOf(colours);
  if (part.width == outWidth && part.height == outHeight) {
    ConvertWhole(part, out, conversion, target_.Work());
  } else {
    ScaleAndConvert(part, out, conversion, target_.Work());
  }
  if (turns) {
    libyuv::ARGBRotate(converted.data(), outWidth * 4, to, toStride, outWidth, outHeight,
                       static_cast<libyuv::RotationMode>(rotation));
  }
  cairo_surface_mark_dirty(cairo_->surface);
  return true;
}

struct TextFont::Pango {
  struct Entry {
    std::string text;
    uint32_t format;
    int width;
    PangoLayout* layout;
  };
  static constexpr size_t kLayoutsKept = 64;

  PangoContext* context GUARDED_BY(PangoMutex()) = nullptr;
  PangoFontDescription* description GUARDED_BY(PangoMutex()) = nullptr;
  // The one drawn last first.
  std::list<Entry> layouts GUARDED_BY(PangoMutex());

  // The layout of the text, from the kept ones when it was drawn before.
  PangoLayout* Layout(std::string_view text, uint32_t format, int width) REQUIRES(PangoMutex()) {
    for (auto entry = layouts.begin(); entry != layouts.end(); ++entry) {
      if (entry->text == text && entry->format == format && entry->width == width) {
        layouts.splice(layouts.begin(), layouts, entry);
        return entry->layout;
      }
    }
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_single_paragraph_mode(layout, (format & DT_SINGLELINE) != 0);
    if ((format & DT_WORDBREAK) != 0) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, (format & DT_CENTER) != 0  ? PANGO_ALIGN_CENTER
                                       : (format & DT_RIGHT) != 0 ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT);
    layouts.push_front({std::string(text), format, width, layout});
    if (layouts.size() > kLayoutsKept) {
      g_object_unref(layouts.back().layout);
      layouts.pop_back();
    }
    return layout;
  }
};

TextFont::TextFont(const TextStyle& style) : pango_(std::make_unique<Pango>()) {
  const Guard guard(PangoMutex());
  pango_->context = pango_font_map_create_context(FontMap());
  pango_->description = pango_font_description_new();
  pango_font_description_set_family(pango_->description, style.face.c_str());
  pango_font_description_set_weight(pango_->description, static_cast<PangoWeight>(style.weight));
  if (style.expanded)
    pango_font_description_set_stretch(pango_->description, PANGO_STRETCH_EXPANDED);
  if (style.emSize > 0) {
    pango_font_description_set_absolute_size(pango_->description, style.emSize * PANGO_SCALE);
    return;
  }
  const int height = std::max(1, std::abs(style.height));
  pango_font_description_set_absolute_size(pango_->description, height * PANGO_SCALE);
  if (style.height > 0) {
    // A positive height is the whole cell, ascent and descent, as GDI takes it.
    PangoFontMetrics* metrics =
        pango_context_get_metrics(pango_->context, pango_->description, nullptr);
    const int cell =
        pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    if (cell > 0) {
      pango_font_description_set_absolute_size(
          pango_->description,
          static_cast<double>(height) * height * PANGO_SCALE * PANGO_SCALE / cell);
    }
  }
}

TextFont::~TextFont() {
  const Guard guard(PangoMutex());
  for (const auto& entry : pango_->layouts) g_object_unref(entry.layout);
  pango_font_description_free(pango_->description);
  g_object_unref(pango_->context);
}

int Painter::Text(TextFont& font, std::string_view text, const TextPlacement& placement,
                  uint32_t argb) {
  const Guard guard(PangoMutex());
  const RECT& rect = placement.rect;
  const uint32_t format = placement.format;
  PangoLayout* layout = font.pango_->Layout(text, format, Width(rect));
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  double x = rect.left;
  if ((format & DT_WORDBREAK) == 0) {
    // Centred texts start on a whole pixel, as GDI places them.
    if ((format & DT_CENTER) != 0) x += std::floor((Width(rect) - textWidth) / 2.0);
    if ((format & DT_RIGHT) != 0) x += Width(rect) - textWidth;
  }
  double y = rect.top;
  if ((format & DT_VCENTER) != 0) y += std::floor((Height(rect) - textHeight) / 2.0);
  if ((format & DT_BOTTOM) != 0) y += Height(rect) - textHeight;
  cairo_t* cairo = cairo_->context;
  cairo_save(cairo);
  cairo_set_antialias(cairo, CAIRO_ANTIALIAS_GRAY);
  if ((format & DT_NOCLIP) == 0) {
    cairo_rectangle(cairo, rect.left, rect.top, Width(rect), Height(rect));
    cairo_clip(cairo);
  }
  SetColour(cairo, argb, false);
  cairo_move_to(cairo, x, y);
  pango_cairo_show_layout(cairo, layout);
  cairo_restore(cairo);
  return textHeight;
}

}  // namespace corvana::graphics
