// Lines, shapes, polygons and bitmaps of the Direct3D 11 renderer, drawn by Direct2D over the back
// buffer in the 2-D phase.

#include <algorithm>
#include <array>
#include <vector>

#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"

namespace corvana {
namespace {

// Paints 2-D content through one Direct2D target on the swap chain's first buffer. Make2D creates
// the factories, then the target and text brushes. Between Begin2D and End2D the shape methods
// take a cached brush from BrushOf and draw with it. Cell polygons go another way: SetCellPolygon
// stores and lists them, and DrawPolygon uses up that list and masks the area outside them. The
// font lock covers making and releasing the target, brushes and bitmap, the resource lock covers
// the cells, and the font lock is taken first where both are held.
constexpr float kStandardDpi = 96.0F;
// Outlines and arrows are drawn a little thinner than asked, as antialiased strokes look wider.
constexpr float kStrokeNarrowing = 0.86F;
constexpr D2D1_MATRIX_3X2_F kIdentity{1, 0, 0, 1, 0, 0};

D2D1_POINT_2F At(POINT point) { return {static_cast<float>(point.x), static_cast<float>(point.y)}; }
D2D1_POINT_2F At(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

bool SamePoints(const std::vector<POINT>& kept, int count, const POINT* points) {
  // The sizes are compared first, so the loop below reads no further than either list goes.
  if (kept.size() != static_cast<size_t>(count)) return false;
  for (int index = 0; index < count; ++index) {
    if (kept[static_cast<size_t>(index)].x != points[index].x ||
        kept[static_cast<size_t>(index)].y != points[index].y) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CD3D11Adapter::Make2D() {
  const D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  // A multithreaded factory makes Direct2D serialise the calls on its objects itself. DrawLine and
  // its like rely on that, as they call the target after BrushOf has let the font lock go.
  if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, options, drawFactory_.Put()))) {
    return false;
  }
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED,
                                 platform::InterfaceId<IDWriteFactory>(),
                                 reinterpret_cast<IUnknown**>(writeFactory_.Put())))) {
    return false;
  }
  FLOAT dpiX = kStandardDpi;
  FLOAT dpiY = kStandardDpi;
  drawFactory_->GetDesktopDpi(&dpiX, &dpiY);
  // A desktop at 96 DPI gives a scale of 1, one at 144 DPI gives 1.5.
  scale_ = dpiY / kStandardDpi;
  // The target has to exist before the brushes, since Direct2D makes brushes from a target. If it
  // fails, the brushes are not tried.
  return MakeTarget() && MakeTextBrushes();
}

bool CD3D11Adapter::MakeTarget() {
  const Guard guard(fontLock_);
  ComPtr<IDXGISurface> surface;
  if (FAILED(swapChain_->GetBuffer(0, IID_PPV_ARGS(surface.Put())))) return false;
  FLOAT dpiX = kStandardDpi;
  FLOAT dpiY = kStandardDpi;
  drawFactory_->GetDesktopDpi(&dpiX, &dpiY);
  D2D1_RENDER_TARGET_PROPERTIES properties{};
  properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
  properties.pixelFormat = {format_, D2D1_ALPHA_MODE_PREMULTIPLIED};
  properties.dpiX = dpiX;
  properties.dpiY = dpiY;
  properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
  properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
  if (FAILED(drawFactory_->CreateDxgiSurfaceRenderTarget(surface.Get(), &properties,
                                                         target2D_.Put()))) {
    return false;
  }
  target2D_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  target2D_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
  return true;
}

// Brushes and bitmaps belong to the target that made them, so they go with it.
void CD3D11Adapter::ReleaseTarget() {
  // The target also holds a reference to the back buffer, and DXGI refuses to resize a swap
  // chain's buffers while such references remain.
  const Guard guard(fontLock_);
  brushes_.clear();
  bitmap_.Reset();
  bitmapWidth_ = 0;
  bitmapHeight_ = 0;
  textBrush_.Reset();
  outlineBrush_.Reset();
  target2D_.Reset();
}

int CD3D11Adapter::Begin2D() {
  if (!created_ || !target2D_) return 0;
  ClearPending();
  target2D_->BeginDraw();
  // A target keeps its transform from one frame to the next, so each frame starts by setting it
  // back.
  target2D_->SetTransform(&kIdentity);
  return 1;
}

