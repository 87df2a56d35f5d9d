// The cells of the Direct3D 9 renderer: one YV12 surface per cell that shows a picture.

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/records/yv12_layout.h"
#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"

namespace corvana {
namespace {

constexpr auto kYv12 = static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2'));

// The surface covers the even part of the picture, since each chroma sample covers two by two.
PictureSize SurfaceSizeFor(PictureSize picture) {
  return {picture.width & ~1U, picture.height & ~1U};
}

void CopyPlane(const uint8_t* from, size_t fromPitch, uint8_t* to, size_t toPitch, size_t width,
               size_t rows) {
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(to + row * toPitch, from + row * fromPitch, width);
  }
}

}  // namespace

CellHandle CD3D9Adapter::CreateCellHandle(int /*index*/) {
  auto cell = std::make_unique<Cell>();
  CellHandle handle = cell.get();
  const Guard guard(resourceLock_);
  cells_.emplace(handle, std::move(cell));
  return handle;
}

void CD3D9Adapter::ReleaseCellHandle(CellHandle cell) {
  const Guard guard(resourceLock_);
  cells_.erase(cell);
}

CD3D9Adapter::Cell* CD3D9Adapter::FindCell(CellHandle cell) const {
  const auto found = cells_.find(cell);
  return found == cells_.end() ? nullptr : found->second.get();
}

int CD3D9Adapter::HasSurface(CellHandle handle) const {
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  return cell && cell->surface ? 1 : 0;
}

void CD3D9Adapter::ReleaseCellSurface(CellHandle handle) {
  const Guard guard(resourceLock_);
  if (Cell* cell = FindCell(handle)) {
    cell->surface.Reset();
    cell->hasPicture = false;
  }
}

void CD3D9Adapter::SetBrightnessContrast(CellHandle handle, int brightness, int contrast) {
  const Guard guard(resourceLock_);
  if (Cell* cell = FindCell(handle)) {
    cell->brightness = brightness;
    cell->contrast = contrast;
  }
}

bool CD3D9Adapter::EnsureSurface(Cell& cell, PictureSize size) {
  const PictureSize wanted = SurfaceSizeFor(size);
  if (wanted.width == 0 || wanted.height == 0) return false;
  if (cell.surface) {
    D3DSURFACE_DESC description{};
    if (SUCCEEDED(cell.surface->GetDesc(&description)) && description.Width == wanted.width &&
        description.Height == wanted.height) {
      return true;
    }
    cell.surface.Reset();
  }
  return SUCCEEDED(device_->CreateOffscreenPlainSurface(
      wanted.width, wanted.height, kYv12, D3DPOOL_DEFAULT, cell.surface.Put(), nullptr));
}

// Writes the kept picture, adjusted when the cell asks for it, into the cell's surface.
bool CD3D9Adapter::FillSurface(Cell& cell) {
  if (!EnsureSurface(cell, cell.size)) return false;
  std::span<const uint8_t> picture = cell.kept;
  if (cell.brightness != 0 || cell.contrast != 0) {
    cell.adjusted.resize(cell.kept.size());
    ApplyBrightnessContrast(cell.kept, cell.adjusted, cell.size, cell.brightness, cell.contrast);
    picture = cell.adjusted;
  }
  // The device converts a YV12 surface as BT.601 studio range and can be told nothing else, so
  // the samples of any other picture are made so here.
  if (cell.colour != ColourSpace{}) {
    cell.converted.resize(picture.size());
    ConvertToBt601Studio(picture, cell.converted, cell.size, cell.colour);
    picture = cell.converted;
  }
  D3DLOCKED_RECT locked{};
  if (FAILED(cell.surface->LockRect(&locked, nullptr, 0))) return false;
  const PictureSize shown = SurfaceSizeFor(cell.size);
  const Yv12Layout layout = Yv12Layout::Of(cell.size.width, cell.size.height);
  const auto pitch = static_cast<size_t>(locked.Pitch);
  auto* bits = static_cast<uint8_t*>(locked.pBits);
  // The surface's planes follow one another as the picture's do: Y, V, U.
  CopyPlane(picture.data(), layout.width, bits, pitch, shown.width, shown.height);
  const uint8_t* secondPlane = picture.data() + layout.VOffset();
  const uint8_t* thirdPlane = picture.data() + layout.UOffset();
  uint8_t* secondTarget = bits + pitch * shown.height;
  uint8_t* thirdTarget = secondTarget + (pitch / 2) * (shown.height / 2);
  CopyPlane(secondPlane, layout.chromaWidth, secondTarget, pitch / 2, shown.width / 2,
            shown.height / 2);
  CopyPlane(thirdPlane, layout.chromaWidth, thirdTarget, pitch / 2, shown.width / 2,
            shown.height / 2);
  cell.surface->UnlockRect();
  cell.hasPicture = true;
  return true;
}

int CD3D9Adapter::UploadFrame(CellHandle handle, int hardware, const void* data, uint32_t width,
                              uint32_t height, int rotation, ColourSpace colour) {
  if (hardware != 0 || !data) return 0;
  const PictureSize size{width, height};
  const size_t bytes = Yv12Bytes(size);
  if (bytes == 0) return 0;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || !created_) return 0;
  const std::span picture(static_cast<const uint8_t*>(data), bytes);
  // The picture is kept as it is shown, turned if need be, for redraws and for a new device.
  if (!RotateYv12(picture, size, rotation, cell->kept, cell->size)) {
    cell->kept.assign(picture.begin(), picture.end());
    cell->size = size;
  }
  cell->colour = colour;
  return FillSurface(*cell) ? 1 : 0;
}

int CD3D9Adapter::RedrawCell(CellHandle handle) {
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || !cell->surface || !created_) return 0;
  return FillSurface(*cell) ? 1 : 0;
}

bool CD3D9Adapter::Stretch(IDirect3DSurface9* from, const RECT* source, const RECT* to) {
  return SUCCEEDED(device_->StretchRect(from, source, layerSurface_.Get(), to, D3DTEXF_NONE));
}

int CD3D9Adapter::BlitCell(CellHandle handle, const RECT* destination) {
  if (!destination || !created_) return 0;
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  if (!cell) return 0;
  // A cell whose surface was released shows nothing, not the picture it had.
  if (cell->surface) Stretch(cell->surface.Get(), nullptr, destination);
  return 1;
}

int CD3D9Adapter::DrawCellZoomed(CellHandle handle, const RECT* source, const RECT* inset,
                                 const RECT* destination) {
  if (!source || !destination || !created_) return 0;
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  if (!cell) return 0;
  if (cell->surface) {
    Stretch(cell->surface.Get(), source, destination);
    if (inset) Stretch(cell->surface.Get(), nullptr, inset);
  }
  return 1;
}

}  // namespace corvana
