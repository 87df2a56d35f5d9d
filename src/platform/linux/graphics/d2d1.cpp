// The graphics layer's Direct2D and DirectWrite: render targets over Direct3D 11 textures, solid
// brushes, bitmaps, path geometries with their groups and combinations, and text formats and
// layouts over Pango. Brushes and bitmaps belong to the target that made them, as the system's do.
// A target holds what it is asked to draw until EndDraw, as the system batches it, so that Direct3D
// drawing in between lands first; a draw out of turn, or with what another target made, counts as a
// refusal and fails EndDraw.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/linux/graphics/d2d1.h"
#include "platform/linux/graphics/device11.h"
#include "platform/linux/graphics/faults.h"
#include "platform/pixel_ink.h"

namespace corvana::graphics {
namespace {

// At 96 DPI one Direct2D unit is one pixel, which is why coordinates are rounded here but not
// scaled.
constexpr FLOAT kDpi = 96.0F;
constexpr int kEllipseCorners = 96;
constexpr int kCornerSteps = 12;

// Each render target takes a number from here, and its brushes and bitmaps carry it. A number is
// not used again as an address might be, so what a released target made does not pass for a newer
// target's.
std::atomic<uint64_t> nextTargetId = 1;

uint32_t ArgbOf(const D2D1_COLOR_F& colour) {
  const auto channel = [](float value) {
    // The clamp keeps a channel within its eight bits: 1.2 would give 306 and spill into the
    // channel above. A value of 0.5 gives 127.5, rounded to 128.
    return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0F, 1.0F) * 255));
  };
  return channel(colour.a) << 24 | channel(colour.r) << 16 | channel(colour.g) << 8 |
         channel(colour.b);
}

RECT Pixels(const D2D1_RECT_F& rect) {
  // Each edge goes to the nearest pixel, halves away from zero: 10.4 becomes 10, 10.5 becomes 11
  // and -0.5 becomes -1. Edges are rounded one by one, so rectangles that share an edge still
  // meet.
  return {static_cast<LONG>(std::lround(rect.left)), static_cast<LONG>(std::lround(rect.top)),
          static_cast<LONG>(std::lround(rect.right)), static_cast<LONG>(std::lround(rect.bottom))};
}

std::string Narrow(const WCHAR* text, size_t length) {
  if (!text) return {};
  // Text that does not convert, such as a lone surrogate, becomes empty, and ShowText then draws
  // nothing for it.
  return platform::FromWide({text, length}, platform::CodePage::Utf8).value_or(std::string());
}

