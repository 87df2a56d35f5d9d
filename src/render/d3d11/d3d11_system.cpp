/*
 * Connects the adapter probing interfaces to DXGI and Direct3D 11. SystemDirect3D11 returns two
 * functions and calls neither: one opens a list of adapters, the other makes the renderer. The
 * list wraps each adapter it finds in an object that can give its identifiers and try out a
 * device.
 */
#include "render/d3d11/d3d11_system.h"

#include "render/com_ptr.h"
#include "render/d3d11/d3d11_adapter.h"

namespace corvana {
namespace {

class DxgiAdapter final : public IProbedAdapter {
 public:
  explicit DxgiAdapter(ComPtr<IDXGIAdapter1> adapter) : adapter_(std::move(adapter)) {}

  bool Identify(uint32_t& vendor, uint32_t& device) override {
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter_->GetDesc1(&description))) return false;
    vendor = description.VendorId;
    device = description.DeviceId;
    return true;
  }
  // Asks for neither the device nor its context: only whether one can be made.
  bool MakesDevice() override {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    // Direct3D requires the unknown driver type when an adapter is named. Direct2D needs BGRA
    // support to share the device, and level 11.1 is the only one offered, so an adapter below it
    // fails.
    return SUCCEEDED(D3D11CreateDevice(adapter_.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                       D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1,
                                       D3D11_SDK_VERSION, nullptr, nullptr, nullptr));
  }

 private:
  ComPtr<IDXGIAdapter1> adapter_;
};

class DxgiAdapterList final : public IAdapterList {
 public:
  explicit DxgiAdapterList(ComPtr<IDXGIFactory2> factory) : factory_(std::move(factory)) {}

  Listing At(uint32_t index, std::unique_ptr<IProbedAdapter>& adapter) override {
    ComPtr<IDXGIAdapter1> listed;
    const HRESULT result = factory_->EnumAdapters1(index, listed.Put());
    // The end is told apart from an entry that failed; in both cases adapter is left untouched.
    if (result == DXGI_ERROR_NOT_FOUND) return Listing::End;
    if (FAILED(result)) return Listing::Unlisted;
    adapter = std::make_unique<DxgiAdapter>(std::move(listed));
    return Listing::Found;
  }

 private:
  ComPtr<IDXGIFactory2> factory_;
};

}  // namespace

Direct3D11Side SystemDirect3D11() {
  Direct3D11Side side;
  side.openAdapters = []() -> std::unique_ptr<IAdapterList> {
    ComPtr<IDXGIFactory2> factory;
    // Without a factory the caller gets null instead of a list.
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.Put())))) return nullptr;
    return std::make_unique<DxgiAdapterList>(std::move(factory));
  };
  side.makeRenderer = [] { return std::make_shared<CD3D11Adapter>(); };
  return side;
}

}  // namespace corvana
