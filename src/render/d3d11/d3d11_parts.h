#pragma once

// The records that the Direct3D 11 renderer's files share.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/d3d11/d3d11_adapter.h"

namespace corvana {

// One vertex of a screen quad: a position in client pixels around the centre, y up, and a
// texture position.
struct QuadVertex {
  float x, y, z;
  float u, v;
};
inline constexpr UINT kQuadVertices = 6;
static_assert(sizeof(QuadVertex) == 20, "the input layout that the quad is drawn with");

struct CD3D11Adapter::Quad : CellOptionsObject {
  RECT rect{};
  bool placed = false;
  ComPtr<ID3D11Buffer> vertices;
  ComPtr<ID3D11Buffer> indices;
  std::array<QuadVertex, kQuadVertices> corners{};
};

struct CD3D11Adapter::Image : ImageObject {
  ComPtr<ID3D11ShaderResourceView> view;
  ComPtr<ID3D11Texture2D> texture;
  std::string path;
};

// A cell text's DirectWrite layout, made again only when its text, rectangle or font changes.
struct CD3D11Adapter::TextLayout {
  CLock lock;
  std::string text;                        // under lock
  RECT rect{};                             // under lock
  bool stale = true;                       // under lock
  DWRITE_TEXT_ALIGNMENT alignment{};       // under lock
  DWRITE_PARAGRAPH_ALIGNMENT paragraph{};  // under lock
  ComPtr<IDWriteTextLayout> layout;        // under lock
};

struct CD3D11Adapter::Polygon {
  std::vector<POINT> points;
  ComPtr<ID2D1PathGeometry> geometry;
};

struct CD3D11Adapter::Cell : CellObject {
  // The picture comes first: HasSurface tests it.
  ComPtr<ID3D11Texture2D> picture;
  ComPtr<ID3D11Texture2D> staging;
  ComPtr<ID3D11Texture2D> readBack;
  ComPtr<ID3D11Texture2D> target;  // under lock
  ComPtr<ID3D11VideoProcessor> processor;
  ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
  ComPtr<ID3D11VideoProcessorInputView> input;
  ComPtr<ID3D11VideoProcessorOutputView> output;
  ComPtr<ID2D1Geometry> mask;
  RECT destination{};
  PictureSize targetSize;  // under lock
  PictureSize readBackSize;
  CLock lock;
  // The last software picture as it came, for brightness and contrast and for a new device, and
  // the working copy that brightness and contrast are applied into.
  std::vector<uint8_t> kept;
  std::vector<uint8_t> adjusted;
  int brightness = 0;
  int contrast = 0;
  PictureSize size;
  ColourSpace colour;
  D3D11_VIDEO_PROCESSOR_ROTATION rotation = D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
  bool zoomed = false;
  RECT zoomSource{};
  RECT zoomInset{};
  bool hardware = false;
  int index = 0;
  // The rectangle that the display bound last, so that a new device sizes the target again.
  std::optional<RECT> bound;

  std::map<uint32_t, std::unique_ptr<TextLayout>> layouts;
  std::array<Polygon, kCellPolygonCount> polygons;
  std::vector<int> polygonList;
  bool maskDirty = true;
};

inline D2D1_RECT_F RectF(const RECT& rect) {
  return {static_cast<float>(rect.left), static_cast<float>(rect.top),
          static_cast<float>(rect.right), static_cast<float>(rect.bottom)};
}

inline D2D1_COLOR_F ColourF(Argb colour) {
  return {static_cast<float>((colour >> 16) & 0xFF) / 255.0F,
          static_cast<float>((colour >> 8) & 0xFF) / 255.0F,
          static_cast<float>(colour & 0xFF) / 255.0F,
          static_cast<float>((colour >> 24) & 0xFF) / 255.0F};
}

}  // namespace corvana