size_t WideLength(const WCHAR* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

Figure RectangleFigure(const D2D1_RECT_F& rect) {
  return {{{rect.left, rect.top},
           {rect.right, rect.top},
           {rect.right, rect.bottom},
           {rect.left, rect.bottom}},
          true};
}

Figure EllipseFigure(const D2D1_ELLIPSE& ellipse) {
  Figure figure;
  for (int corner = 0; corner < kEllipseCorners; ++corner) {
    // Corners stand 360 / 96 = 3.75 degrees apart, starting at the right. The first point is not
    // repeated at the end.
    const double angle = 2 * M_PI * corner / kEllipseCorners;
    figure.points.push_back(
        {ellipse.point.x + ellipse.radiusX * static_cast<float>(std::cos(angle)),
         ellipse.point.y + ellipse.radiusY * static_cast<float>(std::sin(angle))});
  }
  return figure;
}

Figure RoundedFigure(const D2D1_ROUNDED_RECT& rounded) {
  const D2D1_RECT_F& r = rounded.rect;
  // A radius stops at half the side, or opposite corners would overlap: a 100 by 20 rectangle with
  // radii of 15 gets rx 15 and ry 10.
  const float rx = std::min(rounded.radiusX, (r.right - r.left) / 2);
  const float ry = std::min(rounded.radiusY, (r.bottom - r.top) / 2);
  // Corner centres clockwise from the top right, each with the quarter it turns through.
  const std::array<std::array<float, 3>, 4> corners = {{{r.right - rx, r.top + ry, -90},
                                                        {r.right - rx, r.bottom - ry, 0},
                                                        {r.left + rx, r.bottom - ry, 90},
                                                        {r.left + rx, r.top + ry, 180}}};
  Figure figure;
  for (const auto& corner : corners) {
    // Both ends of the quarter are included, 13 points at 7.5 degree steps, so that the straight
    // sides arise from joining one corner's last point to the next corner's first. With y growing
    // downwards, -90 degrees points up and the angles run clockwise.
    for (int step = 0; step <= kCornerSteps; ++step) {
      const double angle = (corner[2] + 90.0 * step / kCornerSteps) * M_PI / 180;
      figure.points.push_back({corner[0] + rx * static_cast<float>(std::cos(angle)),
                               corner[1] + ry * static_cast<float>(std::sin(angle))});
    }
  }
  return figure;
}

std::shared_ptr<const Shape> ShapeOf(std::vector<Figure> figures) {
  auto shape = std::make_shared<Shape>();
  shape->figures = std::move(figures);
  return shape;
}

// What every geometry of the layer can say: the shape it stands for, once it is complete.
class Outline {
 public:
  // Null until the shape is complete; callers must check before they use it.
  virtual std::shared_ptr<const Shape> ShapeNow() const = 0;

 protected:
  // Protected and not virtual: geometries are deleted through their reference count, not through
  // this base.
  ~Outline() = default;
};

class PathGeometry;

// Takes the figures of one path geometry and hands them over on Close. The calls between return
// nothing, so one made out of turn is only remembered, and Close reports it.
class Sink final : public Counted<ID2D1GeometrySink> {
 public:
  explicit Sink(PathGeometry* geometry);
  void SetFillMode(D2D1_FILL_MODE /*mode*/) override {}
  void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN /*begin*/) override {
    if (open_ || closed_) return Fault();
    // The figure is marked closed until EndFigure says which it is.
    figures_.push_back({{{start.x, start.y}}, true});
    open_ = true;
  }
  void AddLine(D2D1_POINT_2F point) override {
    if (!open_) return Fault();
    figures_.back().points.push_back({point.x, point.y});
  }
  void EndFigure(D2D1_FIGURE_END end) override {
    if (!open_) return Fault();
    figures_.back().closed = end == D2D1_FIGURE_END_CLOSED;
    open_ = false;
  }
  HRESULT Close() override;
  // A combination written into the sink in place of figures.
  void Receive(std::shared_ptr<const Shape> shape) { received_ = std::move(shape); }
  // A combination may go in only between figures and before Close.
  bool Writable() const { return !closed_ && !open_; }

 private:
  void Fault() { faulted_ = true; }
  Ref<PathGeometry> geometry_;
  std::vector<Figure> figures_;
  std::shared_ptr<const Shape> received_;
  bool open_ = false;
  bool closed_ = false;
  bool faulted_ = false;
};

class PathGeometry final : public Counted<ID2D1PathGeometry>, public Outline {
 public:
  HRESULT Open(ID2D1GeometrySink** sink) override {
    // The flag is set for good, so even a sink that was dropped or failed to close uses up the
    // geometry's one opening.
    if (!sink) return E_INVALIDARG;
    *sink = nullptr;
    // A path geometry is written once.
    if (opened_) return D2DERR_WRONG_STATE;
    opened_ = true;
    *sink = new Sink(this);
    return S_OK;
  }
  HRESULT CombineWithGeometry(ID2D1Geometry* input, D2D1_COMBINE_MODE mode,
                              const D2D1_MATRIX_3X2_F* transform, FLOAT /*tolerance*/,
                              ID2D1SimplifiedGeometrySink* sink) override {
    // A cross-cast from the interface to the layer's own base; it gives null for a null pointer or
    // an object that is not one of the layer's geometries.
    auto* other = dynamic_cast<Outline*>(input);
    auto* into = dynamic_cast<Sink*>(sink);
    // Excluding an untransformed geometry is the one combination taken; other modes and every
    // transform are refused.
    if (!other || !into || transform || mode != D2D1_COMBINE_MODE_EXCLUDE) return E_INVALIDARG;
    auto self = ShapeNow();
    auto cut = other->ShapeNow();
    // Both operands must have been closed already, since the result refers to their shapes as they
    // are now.
    if (!self || !cut || !into->Writable()) return D2DERR_WRONG_STATE;
    auto combined = std::make_shared<Shape>();
    combined->exclude = true;
    // No outline is computed here: the result is a tree whose first part is this geometry and
    // whose second is what is cut from it. The parts are shared, which works because shapes are
    // const once made.
    combined->parts = {std::move(self), std::move(cut)};
    into->Receive(std::move(combined));
    return S_OK;
  }
  std::shared_ptr<const Shape> ShapeNow() const override { return shape_; }
  void Complete(std::shared_ptr<const Shape> shape) { shape_ = std::move(shape); }

