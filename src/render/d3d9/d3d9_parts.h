#pragma once

// The records that the Direct3D 9 renderer's files share.

#include <string>
#include <vector>

#include "render/d3d9/d3d9_adapter.h"

namespace corvana {

inline constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

// A vertex in screen pixels with a colour and one texture position.
struct CD3D9Adapter::Vertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

struct CD3D9Adapter::Cell : CellObject {
  ComPtr<IDirect3DSurface9> surface;
  // The last picture as uploaded (after rotation), a working copy for brightness and contrast, and
  // one for the samples made BT.601 studio range.
  std::vector<uint8_t> kept;
  std::vector<uint8_t> adjusted;
  std::vector<uint8_t> converted;
  PictureSize size;
  ColourSpace colour;
  int brightness = 0;
  int contrast = 0;
  // Whether the cell shows its kept picture, so that a new device shows it again.
  bool hasPicture = false;
};

struct CD3D9Adapter::Image : ImageObject {
  ComPtr<IDirect3DSurface9> surface;
  std::string path;
};

}  // namespace corvana