HRESULT CD3D11Adapter::End2D() {
  if (!created_ || !target2D_) return S_OK;
  // Direct2D gathers the errors of the drawing calls and reports them here. The shape methods
  // return nothing, so this result is where a caller learns that a draw failed or that the target
  // must be made again.
  return target2D_->EndDraw(nullptr, nullptr);
}

// Returns a brush that the map still owns: callers must not release it or keep it past
// ReleaseTarget. Null means that there is no target or that the brush could not be made, so a
// caller that has tested the brush need not test the target as well. A colour of 0x80FF0000
// becomes red 1, green 0, blue 0 and alpha 128 / 255, about 0.5.
ID2D1SolidColorBrush* CD3D11Adapter::BrushOf(Argb colour) {
  const Guard guard(fontLock_);
  if (!target2D_) return nullptr;
  auto found = brushes_.find(colour);
  if (found == brushes_.end()) {
    ComPtr<ID2D1SolidColorBrush> brush;
    const D2D1_COLOR_F floats = ColourF(colour);
    if (FAILED(target2D_->CreateSolidColorBrush(&floats, nullptr, brush.Put()))) return nullptr;
    found = brushes_.emplace(colour, std::move(brush)).first;
  }
  return found->second.Get();
}

void CD3D11Adapter::DrawLine(POINT from, POINT to, Argb colour, float width) {
  if (!created_) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    // One is added to the width, so a width of 0 still gives a line one unit thick.
    target2D_->DrawLine(At(from), At(to), brush, width + 1, nullptr);
  }
}

void CD3D11Adapter::DrawPolyline(int count, const POINT* points, Argb colour, float width) {
  // A list with too many points is refused as a whole, not cut short.
  if (!created_ || !points || count < 2 || count > kPolylineMaxPoints) return;
  ID2D1SolidColorBrush* brush = BrushOf(colour);
  if (!brush) return;
  // Each pair of neighbours makes one segment, so four points give three lines, and the last point
  // is not joined to the first.
  for (int index = 0; index + 1 < count; ++index) {
    target2D_->DrawLine(At(points[index]), At(points[index + 1]), brush, width + 1, nullptr);
  }
}

void CD3D11Adapter::DrawRect(const RECT* rect, Argb colour, float width) {
  if (!created_ || !rect) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    const D2D1_RECT_F floats = RectF(*rect);
    // A width of 1 gives a stroke of 2 * 0.86 = 1.72, centred on the rectangle's edge, so half of
    // it lies outside.
    target2D_->DrawRectangle(&floats, brush, (width + 1) * kStrokeNarrowing, nullptr);
  }
}

void CD3D11Adapter::DrawRectThin(const RECT* rect, Argb colour) {
  if (!created_ || !rect) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    const D2D1_RECT_F floats = RectF(*rect);
    target2D_->DrawRectangle(&floats, brush, 1.0F, nullptr);
  }
}

void CD3D11Adapter::FillRect(const RECT* rect, Argb colour) {
  if (!created_ || !rect) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    const D2D1_RECT_F floats = RectF(*rect);
    target2D_->FillRectangle(&floats, brush);
  }
}

void CD3D11Adapter::DrawRoundRect(const RECT* rect, float radius, Argb colour, float width) {
  if (!created_ || !rect) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    const D2D1_ROUNDED_RECT rounded{RectF(*rect), radius, radius};
    target2D_->DrawRoundedRectangle(&rounded, brush, (width + 1) * kStrokeNarrowing, nullptr);
  }
}

void CD3D11Adapter::FillRoundRect(const RECT* rect, float radius, Argb colour) {
  if (!created_ || !rect) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    const D2D1_ROUNDED_RECT rounded{RectF(*rect), radius, radius};
    target2D_->FillRoundedRectangle(&rounded, brush);
  }
}