 private:
  bool opened_ = false;
  std::shared_ptr<const Shape> shape_;
};

Sink::Sink(PathGeometry* geometry) : geometry_(geometry) {}

HRESULT Sink::Close() {
  if (closed_) return D2DERR_WRONG_STATE;
  // Set before the checks, so a Close that fails cannot be tried again. The geometry then stays
  // without a shape, and drawing it is refused.
  closed_ = true;
  if (open_ || faulted_) return D2DERR_WRONG_STATE;
  // A received combination takes the place of any figures written into the same sink.
  geometry_->Complete(received_ ? received_ : ShapeOf(std::move(figures_)));
  return S_OK;
}

// A group has its shape from construction, so it can be drawn or used as an operand at once, but
// it cannot start a combination itself.
class GeometryGroup final : public Counted<ID2D1GeometryGroup>, public Outline {
 public:
  explicit GeometryGroup(std::shared_ptr<const Shape> shape) : shape_(std::move(shape)) {}
  HRESULT CombineWithGeometry(ID2D1Geometry* /*input*/, D2D1_COMBINE_MODE /*mode*/,
                              const D2D1_MATRIX_3X2_F* /*transform*/, FLOAT /*tolerance*/,
                              ID2D1SimplifiedGeometrySink* /*sink*/) override {
    return E_NOTIMPL;
  }
  std::shared_ptr<const Shape> ShapeNow() const override { return shape_; }

 private:
  std::shared_ptr<const Shape> shape_;
};

// The colour cannot change after creation, so a held drawing copies it and does not need the brush
// to live until EndDraw.
class Brush final : public Counted<ID2D1SolidColorBrush> {
 public:
  Brush(uint64_t owner, uint32_t colour) : target(owner), argb(colour) {}
  const uint64_t target;
  const uint32_t argb;
};

using Span = platform::InkSpan;
using platform::InkOf;

