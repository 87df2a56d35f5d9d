// Image files of the Direct3D 9 renderer, stretched into the picture layer.

#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"

namespace corvana {

bool CD3D9Adapter::LoadInto(Image& image) {
  D3DXIMAGE_INFO info{};
  if (FAILED(D3DXGetImageInfoFromFileA(image.path.c_str(), &info))) return false;
  // The surface has the picture layer's format rather than the file's: the device stretches
  // between surfaces of one format everywhere, and D3DX converts while it loads.
  ComPtr<IDirect3DSurface9> surface;
  if (FAILED(device_->CreateOffscreenPlainSurface(info.Width, info.Height, layerFormat_,
                                                  D3DPOOL_DEFAULT, surface.Put(), nullptr)) ||
      FAILED(D3DXLoadSurfaceFromFileA(surface.Get(), nullptr, nullptr, image.path.c_str(), nullptr,
                                      D3DX_DEFAULT, 0, nullptr))) {
    return false;
  }
  image.surface = surface;
  return true;
}

int CD3D9Adapter::LoadImage(const std::string& path, ImageHandle* image) {
  if (!image || path.empty() || !created_) return 0;
  const Guard guard(resourceLock_);
  return images_.Add(path, image, [this](Image& record) { return LoadInto(record); }) ? 1 : 0;
}

void CD3D9Adapter::ReleaseImage(ImageHandle image) {
  const Guard guard(resourceLock_);
  images_.Remove(image);
}

int CD3D9Adapter::DrawImage(CellOptions options, ImageHandle handle, const RECT* destination) {
  if (!options || !handle || !destination || !created_) return 0;
  const Guard guard(resourceLock_);
  const Image* image = images_.Find(handle);
  if (!image || !image->surface) return 0;
  Stretch(image->surface.Get(), nullptr, destination);
  return 1;
}

}  // namespace corvana