void CD3D11Adapter::FillCircle(POINT centre, float radius, Argb colour) {
  if (!created_) return;
  if (ID2D1SolidColorBrush* brush = BrushOf(colour)) {
    // The fill is narrowed and the outline below adds half a unit around it: a radius of 10 fills
    // to 8.6 and reaches about 9.1 in all.
    const D2D1_ELLIPSE ellipse{At(centre), radius * kStrokeNarrowing, radius * kStrokeNarrowing};
    target2D_->FillEllipse(&ellipse, brush);
    target2D_->DrawEllipse(&ellipse, brush, 1.0F, nullptr);
  }
}

// size / 4 + 1 lines two pixels apart, each four pixels longer than the one before, the shortest
// beside the tip.
void CD3D11Adapter::DrawArrow(int x, int y, int size, int direction, Argb colour, bool horizontal) {
  // A negative size would give negative remainders below; a size of 0 passes and yields a single
  // line without length.
  if (!created_ || size < 0) return;
  ID2D1SolidColorBrush* brush = BrushOf(colour);
  if (!brush) return;
  const int lines = size / 4 + 1;
  for (int line = 0; line < lines; ++line) {
    // The lines move away from the tip at x, y. With a direction other than 0 they run to smaller
    // coordinates, at -1, -3, -5, so the arrow points right or down; with 0 they run the other way
    // and it points left or up.
    const int along = direction != 0 ? -1 - 2 * line : 1 + 2 * line;
    // Size 10 gives three lines with halves of 1, 3 and 5, so lengths of 2, 6 and 10. The division
    // drops an odd unit: size 9 gives lengths of 0, 4 and 8.
    const int half = (size % 4 + 4 * line) / 2;
    if (horizontal) {
      target2D_->DrawLine(At(x + along, y - half), At(x + along, y + half), brush, kStrokeNarrowing,
                          nullptr);
    } else {
      target2D_->DrawLine(At(x - half, y + along), At(x + half, y + along), brush, kStrokeNarrowing,
                          nullptr);
    }
  }
}

void CD3D11Adapter::DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) {
  DrawArrow(x, y, size, direction, colour, true);
}

void CD3D11Adapter::DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) {
  DrawArrow(x, y, size, direction, colour, false);
}

// Builds the closed outline of one polygon, or keeps the one it has when the points are the same.
// The result tells whether a geometry is there to draw, while changed tells whether the points
// were taken anew or a build was tried, even one that failed.
bool CD3D11Adapter::MakePolygon(Polygon& polygon, int count, const POINT* points, bool& changed) {
  changed = false;
  // Without enough points the earlier geometry stays as it is, so a caller can pass none to go on
  // using it.
  if (!points || count < 3) return static_cast<bool>(polygon.geometry);
  // A geometry that went with a device is made again from the same points.
  if (polygon.geometry && SamePoints(polygon.points, count, points)) return true;
  changed = true;
  // The old geometry goes before the build starts, so a failure leaves none. The points stay
  // recorded, but without a geometry the test above does not pass, and the next call with the same
  // points tries again.
  polygon.geometry.Reset();
  polygon.points.assign(points, points + count);
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  if (!drawFactory_ || FAILED(drawFactory_->CreatePathGeometry(geometry.Put())) ||
      FAILED(geometry->Open(sink.Put()))) {
    return false;
  }
  // The fill mode has to be set before the first figure begins. Winding keeps the middle of a
  // self-crossing shape such as a five-pointed star filled, where the alternate mode would leave a
  // hole.
  sink->SetFillMode(D2D1_FILL_MODE_WINDING);
  sink->BeginFigure(At(points[0]), D2D1_FIGURE_BEGIN_FILLED);
  for (int index = 1; index < count; ++index) sink->AddLine(At(points[index]));
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  // Direct2D can use a path only after its sink has closed without error, so the polygon receives
  // it after this step.
  if (FAILED(sink->Close())) return false;
  polygon.geometry = geometry;
  return true;
}

