#include "support/windows/direct3d11_video.h"

#include "platform/d3d11.h"
#include "render/com_ptr.h"

namespace corvana::test {

bool SystemHasDirect3D11Video() {
  ComPtr<ID3D11Device> device;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                               D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1, D3D11_SDK_VERSION,
                               device.Put(), nullptr, nullptr))) {
    return false;
  }
  ComPtr<ID3D11VideoDevice> video;
  return SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(video.Put())));
}

}  // namespace corvana::test