bool IsEmpty(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// An empty rectangle is passed over, not joined in. Otherwise the starting {0, 0, 0, 0} would
// stretch the hull of a mark at 50,50 back to the origin.
RECT Hull(const RECT& a, const RECT& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Premultiplied pixels, which add nothing where they are zero. The bitmap keeps the rectangle
// outside which it is all zero, so that a host's overlay, as large as the video and mostly empty,
// is neither copied nor blended whole for every picture.
class Bitmap2D final : public Counted<ID2D1Bitmap> {
 public:
  Bitmap2D(uint64_t owner, std::shared_ptr<Surface> bitmap)
      : target(owner), pixels(std::move(bitmap)) {}
  HRESULT CopyFromMemory(const D2D1_RECT_U* rect, const void* bytes, UINT32 pitch) override {
    if (!bytes) return E_INVALIDARG;
    // A null rectangle stands for the whole bitmap.
    const D2D1_RECT_U whole{0, 0, pixels->Width(), pixels->Height()};
    const D2D1_RECT_U part = rect ? *rect : whole;
    // The part must be non-empty and inside the bitmap, and a row of the source must hold it at
    // four bytes a pixel: a part 10 wide needs a pitch of at least 40.
    if (part.left >= part.right || part.top >= part.bottom || part.right > whole.right ||
        part.bottom > whole.bottom || pitch < (part.right - part.left) * 4) {
      return E_INVALIDARG;
    }
    // A drawing held until EndDraw shows the bitmap as it was when it was drawn.
    if (pixels.use_count() > 1) {
      auto copy = Surface::Make(PixelFormat::Argb, pixels->Width(), pixels->Height());
      if (!copy) return E_OUTOFMEMORY;
      for (UINT32 row = 0; row < whole.bottom; ++row) {
        std::memcpy(copy->Bytes() + size_t{row} * copy->Pitch(),
                    pixels->Bytes() + size_t{row} * pixels->Pitch(), size_t{whole.right} * 4);
      }
      pixels = std::move(copy);
    }
    // Gathers the bounds of the non-zero pixels that this call brings, in bitmap coordinates.
    RECT ink{};
    for (UINT32 row = part.top; row < part.bottom; ++row) {
      // Source rows count from the top of the part: its first row is at the start of the bytes,
      // wherever the part lies in the bitmap.
      const auto* from = static_cast<const uint8_t*>(bytes) + size_t{row - part.top} * pitch;
      // The span counts columns from the part's left edge, and its last column is one past the
      // end.
      const Span span = InkOf(from, part.right - part.left);
      // The columns that were not zero before, within the part.
      Span held{};
      if (static_cast<LONG>(row) >= content.top && static_cast<LONG>(row) < content.bottom) {
        held.first = std::max<UINT32>(static_cast<UINT32>(content.left), part.left) - part.left;
        held.last = std::min<UINT32>(static_cast<UINT32>(content.right), part.right) - part.left;
      }
      if (!span.Empty()) {
        ink = Hull(ink, {static_cast<LONG>(part.left + span.first), static_cast<LONG>(row),
                         static_cast<LONG>(part.left + span.last), static_cast<LONG>(row + 1)});
      }
      // Zero over zero is not written again.
      const Span written =
          span.Empty()   ? held
          : held.Empty() ? span
                         : Span{std::min(span.first, held.first), std::max(span.last, held.last)};
      if (written.Empty()) continue;
      std::memcpy(
          pixels->Bytes() + size_t{row} * pixels->Pitch() + size_t{part.left + written.first} * 4,
          from + size_t{written.first} * 4, size_t{written.last - written.first} * 4);
    }
    // A whole copy replaces everything, so its ink is the exact bound. A partial copy can only
    // widen the bound: zeros written over columns 50 to 100 of a content 0 to 100 leave it at 0 to
    // 100, larger than needed but still true.
    content = rect ? Hull(content, ink) : ink;
    return S_OK;
  }
  const uint64_t target;
  std::shared_ptr<Surface> pixels;
  RECT content{};  // every pixel outside it is zero
};

// Serves as both format and layout. A format has no text and a size of zero, and DrawText brings
// both; a layout carries its own text and box.
class TextFormat final : public Counted<IDWriteTextLayout> {
 public:
  TextFormat(std::shared_ptr<TextFont> shared, std::string laidOut, float width, float height)
      : font(std::move(shared)), text(std::move(laidOut)), maxWidth(width), maxHeight(height) {}
  HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT value) override {
    // Values above CENTER are refused, and the earlier setting stays.
    if (value > DWRITE_TEXT_ALIGNMENT_CENTER) return E_INVALIDARG;
    alignment = value;
    return S_OK;
  }
  HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT value) override {
    if (value > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    paragraph = value;
    return S_OK;
  }
  HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING value) override {
    // Any value is stored, but only WRAP has an effect, in Placement.
    wrapping = value;
    return S_OK;
  }
  // The DT_ flags that the painter follows.
  uint32_t Placement() const {
    // Leading, near and unwrapped add no flag, so together they give 0. Centred both ways with
    // wrapping gives DT_CENTER, DT_VCENTER and DT_WORDBREAK.
    uint32_t format = alignment == DWRITE_TEXT_ALIGNMENT_CENTER     ? DT_CENTER
                      : alignment == DWRITE_TEXT_ALIGNMENT_TRAILING ? DT_RIGHT
                                                                    : 0;
    format |= paragraph == DWRITE_PARAGRAPH_ALIGNMENT_CENTER ? DT_VCENTER
              : paragraph == DWRITE_PARAGRAPH_ALIGNMENT_FAR  ? DT_BOTTOM
                                                             : 0;
    if (wrapping == DWRITE_WORD_WRAPPING_WRAP) format |= DT_WORDBREAK;
    return format;
  }

  std::shared_ptr<TextFont> font;  // shared by a format and the layouts made from it
  std::string text;                // a layout's text
  float maxWidth = 0;
  float maxHeight = 0;
  DWRITE_TEXT_ALIGNMENT alignment = DWRITE_TEXT_ALIGNMENT_LEADING;
  DWRITE_PARAGRAPH_ALIGNMENT paragraph = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
  DWRITE_WORD_WRAPPING wrapping = DWRITE_WORD_WRAPPING_WRAP;
};

// Between BeginDraw and EndDraw each draw is checked at once, turned into a closure and queued;
// EndDraw then replays the queue onto the surface under the device's mutex. Draws return nothing,
// so their first fault waits in the target for EndDraw to return it.
class RenderTarget final : public Counted<ID2D1RenderTarget> {
 public:
  explicit RenderTarget(IDXGISurface* surface) : surface_(surface) {}