void CD3D11Adapter::FillCellPolygon(CellHandle handle, int index, int count, const POINT* points,
                                    Argb outline, Argb fill, float width) {
  if (!created_ || !target2D_ || index < 0 || index >= kCellPolygonCount) return;
  // The brushes are under the font lock, which comes first.
  const Guard brushes(fontLock_);
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell) return;
  Polygon& polygon = cell->polygons[static_cast<size_t>(index)];
  bool changed = false;
  if (!MakePolygon(polygon, count, points, changed)) return;
  // BrushOf takes the font lock again while this method holds it, so that lock must let the same
  // thread enter twice.
  ID2D1SolidColorBrush* outlineBrush = BrushOf(outline);
  ID2D1SolidColorBrush* fillBrush = BrushOf(fill);
  if (!outlineBrush || !fillBrush) return;
  // The outline is centred on the edge and drawn first, so an opaque fill then covers its inner
  // half.
  target2D_->DrawGeometry(polygon.geometry.Get(), outlineBrush, width, nullptr);
  target2D_->FillGeometry(polygon.geometry.Get(), fillBrush, nullptr);
}

void CD3D11Adapter::SetCellPolygon(CellHandle handle, int index, int count, const POINT* points) {
  // DrawPolygon indexes the polygons with the listed numbers and does not check them again, so the
  // range is enforced here.
  if (index < 0 || index >= kCellPolygonCount) return;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell) return;
  bool changed = false;
  MakePolygon(cell->polygons[static_cast<size_t>(index)], count, points, changed);
  // The index is listed even if no geometry could be made; DrawPolygon passes over such entries.
  // The list lasts for one DrawPolygon, so a polygon has to be set again for each draw, though
  // unchanged points cost no rebuild.
  cell->polygonList.push_back(index);
  if (changed) cell->maskDirty = true;
}

// Makes the area of the rectangle that lies outside the polygons. The polygons are joined into a
// group, the rectangle becomes a path, and the group is cut out of it: a 100 by 100 rectangle with
// a 20 by 20 square inside leaves 9600 of its 10000 square units.
bool CD3D11Adapter::MakeMask(Cell& cell, std::span<ID2D1Geometry* const> geometries,
                             const RECT& rect) {
  cell.mask.Reset();
  ComPtr<ID2D1GeometryGroup> group;
  // CreateGeometryGroup takes a pointer to changeable elements, which the span of constant
  // pointers cannot give, hence the copy.
  std::vector<ID2D1Geometry*> members(geometries.begin(), geometries.end());
  if (FAILED(drawFactory_->CreateGeometryGroup(D2D1_FILL_MODE_WINDING, members.data(),
                                               static_cast<UINT32>(members.size()), group.Put()))) {
    return false;
  }
  ComPtr<ID2D1PathGeometry> area;
  ComPtr<ID2D1GeometrySink> areaSink;
  if (FAILED(drawFactory_->CreatePathGeometry(area.Put())) || FAILED(area->Open(areaSink.Put()))) {
    return false;
  }
  areaSink->BeginFigure(At(rect.left, rect.top), D2D1_FIGURE_BEGIN_FILLED);
  areaSink->AddLine(At(rect.right, rect.top));
  areaSink->AddLine(At(rect.right, rect.bottom));
  areaSink->AddLine(At(rect.left, rect.bottom));
  areaSink->EndFigure(D2D1_FIGURE_END_CLOSED);
  if (FAILED(areaSink->Close())) return false;
  ComPtr<ID2D1PathGeometry> mask;
  ComPtr<ID2D1GeometrySink> maskSink;
  if (FAILED(drawFactory_->CreatePathGeometry(mask.Put())) || FAILED(mask->Open(maskSink.Put())) ||
      FAILED(area->CombineWithGeometry(group.Get(), D2D1_COMBINE_MODE_EXCLUDE, nullptr, 0,
                                       maskSink.Get())) ||
      FAILED(maskSink->Close())) {
    return false;
  }
  cell.mask = ComPtr<ID2D1Geometry>(mask);
  // The flag is cleared only on success. After a failure the mask is also empty, so the next
  // DrawPolygon makes another attempt.
  cell.maskDirty = false;
  return true;
}

