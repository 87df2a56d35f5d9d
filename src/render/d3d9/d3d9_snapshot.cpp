// A cell's picture with two captions, as a BMP file in memory.

#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"
#include "render/snapshot_file.h"

namespace corvana {

int CD3D9Adapter::Snapshot(CellHandle handle, int width, int height, int fontHeight,
                           std::string_view top, std::string_view bottom,
                           std::vector<uint8_t>& bmp) {
  if (!created_ || !layerSurface_ || width < 1 || height < 1) return 0;
  // The font lock comes before the resource lock, so what the captions need is read first.
  int fontSize = 0;
  Argb textColour = 0;
  Argb outlineColour = 0;
  {
    const Guard fonts(fontLock_);
    fontSize = fontSize_;
    textColour = textColour_;
    outlineColour = outlineColour_;
  }
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  if (!cell || !cell->surface) return 0;
  D3DSURFACE_DESC picture{};
  if (FAILED(cell->surface->GetDesc(&picture))) return 0;

  ComPtr<IDirect3DSurface9> copy;
  const RECT area{0, 0, width, height};
  if (FAILED(device_->CreateOffscreenPlainSurface(static_cast<UINT>(width),
                                                  static_cast<UINT>(height), D3DFMT_X8R8G8B8,
                                                  D3DPOOL_DEFAULT, copy.Put(), nullptr)) ||
      FAILED(device_->StretchRect(cell->surface.Get(), &area, copy.Get(), &area, D3DTEXF_NONE))) {
    return 0;
  }
  HDC surfaceContext = nullptr;
  if (FAILED(copy->GetDC(&surfaceContext))) return 0;

  DrawCaptions(surfaceContext,
               CaptionHeight(fontHeight, fontSize, static_cast<int>(picture.Height)),
               static_cast<int>(picture.Width), static_cast<int>(picture.Height), top, bottom,
               textColour, outlineColour);
  const bool written = WriteSnapshotBmp(surfaceContext, width, height, bmp);
  copy->ReleaseDC(surfaceContext);
  return written ? 1 : 0;
}

}  // namespace corvana