  HRESULT CreateBitmap(D2D1_SIZE_U size, const void* bytes, UINT32 pitch,
                       const D2D1_BITMAP_PROPERTIES* properties, ID2D1Bitmap** bitmap) override {
    // Premultiplied BGRA is the one format taken, as the pixels are stored and later blended
    // without conversion.
    if (!bitmap || !properties || properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM ||
        properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED) {
      return E_INVALIDARG;
    }
    *bitmap = nullptr;
    auto pixels = Surface::Make(PixelFormat::Argb, size.width, size.height);
    if (!pixels) return E_INVALIDARG;
    auto* made = new Bitmap2D(id_, std::move(pixels));
    if (bytes) made->CopyFromMemory(nullptr, bytes, pitch);
    *bitmap = made;
    return S_OK;
  }
  HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* colour, const D2D1_BRUSH_PROPERTIES* properties,
                                ID2D1SolidColorBrush** brush) override {
    // Brush properties are refused, since a brush here holds nothing but its colour and its
    // target.
    if (!colour || !brush || properties) return E_INVALIDARG;
    *brush = new Brush(id_, ArgbOf(*colour));
    return S_OK;
  }
  void DrawLine(D2D1_POINT_2F from, D2D1_POINT_2F to, ID2D1Brush* brush, FLOAT width,
                ID2D1StrokeStyle* /*style*/) override {
    // A line is an open figure of two points, so it shares the stroking path with the other
    // outlines.
    Stroke(ShapeOf({{{{from.x, from.y}, {to.x, to.y}}, false}}), brush, width);
  }
  void DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT width,
                     ID2D1StrokeStyle* /*style*/) override {
    // For this and the other simple shapes a null argument is passed over without counting as a
    // refusal, unlike a bad geometry, bitmap or text format.
    if (rect) Stroke(ShapeOf({RectangleFigure(*rect)}), brush, width);
  }
  void FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) override {
    if (rect) Fill(ShapeOf({RectangleFigure(*rect)}), brush);
  }
  void DrawRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush, FLOAT width,
                            ID2D1StrokeStyle* /*style*/) override {
    if (rect) Stroke(ShapeOf({RoundedFigure(*rect)}), brush, width);
  }
  void FillRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush) override {
    if (rect) Fill(ShapeOf({RoundedFigure(*rect)}), brush);
  }
  void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT width,
                   ID2D1StrokeStyle* /*style*/) override {
    if (ellipse) Stroke(ShapeOf({EllipseFigure(*ellipse)}), brush, width);
  }
  void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) override {
    if (ellipse) Fill(ShapeOf({EllipseFigure(*ellipse)}), brush);
  }
  void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT width,
                    ID2D1StrokeStyle* /*style*/) override {
    auto* outline = dynamic_cast<Outline*>(geometry);
    // A path geometry whose sink has not closed successfully has no shape yet and is refused like
    // a foreign object.
    if (!outline || !outline->ShapeNow()) return Fault(Refusal::DrawingArgument);
    Stroke(outline->ShapeNow(), brush, width);
  }
  void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacity) override {
    auto* outline = dynamic_cast<Outline*>(geometry);
    // Opacity brushes are not supported, so passing one is refused, not ignored.
    if (!outline || !outline->ShapeNow() || opacity) return Fault(Refusal::DrawingArgument);
    Fill(outline->ShapeNow(), brush);
  }
  void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, FLOAT opacity,
                  D2D1_BITMAP_INTERPOLATION_MODE /*mode*/, const D2D1_RECT_F* source) override {
    auto* ours = dynamic_cast<Bitmap2D*>(bitmap);
    if (!ours) return Fault(Refusal::DrawingArgument);
    // Ownership is checked before the drawing state, so a foreign bitmap outside BeginDraw counts
    // as one refusal, not two.
    if (ours->target != id_) return Fault(Refusal::ResourceOfAnotherTarget);
    const RECT whole{0, 0, static_cast<LONG>(ours->pixels->Width()),
                     static_cast<LONG>(ours->pixels->Height())};
    const RECT from = source ? Pixels(*source) : whole;
    // The state is asked first, so that a draw out of turn counts even when it has no destination.
    if (!Drawing() || !destination) return;
    const RECT to = Pixels(*destination);
    // Only where the bitmap is not zero, and a pixel around it that smooth scaling reaches.
    const RECT& ink = ours->content;
    // The ink is widened by one pixel and then cut to the source rectangle, so the result does not
    // reach outside what the caller asked for.
    const RECT used{std::max(ink.left - 1, from.left), std::max(ink.top - 1, from.top),
                    std::min(ink.right + 1, from.right), std::min(ink.bottom + 1, from.bottom)};
    if (IsEmpty(used) || IsEmpty(from)) return;
    // Destination pixels for each source pixel. The checks above have already ruled out an empty
    // source, which would divide by zero.
    const double across = static_cast<double>(to.right - to.left) / (from.right - from.left);
    const double down = static_cast<double>(to.bottom - to.top) / (from.bottom - from.top);
    // Rounded outwards so that partly covered pixels are kept. A source 0 to 100 shown at 0 to 150
    // scales by 1.5, so used columns 21 to 31 map to 31.5 and 46.5, and columns 31 to 47 are
    // blended.
    const RECT within{to.left + static_cast<LONG>(std::floor((used.left - from.left) * across)),
                      to.top + static_cast<LONG>(std::floor((used.top - from.top) * down)),
                      to.left + static_cast<LONG>(std::ceil((used.right - from.left) * across)),
                      to.top + static_cast<LONG>(std::ceil((used.bottom - from.top) * down))};
    // The full rectangles go along with the limit, so that the scale stays that of the whole
    // picture. Capturing the shared pixels is what makes a later CopyFromMemory write to a copy.
    Hold([pixels = ours->pixels, from, to, opacity, within](Painter& painter) {
      painter.Blend(*pixels, from, to, opacity, &within);
    });
  }
  void DrawText(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                const D2D1_RECT_F* rect, ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options,
                DWRITE_MEASURING_MODE /*measuring*/) override {
    // A layout passes this cast too, being the same class; its own text and box are then ignored
    // in favour of the arguments.
    auto* ours = dynamic_cast<TextFormat*>(format);
    if (!ours || !rect || !text) return Fault(Refusal::DrawingArgument);
    ShowText(*ours, Narrow(text, length), Pixels(*rect), brush, options);
  }
  void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout, ID2D1Brush* brush,
                      D2D1_DRAW_TEXT_OPTIONS options) override {
    auto* ours = dynamic_cast<TextFormat*>(layout);
    if (!ours) return Fault(Refusal::DrawingArgument);
    // The layout's maximum size, set down at the origin, is the box in which its text is aligned
    // and wrapped.
    const D2D1_RECT_F rect{origin.x, origin.y, origin.x + ours->maxWidth,
                           origin.y + ours->maxHeight};
    ShowText(*ours, ours->text, Pixels(rect), brush, options);
  }
  void SetTransform(const D2D1_MATRIX_3X2_F* transform) override {
    // The renderer draws untransformed; any other transform is refused at the end of drawing.
    if (!transform || transform->_11 != 1 || transform->_12 != 0 || transform->_21 != 0 ||
        transform->_22 != 1 || transform->_31 != 0 || transform->_32 != 0) {
      Fault(Refusal::DrawingArgument);
    }
  }
  // Both antialias modes are accepted without effect.
  void SetAntialiasMode(D2D1_ANTIALIAS_MODE /*mode*/) override {}
  void SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE /*mode*/) override {}
  void BeginDraw() override {
    // A second BeginDraw is a fault, but the drawing stays open and the queue is kept, so one
    // EndDraw still ends it.
    if (drawing_) Fault(Refusal::DrawOutsideBeginDraw);
    drawing_ = true;
  }
  HRESULT EndDraw(D2D1_TAG* first, D2D1_TAG* second) override {
    if (first) *first = 0;
    if (second) *second = 0;
    if (!drawing_) {
      // Counted directly and not through Fault, so that this call's own error is returned now and
      // does not also fail the next drawing.
      CountRefusal(Refusal::DrawOutsideBeginDraw);
      return D2DERR_WRONG_STATE;
    }
    drawing_ = false;
    // The queue is emptied whatever follows. The closures, with the pixels and fonts they hold,
    // are released on return.
    const auto drawings = std::exchange(held_, {});
    const auto pixels = PixelsOf(surface_.Get());
    if (pixels) {
      // Held for the whole replay, since the surface belongs to a Direct3D device that others may
      // be drawing with.
      const Guard guard(pixels->device->mutex);
      // On a lost device the drawings are dropped, and the pending fault with them: the caller is
      // told to recreate the target, which matters more than an earlier mistake.
      if (FAILED(pixels->device->loss)) {
        fault_ = S_OK;
        return D2DERR_RECREATE_TARGET;
      }
      if (!drawings.empty()) {
        Painter painter(*pixels->surface);
        // Draws queued before a fault are still painted; only the later ones are missing.
        for (const auto& draw : drawings) draw(painter);
      }
    }
    // Returned and cleared together, so that the next drawing starts without it. BeginDraw does
    // not clear it, so a draw made before BeginDraw fails the EndDraw that follows.
    return std::exchange(fault_, S_OK);
  }

 private:
  // The first fault is what EndDraw reports; from it on, nothing more is drawn until then.
  void Fault(Refusal why) {
    // Every refusal is counted, even when an earlier fault is the one that will be reported.
    CountRefusal(why);
    if (FAILED(fault_)) return;
    switch (why) {
      case Refusal::DrawOutsideBeginDraw: fault_ = D2DERR_WRONG_STATE; break;
      case Refusal::ResourceOfAnotherTarget: fault_ = D2DERR_WRONG_RESOURCE_DOMAIN; break;
      default: fault_ = E_INVALIDARG; break;
    }
  }
  // Whether a drawing is open to take a draw.
  bool Drawing() {
    // Records the fault itself, so callers need only return on false.
    if (!drawing_) Fault(Refusal::DrawOutsideBeginDraw);
    return drawing_;
  }
  void Hold(std::function<void(Painter&)> draw) {
    // A closure must carry its own values or shared pointers: the caller may release brush, bitmap
    // or format before EndDraw runs it.
    if (SUCCEEDED(fault_)) held_.push_back(std::move(draw));
  }
  // Null means that the fault is already recorded. Callers ask this before Drawing, so a bad brush
  // outside BeginDraw counts once, as the brush's fault.
  const Brush* BrushFor(ID2D1Brush* brush) {
    auto* ours = dynamic_cast<Brush*>(brush);
    if (!ours) {
      Fault(Refusal::DrawingArgument);
      return nullptr;
    }
    if (ours->target != id_) {
      Fault(Refusal::ResourceOfAnotherTarget);
      return nullptr;
    }
    return ours;
  }
  void Stroke(const std::shared_ptr<const Shape>& shape, ID2D1Brush* brush, float width) {
    const Brush* ours = BrushFor(brush);
    if (!ours || !Drawing()) return;
    // The brush's colour is copied, and the shape is kept alive by its shared pointer.
    Hold([shape, width, argb = ours->argb](Painter& painter) {
      painter.StrokeShape(*shape, width, argb);
    });
  }
  void Fill(const std::shared_ptr<const Shape>& shape, ID2D1Brush* brush) {
    const Brush* ours = BrushFor(brush);
    if (!ours || !Drawing()) return;
    Hold([shape, argb = ours->argb](Painter& painter) { painter.FillShape(*shape, argb); });
  }
  void ShowText(TextFormat& format, const std::string& text, const RECT& rect, ID2D1Brush* brush,
                D2D1_DRAW_TEXT_OPTIONS options) {
    const Brush* ours = BrushFor(brush);
    // Empty text comes last in the test, so a wrong brush or a draw out of turn counts even when
    // there is nothing to show.
    if (!ours || !Drawing() || text.empty()) return;
    uint32_t placement = format.Placement();
    // Without the clip option text may run past its rectangle, and the painter has to be told so.
    if ((options & D2D1_DRAW_TEXT_OPTIONS_CLIP) == 0) placement |= DT_NOCLIP;
    Hold([font = format.font, text, placement, rect, argb = ours->argb](Painter& painter) {
      painter.Text(*font, text, {rect, placement}, argb);
    });
  }

  // Taken once for the target's life and handed to every brush and bitmap that it makes.
  const uint64_t id_ = nextTargetId++;
  Ref<IDXGISurface> surface_;
  bool drawing_ = false;
  HRESULT fault_ = S_OK;
  std::vector<std::function<void(Painter&)>> held_;  // drawn at EndDraw, in order
};