void CD3D11Adapter::DrawPolygon(CellHandle handle, const RECT* rect, Argb outline, Argb mask,
                                float width) {
  if (!rect) return;
  const Guard brushes(fontLock_);
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || cell->polygonList.empty()) return;
  // These pointers are borrowed from the cell's polygons and stay valid because the resource lock
  // is held until the drawing is done.
  std::vector<ID2D1Geometry*> geometries;
  const size_t listed = std::min<size_t>(cell->polygonList.size(), kCellPolygonCount);
  for (size_t index = 0; index < listed; ++index) {
    ID2D1PathGeometry* geometry =
        cell->polygons[static_cast<size_t>(cell->polygonList[index])].geometry.Get();
    if (geometry) geometries.push_back(geometry);
  }
  // The list is emptied before the target is tested, so entries do not pile up while there is
  // nothing to draw on.
  cell->polygonList.clear();
  if (!created_ || !target2D_ || geometries.empty()) return;
  if ((!cell->mask || cell->maskDirty) && !MakeMask(*cell, geometries, *rect)) return;
  ID2D1SolidColorBrush* maskBrush = BrushOf(mask);
  ID2D1SolidColorBrush* outlineBrush = BrushOf(outline);
  if (!maskBrush || !outlineBrush) return;
  // The mask goes down first, so the outlines drawn after it keep their full width.
  target2D_->FillGeometry(cell->mask.Get(), maskBrush, nullptr);
  for (ID2D1Geometry* geometry : geometries) {
    target2D_->DrawGeometry(geometry, outlineBrush, width, nullptr);
  }
}

void CD3D11Adapter::DrawBitmapEx(const RECT* source, const RECT* destination, int width, int height,
                                 const uint32_t* pixels, float opacity) {
  if (!created_ || !target2D_ || !source || !destination || !pixels || width < 1 || height < 1) {
    return;
  }
  const Guard guard(fontLock_);
  const auto bitmapWidth = static_cast<uint32_t>(width);
  const auto bitmapHeight = static_cast<uint32_t>(height);
  // The overlay has one size for long stretches; its bitmap is only refilled meanwhile.
  if (!bitmap_ || bitmapWidth_ != bitmapWidth || bitmapHeight_ != bitmapHeight) {
    // If CreateBitmap fails, the new size is already recorded but the bitmap is empty, so the next
    // call still tries to make it.
    bitmap_.Reset();
    bitmapWidth_ = bitmapWidth;
    bitmapHeight_ = bitmapHeight;
    // At 96 DPI one unit of the bitmap is one pixel, so the source rectangle can be given in
    // pixels. The colours must already be multiplied by their alpha.
    const D2D1_BITMAP_PROPERTIES properties{
        {format_, D2D1_ALPHA_MODE_PREMULTIPLIED}, kStandardDpi, kStandardDpi};
    if (FAILED(target2D_->CreateBitmap({bitmapWidth, bitmapHeight}, nullptr, 0, &properties,
                                       bitmap_.Put()))) {
      return;
    }
  }
  // Rows must follow each other without gaps, four bytes to a pixel: a width of 1920 means 7680
  // bytes a row, and the buffer must hold height such rows.
  if (FAILED(bitmap_->CopyFromMemory(nullptr, pixels, bitmapWidth * 4))) return;
  const D2D1_RECT_F to = RectF(*destination);
  const D2D1_RECT_F from = RectF(*source);
  target2D_->DrawBitmap(bitmap_.Get(), &to, opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &from);
}

void CD3D11Adapter::DrawBitmap(const RECT* destination, int width, int height,
                               const uint32_t* pixels, float opacity) {
  const RECT source{0, 0, width, height};
  DrawBitmapEx(&source, destination, width, height, pixels, opacity);
}

void CD3D11Adapter::DrawHBitmap(HBITMAP bitmap, const RECT* source, const RECT* destination) {
  if (!bitmap) return;
  BITMAP description{};
  // Only 32-bit bitmaps pass, because their rows have no padding and so match the row size that
  // DrawBitmapEx works with.
  if (GetObjectA(bitmap, sizeof(description), &description) == 0 || description.bmBitsPixel != 32 ||
      description.bmWidth < 1 || description.bmHeight < 1) {
    return;
  }
  // A bitmap of 64 by 32 has 256 bytes a row, so 8192 bytes or 2048 pixels. A copy that comes up
  // short is not drawn.
  const LONG bytes = description.bmWidthBytes * description.bmHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(bytes) / 4);
  if (GetBitmapBits(static_cast<HBITMAP>(bitmap), bytes, pixels.data()) != bytes) return;
  DrawBitmapEx(source, destination, description.bmWidth, description.bmHeight, pixels.data(), 1.0F);
}

}  // namespace corvana
