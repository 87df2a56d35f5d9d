#pragma once

// The graphics layer's Direct3D 11 objects as its Direct2D and D3DX 11 see them.

#include <memory>
#include <optional>

#include "platform/linux/graphics/d3d11.h"
#include "platform/linux/graphics/surface.h"
#include "platform/lock.h"

namespace corvana::graphics {

// What every object of one device shares: its identity, its lock, the flags it was made with and
// whether it was lost.
struct DeviceState {
  explicit DeviceState(UINT made) : flags(made) {}
  CLock mutex;
  const UINT flags;
  HRESULT loss GUARDED_BY(mutex) = S_OK;
};

// A reference to a layer object, given back when it goes.
template <typename Interface>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Interface* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->Release();
  }
  Interface* Get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For a call that hands out a new reference, which the Ref then holds.
  Interface** Put() {
    *this = Ref();
    return &object_;
  }

 private:
  Interface* object_ = nullptr;
};

// The pixels of a layer texture and the device it belongs to; null for another kind of object.
struct TexturePixels {
  std::shared_ptr<Surface> surface;
  std::shared_ptr<DeviceState> device;
  D3D11_TEXTURE2D_DESC description;
};
std::optional<TexturePixels> PixelsOf(IUnknown* texture);

// A texture of the device over pixels that a loader made.
HRESULT MakeTexture(ID3D11Device* device, std::shared_ptr<Surface> pixels, UINT bindFlags,
                    ID3D11Texture2D** texture);

}  // namespace corvana::graphics
