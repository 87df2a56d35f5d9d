// The device of the Direct3D 9 renderer: making it, losing it, resizing and presenting.

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/text/paths.h"
#include "platform/library.h"
#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"
#include "render/d3d9/monitors.h"

namespace corvana {
namespace {

constexpr UINT kSdkVersion = D3D_SDK_VERSION;
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Presents at once, without waiting for the display; not every SDK names it.
constexpr DWORD kPresentForceImmediate = 0x100;

using CreateDirect3D9 = IDirect3D9* WINAPI(UINT);
using CreateDirect3D9Ex = HRESULT WINAPI(UINT, IDirect3D9Ex**);

// The system's library first; then one beside the host, which a host may bring.
platform::Library LoadDirect3D9() {
  const std::string fileName = platform::Library::FileName("d3d9");
  platform::Library library = platform::Library::Load(fileName);
  if (!library) {
    if (const auto folder = GetHostExeFolder()) {
      library = platform::Library::Load(JoinPath(*folder, fileName));
    }
  }
  return library;
}

// Vertex processing in the device's hardware first, then mixed, then in software.
constexpr std::array<DWORD, 3> kBehaviours = {D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                              D3DCREATE_MIXED_VERTEXPROCESSING,
                                              D3DCREATE_SOFTWARE_VERTEXPROCESSING};

void SetPlainPresentation(D3DPRESENT_PARAMETERS& presentation) {
  presentation.BackBufferCount = 1;
  presentation.SwapEffect = D3DSWAPEFFECT_COPY;
}

}  // namespace

CD3D9Adapter::CD3D9Adapter() { ResetState(); }

CD3D9Adapter::~CD3D9Adapter() {
  Destroy();
  const Guard guard(resourceLock_);
  cells_.clear();
  images_.Clear();
}

void CD3D9Adapter::ResetState() {
  line_.Reset();
  quad_.Reset();
  layerSurface_.Reset();
  layer_.Reset();
  deviceEx_.Reset();
  device_.Reset();
  direct3DEx_.Reset();
  direct3D_.Reset();
  presentation_ = {};
  layerFormat_ = D3DFMT_UNKNOWN;
  extended_ = false;
  created_ = false;
  textureFilter_ = D3DTEXF_PYRAMIDALQUAD;
  filterChanged_ = false;
  const Guard guard(fontLock_);
  fontSize_ = 0;
  textColour_ = kDefaultTextColour;
  outlineColour_ = kDefaultOutlineColour;
}

bool CD3D9Adapter::CreateDirect3D() {
  if (!library_) library_ = LoadDirect3D9();
  if (!library_) return false;
  CreateDirect3D9Ex* createEx = nullptr;
  CreateDirect3D9* create = nullptr;
  if (library_.Find("Direct3DCreate9Ex", createEx)) {
    if (SUCCEEDED(createEx(kSdkVersion, direct3DEx_.Put()))) {
      direct3D_ = ComPtr<IDirect3D9>(direct3DEx_);
      extended_ = IsWindows7OrGreater();
    }
  } else if (library_.Find("Direct3DCreate9", create)) {
    direct3D_.Attach(create(kSdkVersion));
  }
  return static_cast<bool>(direct3D_);
}

bool CD3D9Adapter::CreateDevice(HWND window, const RECT& backBuffer) {
  presentation_ = {};
  presentation_.BackBufferWidth = static_cast<UINT>(backBuffer.right - backBuffer.left);
  presentation_.BackBufferHeight = static_cast<UINT>(backBuffer.bottom - backBuffer.top);
  presentation_.BackBufferFormat = D3DFMT_UNKNOWN;
  presentation_.BackBufferCount = extended_ ? 4 : 1;
  presentation_.MultiSampleType = D3DMULTISAMPLE_NONE;
  presentation_.SwapEffect = extended_ ? D3DSWAPEFFECT_FLIPEX : D3DSWAPEFFECT_COPY;
  presentation_.hDeviceWindow = window;
  presentation_.Windowed = TRUE;
  presentation_.EnableAutoDepthStencil = FALSE;
  presentation_.Flags = D3DPRESENTFLAG_VIDEO;
  presentation_.FullScreen_RefreshRateInHz = 0;
  presentation_.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

  const int passes = extended_ ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (const DWORD behaviour : kBehaviours) {
      DWORD flags = behaviour | D3DCREATE_MULTITHREADED;
      if (extended_) {
        flags |= D3DCREATE_ENABLE_PRESENTSTATS;
        if (SUCCEEDED(direct3DEx_->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, flags,
                                                  &presentation_, nullptr, deviceEx_.Put()))) {
          device_ = ComPtr<IDirect3DDevice9>(deviceEx_);
          return true;
        }
      } else if (SUCCEEDED(direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                   flags, &presentation_, device_.Put()))) {
        return true;
      }
    }
    // A system that offers 9Ex but cannot make such a device may still make a plain one.
    extended_ = false;
    SetPlainPresentation(presentation_);
  }
  return false;
}