class Factory2D final : public Counted<ID2D1Factory> {
 public:
  void GetDesktopDpi(FLOAT* dpiX, FLOAT* dpiY) override {
    if (dpiX) *dpiX = kDpi;
    if (dpiY) *dpiY = kDpi;
  }
  HRESULT CreatePathGeometry(ID2D1PathGeometry** geometry) override {
    if (!geometry) return E_INVALIDARG;
    *geometry = new PathGeometry();
    return S_OK;
  }
  HRESULT CreateGeometryGroup(D2D1_FILL_MODE /*mode*/, ID2D1Geometry** geometries, UINT32 count,
                              ID2D1GeometryGroup** group) override {
    if (!group || (count > 0 && !geometries)) return E_INVALIDARG;
    *group = nullptr;
    // The parts keep the caller's order, and the fill mode is ignored. A count of zero gives a
    // group with an empty shape.
    auto shape = std::make_shared<Shape>();
    for (UINT32 index = 0; index < count; ++index) {
      auto* outline = dynamic_cast<Outline*>(geometries[index]);
      // Each member must be complete by now: the group takes its shape at this moment and does not
      // look at the geometry again. A null member is refused too.
      if (!outline || !outline->ShapeNow()) return E_INVALIDARG;
      shape->parts.push_back(outline->ShapeNow());
    }
    *group = new GeometryGroup(std::move(shape));
    return S_OK;
  }
  HRESULT CreateDxgiSurfaceRenderTarget(IDXGISurface* surface,
                                        const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                        ID2D1RenderTarget** target) override {
    if (!target) return E_INVALIDARG;
    *target = nullptr;
    const auto pixels = PixelsOf(surface);
    // The format must be BGRA or left unknown, and the texture must have been made as a render
    // target.
    if (!pixels || !properties ||
        (properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM &&
         properties->pixelFormat.format != DXGI_FORMAT_UNKNOWN) ||
        (pixels->description.BindFlags & D3D11_BIND_RENDER_TARGET) == 0) {
      return E_INVALIDARG;
    }
    // Direct2D draws only on a device made for its pixel order.
    if ((pixels->device->flags & D3D11_CREATE_DEVICE_BGRA_SUPPORT) == 0) {
      CountRefusal(Refusal::DeviceFlags);
      return E_INVALIDARG;
    }
    *target = new RenderTarget(surface);
    return S_OK;
  }
};

