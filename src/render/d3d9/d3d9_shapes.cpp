// Lines, fills and disks of the Direct3D 9 renderer. Lines and disks go over the back buffer in the
// 2-D phase; fills go into the picture layer.

#include <array>
#include <cmath>
#include <vector>

#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"

namespace corvana {
namespace {

constexpr DWORD kVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

D3DXVECTOR2 At(POINT point) { return {static_cast<float>(point.x), static_cast<float>(point.y)}; }
D3DXVECTOR2 At(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// A disk is a fan of thin triangles around its centre, one every three steps of 1/50.3 radian.
constexpr int kCircleLastStep = 363;
constexpr int kCircleStepsApart = 3;
constexpr double kCircleStepsPerRadian = 50.3;

}  // namespace

void CD3D9Adapter::DrawLines(const D3DXVECTOR2* points, DWORD count, Argb colour, float width) {
  if (!created_ || !line_) return;
  const float previous = line_->GetWidth();
  line_->SetWidth(width);
  line_->Draw(points, count, colour);
  line_->SetWidth(previous);
}

void CD3D9Adapter::DrawLine(POINT from, POINT to, Argb colour, float width) {
  const std::array<D3DXVECTOR2, 2> points = {At(from), At(to)};
  DrawLines(points.data(), points.size(), colour, width);
}

void CD3D9Adapter::DrawPolyline(int count, const POINT* points, Argb colour, float width) {
  if (!points || count < 1 || count > kPolylineMaxPoints) return;
  std::array<D3DXVECTOR2, kPolylineMaxPoints> vertices{};
  for (int index = 0; index < count; ++index)
    vertices[static_cast<size_t>(index)] = At(points[index]);
  DrawLines(vertices.data(), static_cast<DWORD>(count), colour | kOpaque, width);
}

void CD3D9Adapter::FillCellPolygon(CellHandle /*cell*/, int index, int count, const POINT* points,
                                   Argb outline, Argb /*fill*/, float width) {
  // This renderer outlines a polygon's points as an open line and fills nothing.
  if (index < 0 || index >= kCellPolygonCount || count < 3) return;
  DrawPolyline(count, points, outline, width);
}

void CD3D9Adapter::DrawRect(const RECT* rect, Argb colour, float width) {
  if (!rect) return;
  const std::array<D3DXVECTOR2, 5> corners = {
      At(rect->left, rect->top), At(rect->right, rect->top), At(rect->right, rect->bottom),
      At(rect->left, rect->bottom), At(rect->left, rect->top)};
  DrawLines(corners.data(), corners.size(), colour, width);
}

void CD3D9Adapter::FillRect(const RECT* rect, Argb colour) {
  if (!rect || !created_) return;
  device_->ColorFill(layerSurface_.Get(), rect, colour);
}

// size / 4 + 1 lines two pixels apart, each four pixels longer than the one before, the shortest
// beside the tip.
void CD3D9Adapter::DrawArrow(int x, int y, int size, int direction, Argb colour, bool horizontal) {
  if (size < 0) return;
  const int lines = size / 4 + 1;
  for (int line = 0; line < lines; ++line) {
    const int along = direction != 0 ? -1 - 2 * line : 1 + 2 * line;
    const int half = (size % 4 + 4 * line) / 2;
    const std::array<D3DXVECTOR2, 2> points =
        horizontal ? std::array{At(x + along, y - half), At(x + along, y + half)}
                   : std::array{At(x - half, y + along), At(x + half, y + along)};
    DrawLines(points.data(), points.size(), colour, 1.0F);
  }
}

void CD3D9Adapter::DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) {
  DrawArrow(x, y, size, direction, colour, true);
}

void CD3D9Adapter::DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) {
  DrawArrow(x, y, size, direction, colour, false);
}

void CD3D9Adapter::FillCircle(POINT centre, float radius, Argb colour) {
  if (!created_) return;
  const auto cx = static_cast<float>(centre.x);
  const auto cy = static_cast<float>(centre.y);
  const Vertex middle{cx, cy, 0, 1, colour, 0, 0};
  std::vector<Vertex> vertices;
  vertices.reserve(size_t{3} * (kCircleLastStep / kCircleStepsApart + 1));
  Vertex previous = middle;
  for (int step = 0; step <= kCircleLastStep; step += kCircleStepsApart) {
    const double angle = step / kCircleStepsPerRadian;
    const Vertex rim{cx + radius * static_cast<float>(std::sin(angle)),
                     cy + radius * static_cast<float>(std::cos(angle)),
                     0,
                     1,
                     colour,
                     0,
                     0};
    vertices.insert(vertices.end(), {middle, previous, rim});
    previous = rim;
  }
  device_->SetTexture(0, nullptr);
  device_->SetFVF(kVertexFvf);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(vertices.size() - 3),
                           vertices.data(), sizeof(Vertex));
}

void CD3D9Adapter::DrawBitmapEx(const RECT* /*source*/, const RECT* /*destination*/, int /*width*/,
                                int /*height*/, const uint32_t* /*pixels*/, float /*opacity*/) {}

void CD3D9Adapter::DrawBitmap(const RECT* destination, int width, int height,
                              const uint32_t* pixels, float opacity) {
  const RECT source{0, 0, width, height};
  DrawBitmapEx(&source, destination, width, height, pixels, opacity);
}

void CD3D9Adapter::DrawHBitmap(HBITMAP /*bitmap*/, const RECT* /*source*/,
                               const RECT* /*destination*/) {}

}  // namespace corvana