bool CD3D9Adapter::MakeLayer(UINT width, UINT height, Argb background) {
  if (FAILED(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, layerFormat_,
                                    D3DPOOL_DEFAULT, layer_.Put(), nullptr))) {
    return false;
  }
  ApplyTextureFilter();
  if (FAILED(layer_->GetSurfaceLevel(0, layerSurface_.Put()))) return false;
  if (!MakeQuad(width, height)) return false;
  return SUCCEEDED(device_->ColorFill(layerSurface_.Get(), nullptr, background));
}

bool CD3D9Adapter::MakeQuad(UINT width, UINT height) {
  static_assert(sizeof(Vertex) == 28, "the vertex format that the quad is drawn with");
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const std::array<Vertex, 4> corners = {
      Vertex{0, 0, 0, 1, kWhite, 0, 0}, Vertex{w, 0, 0, 1, kWhite, 1, 0},
      Vertex{w, h, 0, 1, kWhite, 1, 1}, Vertex{0, h, 0, 1, kWhite, 0, 1}};
  if (FAILED(device_->CreateVertexBuffer(sizeof(corners), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                         kQuadFvf, D3DPOOL_DEFAULT, quad_.Put(), nullptr))) {
    return false;
  }
  void* bytes = nullptr;
  if (FAILED(quad_->Lock(0, 0, &bytes, 0))) return false;
  std::memcpy(bytes, corners.data(), sizeof(corners));
  quad_->Unlock();
  return true;
}

void CD3D9Adapter::ApplyTextureFilter() {
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, textureFilter_);
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, textureFilter_);
  // A mip level is picked by none, the nearest or a blend; the smoother filters have no mip form,
  // and the blend is the nearest to them.
  const uint32_t mip = std::min<uint32_t>(textureFilter_, D3DTEXF_LINEAR);
  device_->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
  filterChanged_ = false;
}

