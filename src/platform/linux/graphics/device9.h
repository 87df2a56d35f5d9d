#pragma once

// The graphics layer's Direct3D 9 device, as the D3DX helpers and the surfaces see it.

#include <memory>

#include "platform/linux/graphics/d3d9.h"
#include "platform/linux/graphics/surface.h"
#include "platform/lock.h"

namespace corvana::graphics {

class Device9;

// What a surface object of the layer holds, for the device that draws with it.
std::shared_ptr<Surface> SurfaceOf(IDirect3DSurface9* surface);
uint64_t DeviceOf(IDirect3DSurface9* surface);

// The back buffer to draw on while a scene is open, with the device's lock held; null otherwise.
class SceneTarget {
 public:
  explicit SceneTarget(IDirect3DDevice9* device);
  ~SceneTarget();
  SceneTarget(const SceneTarget&) = delete;
  SceneTarget& operator=(const SceneTarget&) = delete;
  Surface* operator->() const { return target_.get(); }
  Surface& operator*() const { return *target_; }
  explicit operator bool() const { return target_ != nullptr; }

 private:
  CLock* lock_ = nullptr;
  std::shared_ptr<Surface> target_;
};

}  // namespace corvana::graphics