class WriteFactory final : public Counted<IDWriteFactory> {
 public:
  HRESULT CreateTextFormat(const WCHAR* family, IDWriteFontCollection* collection,
                           DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE /*style*/,
                           DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* /*locale*/,
                           IDWriteTextFormat** format) override {
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative ones. Only the default font collection, a null pointer, is taken.
    if (!family || collection || !format || !(size > 0)) return E_INVALIDARG;
    TextStyle style;
    style.face = Narrow(family, WideLength(family));
    style.weight = static_cast<int>(weight);
    style.emSize = size;
    // Expanded is the one stretch told apart; the font style and the locale are not used.
    style.expanded = stretch == DWRITE_FONT_STRETCH_EXPANDED;
    *format = new TextFormat(std::make_shared<TextFont>(style), {}, 0, 0);
    return S_OK;
  }
  HRESULT CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                           FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** layout) override {
    auto* ours = dynamic_cast<TextFormat*>(format);
    // A width or height of zero is allowed, a negative one is not.
    if (!text || !ours || !layout || maxWidth < 0 || maxHeight < 0) return E_INVALIDARG;
    // The font is shared with the format, but the text is converted and copied, so the caller's
    // buffer may go after the call.
    auto* made = new TextFormat(ours->font, Narrow(text, length), maxWidth, maxHeight);
    // The settings are copied as they stand, so later changes to the format do not reach this
    // layout.
    made->alignment = ours->alignment;
    made->paragraph = ours->paragraph;
    made->wrapping = ours->wrapping;
    *layout = made;
    return S_OK;
  }
};

}  // namespace
}  // namespace corvana::graphics

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID id,
                          const D2D1_FACTORY_OPTIONS* /*options*/, void** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  // The factory type is checked for range only; both kinds get the same object.
  if (!(id == ID2D1Factory::kInterfaceId) || type > D2D1_FACTORY_TYPE_MULTI_THREADED) {
    return E_NOINTERFACE;
  }
  // Converted to the interface before it becomes a void pointer, because the caller reads it back
  // as that interface.
  ID2D1Factory* made = new corvana::graphics::Factory2D();
  *factory = made;
  return S_OK;
}

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE /*type*/, REFIID id, IUnknown** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  // Interface ids compare by name, so any id spelled the same is accepted.
  if (!(id == IDWriteFactory::kInterfaceId)) return E_NOINTERFACE;
  *factory = new corvana::graphics::WriteFactory();
  return S_OK;
}

int GetUserDefaultLocaleName(WCHAR* name, int length) {
  constexpr std::u16string_view kLocale = u"en-US";
  // The length counts the terminating zero: the five letters need room for 6, and a length of 5
  // gives 0 with nothing written. On success the result is 6, the zero included.
  if (!name || length <= static_cast<int>(kLocale.size())) return 0;
  std::copy(kLocale.begin(), kLocale.end(), name);
  name[kLocale.size()] = 0;
  return static_cast<int>(kLocale.size()) + 1;
}