int CD3D9Adapter::Create(HWND window, Argb background, const std::string& /*folder*/,
                         int /*adapter*/) {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  if (direct3D_) return 0;
  if (!CreateDirect3D()) return 0;
  D3DDISPLAYMODE mode{};
  if (FAILED(direct3D_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
    DestroyDevice();
    return 0;
  }
  // A back buffer as large as the largest monitor needs no reset when the window grows.
  const RECT backBuffer = LargestMonitorArea(CMonitors::Enumerate());
  if (!CreateDevice(window, backBuffer)) {
    DestroyDevice();
    return 0;
  }
  // A windowed back buffer asked for in format 0 has the display's format.
  layerFormat_ = presentation_.BackBufferFormat != D3DFMT_UNKNOWN ? presentation_.BackBufferFormat
                                                                  : mode.Format;
  if (!MakeLayer(presentation_.BackBufferWidth, presentation_.BackBufferHeight, background)) {
    DestroyDevice();
    return 0;
  }
  if (FAILED(D3DXCreateLine(device_.Get(), line_.Put()))) line_.Reset();
  window_ = window;
  background_ = background;
  created_ = true;
  return 1;
}

void CD3D9Adapter::DestroyDevice() {
  const Guard fonts(fontLock_);
  for (auto& font : fonts_) font.Reset();
  ResetState();
}

void CD3D9Adapter::Destroy() {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  DestroyDevice();
  mainFont_.reset();
  recreatePending_ = false;
}

HRESULT CD3D9Adapter::TestDevice() {
  // A re-creation that failed is tried again at the start of every frame, through the recovery.
  if (recreatePending_) return D3DERR_DEVICENOTRESET;
  if (!device_) return 0;
  // A 9Ex device reports a hung or removed device only here; its cooperative level stays fine.
  if (extended_) return deviceEx_->CheckDeviceState(window_);
  return device_->TestCooperativeLevel();
}

bool CD3D9Adapter::ResetExtended() {
  if (FAILED(deviceEx_->ResetEx(&presentation_, nullptr))) return false;
  if (line_) line_->OnResetDevice();
  return true;
}

void CD3D9Adapter::RecoverDevice(HRESULT result, HWND window, Argb background) {
  if (result == D3DERR_DEVICELOST && !recreatePending_) {
    // The device cannot be reset yet; a later test says when it can.
    if (line_) line_->OnLostDevice();
    return;
  }
  if (extended_ && deviceEx_ && !recreatePending_) {
    // A 9Ex device keeps its resources through a reset.
    if (ResetExtended()) return;
  }
  Recreate(window, background);
}

bool CD3D9Adapter::Recreate(HWND window, Argb background) {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  const uint32_t filter = textureFilter_;
  const int fontSize = fontSize_;
  const Argb textColour = textColour_;
  const Argb outlineColour = outlineColour_;
  DestroyDevice();
  // Surfaces belong to the device that made them: the cells and images let theirs go and keep
  // what makes them again.
  for (auto& [key, cell] : cells_) cell->surface.Reset();
  images_.ForEach([](Image& image) { image.surface.Reset(); });
  textureFilter_ = filter;
  filterChanged_ = true;
  recreatePending_ = Create(window, background, {}, -1) == 0;
  // A creation that failed has reset these; the next attempt needs them as they were.
  textureFilter_ = filter;
  fontSize_ = fontSize;
  textColour_ = textColour;
  outlineColour_ = outlineColour;
  if (recreatePending_) return false;
  Restore();
  return true;
}

void CD3D9Adapter::Restore() {
  MakeFonts();
  images_.ForEach([this](Image& image) { LoadInto(image); });
  for (auto& [key, cell] : cells_) {
    if (cell->hasPicture) FillSurface(*cell);
  }
}

void CD3D9Adapter::Resize(HWND window, const RECT& client, Argb background) {
  if (!created_ || !extended_ || !deviceEx_) return;
  const auto width = client.right - client.left;
  const auto height = client.bottom - client.top;
  if (width < 1 || height < 1) return;
  const auto newWidth = static_cast<UINT>(width);
  const auto newHeight = static_cast<UINT>(height);
  if (newWidth == presentation_.BackBufferWidth && newHeight == presentation_.BackBufferHeight &&
      !filterChanged_) {
    return;
  }
  const Guard resources(resourceLock_);
  presentation_.BackBufferWidth = newWidth;
  presentation_.BackBufferHeight = newHeight;
  deviceEx_->CheckDeviceState(window);
  if (FAILED(deviceEx_->ResetEx(&presentation_, nullptr))) return;
  layerSurface_.Reset();
  layer_.Reset();
  quad_.Reset();
  if (!MakeLayer(newWidth, newHeight, background)) {
    // Without its picture layer the device is of no use; the next frame makes it again.
    recreatePending_ = true;
  }
}

int CD3D9Adapter::Begin2D() {
  if (!created_) return 0;
  return SUCCEEDED(device_->BeginScene()) ? 1 : 0;
}

HRESULT CD3D9Adapter::End2D() {
  if (!created_) return 0;
  return device_->EndScene();
}

HRESULT CD3D9Adapter::Present(const RECT* client) {
  if (!created_) return 0;
  // A lost device shows in the device test at the start of the next frame.
  if (extended_) {
    deviceEx_->PresentEx(nullptr, nullptr, nullptr, nullptr, kPresentForceImmediate);
  } else if (client) {
    device_->Present(client, client, nullptr, nullptr);
  }
  return 0;
}

void CD3D9Adapter::DrawRenderTarget() {
  if (!created_) return;
  device_->SetTexture(0, layer_.Get());
  device_->SetStreamSource(0, quad_.Get(), 0, sizeof(Vertex));
  device_->SetFVF(kQuadFvf);
  device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

void CD3D9Adapter::ClearTarget(const RECT* rect, Argb colour) {
  if (!created_) return;
  device_->ColorFill(layerSurface_.Get(), rect, colour);
}

void CD3D9Adapter::FillCellBackground(const RECT* rect, Argb colour) {
  if (!created_ || !rect) return;
  device_->ColorFill(layerSurface_.Get(), rect, colour);
}

void CD3D9Adapter::SetTextureFilter(uint32_t filter) {
  if (filter == textureFilter_) return;
  textureFilter_ = filter;
  filterChanged_ = true;
}

CellOptions CD3D9Adapter::GetCellOptions(int index) {
  if (index < 0 || index >= kCellCount) return nullptr;
  return reinterpret_cast<CellOptions>(&cellOptions_[static_cast<size_t>(index)]);
}

}  // namespace corvana
