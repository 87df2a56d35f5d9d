// The device of the Direct3D 11 renderer: making it and its swap chain, the quad pipeline, frames,
// resizing, losing it and making it again.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"

namespace corvana {
namespace {

// The system's own software adapter, which no display should draw with.
constexpr UINT kSoftwareVendor = 0x1414;
constexpr UINT kSoftwareDevice = 0x8C;
constexpr int kAnyAdapter = -1;
constexpr D3D_FEATURE_LEVEL kFeatureLevel = D3D_FEATURE_LEVEL_11_1;
constexpr UINT kSwapBuffers = 2;
constexpr UINT kConstantBytes = 3 * sizeof(D3DXMATRIX);
constexpr float kFieldOfView = 1.5707964F;
constexpr float kNearPlane = 0.1F;
// The eye stands half the client height in front of the quads, so the far plane must lie beyond
// that in tall windows.
constexpr float kFarPlane = 1000.0F;

constexpr std::array<QuadVertex, kQuadVertices> kInitialCorners = {{{-160, 120, 0, 0, 0},
                                                                    {160, 120, 0, 1, 0},
                                                                    {-160, -120, 0, 0, 1},
                                                                    {-160, -120, 0, 0, 1},
                                                                    {160, 120, 0, 1, 0},
                                                                    {160, -120, 0, 1, 1}}};
constexpr std::array<uint32_t, kQuadVertices> kQuadIndices = {0, 1, 2, 3, 4, 5};

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }
bool IsEmpty(const RECT& rect) { return Width(rect) < 1 || Height(rect) < 1; }

// A lost device, which only a new one mends. A removed device is the one that a driver update or a
// reset of the adapter leaves.
bool IsDeviceLoss(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_HUNG || result == DXGI_ERROR_DEVICE_RESET ||
         result == DXGI_ERROR_DEVICE_REMOVED;
}

std::optional<std::vector<char>> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

CD3D11Adapter::CD3D11Adapter() {
  for (int index = 0; index < kCellCount; ++index) {
    quads_[static_cast<size_t>(index)] = std::make_unique<Quad>();
    auto cell = std::make_unique<Cell>();
    cell->index = index;
    cells_[static_cast<size_t>(index)] = std::move(cell);
  }
  ResetState();
}

CD3D11Adapter::~CD3D11Adapter() {
  Destroy();
  const Guard guard(resourceLock_);
  images_.Clear();
}

void CD3D11Adapter::ResetState() {
  created_ = false;
  scale_ = 1.0F;
  adapter_ = kAnyAdapter;
  format_ = DXGI_FORMAT_B8G8R8A8_UNORM;
  background_ = {0, 0, 0, 1};
  const Guard guard(fontLock_);
  fontSize_ = 0;
  textColour_ = kDefaultTextColour;
  outlineColour_ = kDefaultOutlineColour;
}

bool CD3D11Adapter::FindAdapter(int first) {
  const int start = first == kAnyAdapter ? 0 : first;
  for (int index = start;;) {
    ComPtr<IDXGIAdapter1> adapter;
    const HRESULT listed = factory_->EnumAdapters1(static_cast<UINT>(index), adapter.Put());
    // The search ends at the first index that has no adapter, a given one included.
    if (listed == DXGI_ERROR_NOT_FOUND) return false;
    DXGI_ADAPTER_DESC1 description{};
    if (SUCCEEDED(listed) && SUCCEEDED(adapter->GetDesc1(&description)) &&
        !(description.VendorId == kSoftwareVendor && description.DeviceId == kSoftwareDevice) &&
        SUCCEEDED(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                    D3D11_CREATE_DEVICE_BGRA_SUPPORT, &kFeatureLevel, 1,
                                    D3D11_SDK_VERSION, device_.Put(), nullptr, context_.Put()))) {
      adapter_ = index;
      return true;
    }
    const int next = index == first && first > 0 ? 0 : index + 1;
    index = next == first ? next + 1 : next;
  }
}

bool CD3D11Adapter::MakeSwapChain(HWND window, const RECT& client) {
  DXGI_SWAP_CHAIN_DESC1 description{};
  // A minimised window has no client area; its buffers keep the smallest size until it comes back.
  description.Width = static_cast<UINT>(std::max(1, Width(client)));
  description.Height = static_cast<UINT>(std::max(1, Height(client)));
  description.Format = format_;
  description.Stereo = FALSE;
  description.SampleDesc = {1, 0};
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = kSwapBuffers;
  description.Scaling = DXGI_SCALING_NONE;
  description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  description.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
  description.Flags = 0;
  return SUCCEEDED(factory_->CreateSwapChainForHwnd(device_.Get(), window, &description, nullptr,
                                                    nullptr, swapChain_.Put()));
}

bool CD3D11Adapter::MakeTargetView() {
  ComPtr<ID3D11Texture2D> buffer;
  if (FAILED(swapChain_->GetBuffer(0, IID_PPV_ARGS(buffer.Put())))) return false;
  return SUCCEEDED(device_->CreateRenderTargetView(buffer.Get(), nullptr, targetView_.Put()));
}

bool CD3D11Adapter::LoadShaders(const RECT& client) {
  const auto vertexCode = ReadWhole(folder_ + "texture_vs.fxo");
  const auto pixelCode = ReadWhole(folder_ + "texture_ps.fxo");
  if (!vertexCode || !pixelCode) return false;
  if (FAILED(device_->CreateVertexShader(vertexCode->data(), vertexCode->size(), nullptr,
                                         vertexShader_.Put())) ||
      FAILED(device_->CreatePixelShader(pixelCode->data(), pixelCode->size(), nullptr,
                                        pixelShader_.Put()))) {
    return false;
  }
  const std::array<D3D11_INPUT_ELEMENT_DESC, 2> elements = {
      {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
       {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
        D3D11_INPUT_PER_VERTEX_DATA, 0}}};
  if (FAILED(device_->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()),
                                        vertexCode->data(), vertexCode->size(),
                                        inputLayout_.Put()))) {
    return false;
  }
  D3D11_BUFFER_DESC constants{};
  constants.ByteWidth = kConstantBytes;
  constants.Usage = D3D11_USAGE_DYNAMIC;
  constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (FAILED(device_->CreateBuffer(&constants, nullptr, constants_.Put()))) return false;
  D3D11_SAMPLER_DESC sampler{};
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.MipLODBias = 0;
  sampler.MaxAnisotropy = 1;
  sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
  sampler.MinLOD = 0;
  sampler.MaxLOD = D3D11_FLOAT32_MAX;
  if (FAILED(device_->CreateSamplerState(&sampler, sampler_.Put()))) return false;
  if (!SetMatrices(client)) return false;
  BindPipeline(client);
  return true;
}

// One unit at z = 0 is one pixel, the origin is the centre of the client area and y points up.
bool CD3D11Adapter::SetMatrices(const RECT& client) {
  if (IsEmpty(client)) return true;
  const auto width = static_cast<float>(Width(client));
  const auto height = static_cast<float>(Height(client));
  std::array<D3DXMATRIX, 3> matrices{};
  D3DXMatrixIdentity(matrices.data());
  const D3DXVECTOR3 eye{0, 0, -height / 2};
  const D3DXVECTOR3 at{0, 0, 1 - height / 2};
  const D3DXVECTOR3 up{0, 1, 0};
  D3DXMatrixLookAtLH(&matrices[1], &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&matrices[2], kFieldOfView, width / height, kNearPlane,
                             std::max(kFarPlane, height));
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context_->Map(constants_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    return false;
  }
  // Shaders read their matrices by columns.
  auto* out = static_cast<D3DXMATRIX*>(mapped.pData);
  for (size_t index = 0; index < matrices.size(); ++index) {
    D3DXMatrixTranspose(&out[index], &matrices[index]);
  }
  context_->Unmap(constants_.Get(), 0);
  return true;
}

void CD3D11Adapter::BindPipeline(const RECT& client) {
  context_->IASetInputLayout(inputLayout_.Get());
  context_->VSSetShader(vertexShader_.Get(), nullptr, 0);
  ID3D11Buffer* const constants = constants_.Get();
  context_->VSSetConstantBuffers(0, 1, &constants);
  const D3D11_VIEWPORT viewport{0,
                                0,
                                static_cast<float>(std::max(1, Width(client))),
                                static_cast<float>(std::max(1, Height(client))),
                                0,
                                1};
  context_->RSSetViewports(1, &viewport);
  context_->PSSetShader(pixelShader_.Get(), nullptr, 0);
  ID3D11SamplerState* const sampler = sampler_.Get();
  context_->PSSetSamplers(0, 1, &sampler);
  ID3D11RenderTargetView* const view = targetView_.Get();
  context_->OMSetRenderTargets(1, &view, nullptr);
}

bool CD3D11Adapter::MakeQuadBuffers(Quad& quad) {
  quad.vertices.Reset();
  quad.indices.Reset();
  if (!quad.placed) quad.corners = kInitialCorners;
  D3D11_BUFFER_DESC vertices{};
  vertices.ByteWidth = sizeof(quad.corners);
  vertices.Usage = D3D11_USAGE_DYNAMIC;
  vertices.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  vertices.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  const D3D11_SUBRESOURCE_DATA vertexData{quad.corners.data(), 0, 0};
  D3D11_BUFFER_DESC indices{};
  indices.ByteWidth = sizeof(kQuadIndices);
  indices.Usage = D3D11_USAGE_DEFAULT;
  indices.BindFlags = D3D11_BIND_INDEX_BUFFER;
  const D3D11_SUBRESOURCE_DATA indexData{kQuadIndices.data(), 0, 0};
  return SUCCEEDED(device_->CreateBuffer(&vertices, &vertexData, quad.vertices.Put())) &&
         SUCCEEDED(device_->CreateBuffer(&indices, &indexData, quad.indices.Put()));
}

bool CD3D11Adapter::CreateDevice(HWND window, Argb background) {
  if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory_.Put())))) return false;
  if (!FindAdapter(adapter_)) return false;
  // Without the video interfaces no picture can show; Direct3D 9 serves such systems.
  if (FAILED(device_->QueryInterface(IID_PPV_ARGS(videoDevice_.Put()))) ||
      FAILED(context_->QueryInterface(IID_PPV_ARGS(videoContext_.Put())))) {
    return false;
  }
  ComPtr<ID3D11Multithread> multithread;
  if (FAILED(context_->QueryInterface(IID_PPV_ARGS(multithread.Put())))) return false;
  multithread->SetMultithreadProtected(TRUE);
  const D2D1_COLOR_F colour = ColourF(background);
  background_ = {colour.r, colour.g, colour.b, colour.a};
  RECT client{};
  if (!GetClientRect(window, &client)) return false;
  if (!MakeSwapChain(window, client) || !MakeTargetView() || !LoadShaders(client) || !Make2D()) {
    return false;
  }
  for (auto& quad : quads_) {
    if (!MakeQuadBuffers(*quad)) return false;
  }
  client_ = client;
  window_ = window;
  backgroundColour_ = background;
  created_ = true;
  return true;
}

int CD3D11Adapter::Create(HWND window, Argb background, const std::string& folder, int adapter) {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  if (created_ || device_) return 0;
  folder_ = folder;
  adapter_ = adapter;
  if (CreateDevice(window, background)) return 1;
  ReleaseDeviceObjects();
  ResetState();
  return 0;
}

void CD3D11Adapter::ReleaseDeviceObjects() {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  created_ = false;
  pendingClear_.reset();
  for (auto& quad : quads_) {
    quad->vertices.Reset();
    quad->indices.Reset();
  }
  for (auto& cell : cells_) ReleaseCellObjects(*cell);
  images_.ForEach([](Image& image) {
    image.view.Reset();
    image.texture.Reset();
  });
  for (auto& format : formats_) format.Reset();
  bitmap_.Reset();
  bitmapWidth_ = 0;
  bitmapHeight_ = 0;
  brushes_.clear();
  ReleaseTarget();
  drawFactory_.Reset();
  writeFactory_.Reset();
  sampler_.Reset();
  constants_.Reset();
  inputLayout_.Reset();
  pixelShader_.Reset();
  vertexShader_.Reset();
  videoContext_.Reset();
  videoDevice_.Reset();
  backBuffer_.Reset();
  targetView_.Reset();
  swapChain_.Reset();
  context_.Reset();
  device_.Reset();
  factory_.Reset();
}

void CD3D11Adapter::Destroy() {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  ReleaseDeviceObjects();
  for (auto& quad : quads_) *quad = Quad{};
  for (auto& cell : cells_) ResetCell(*cell);
  mainFont_.reset();
  fixedFonts_ = false;
  recreatePending_ = false;
  textureFilter_ = 0;
  filterChanged_ = false;
  ResetState();
}

HRESULT CD3D11Adapter::TestDevice() {
  // A re-creation that failed is tried again at the start of every frame, through the recovery.
  return recreatePending_ ? DXGI_ERROR_DEVICE_RESET : S_OK;
}

void CD3D11Adapter::RecoverDevice(HRESULT result, HWND window, Argb background) {
  if (!IsDeviceLoss(result)) return;
  Recreate(window, background);
}

bool CD3D11Adapter::Recreate(HWND window, Argb background) {
  const Guard fonts(fontLock_);
  const Guard resources(resourceLock_);
  // What the display asked for (fonts, colours, cells, images) stays; only the objects of the old
  // device go.
  ReleaseDeviceObjects();
  adapter_ = kAnyAdapter;
  if (!CreateDevice(window, background)) {
    ReleaseDeviceObjects();
    recreatePending_ = true;
    return false;
  }
  recreatePending_ = false;
  Restore();
  return true;
}

void CD3D11Adapter::Restore() {
  MakeFonts();
  MakeTextBrushes();
  for (auto& quad : quads_) {
    if (quad->placed) PlaceQuad(*quad);
  }
  images_.ForEach([this](Image& image) { LoadInto(image); });
  for (auto& cell : cells_) RestoreCell(*cell);
}

void CD3D11Adapter::Resize(HWND window, const RECT& client, Argb background) {
  if (!created_) return;
  // A minimised window has no client area: the buffers stay as they are until it comes back.
  if (IsEmpty(client)) return;
  {
    const Guard fonts(fontLock_);
    const Guard resources(resourceLock_);
    ReleaseTarget();
    context_->OMSetRenderTargets(0, nullptr, nullptr);
    targetView_.Reset();
    const HRESULT resized =
        swapChain_->ResizeBuffers(0, static_cast<UINT>(Width(client)),
                                  static_cast<UINT>(Height(client)), DXGI_FORMAT_UNKNOWN, 0);
    // Lost or not, a device whose buffers cannot be resized is made again.
    if (FAILED(resized)) {
      Recreate(window, background);
      return;
    }
    if (MakeTargetView() && MakeTarget() && MakeTextBrushes() && SetMatrices(client)) {
      client_ = client;
      BindPipeline(client);
      // Quads are placed around the centre of the client area, which has moved.
      for (auto& quad : quads_) {
        if (quad->placed) PlaceQuad(*quad);
      }
      return;
    }
  }
  Recreate(window, background);
}

void CD3D11Adapter::Clear(Argb colour) {
  if (!created_) return;
  // Made at the first drawing that needs it, so that a picture over the whole window spares it.
  pendingClear_ = colour;
}

void CD3D11Adapter::ClearPending() {
  if (!pendingClear_) return;
  const D2D1_COLOR_F floats = ColourF(*pendingClear_);
  pendingClear_.reset();
  const std::array<FLOAT, 4> channels = {floats.r, floats.g, floats.b, floats.a};
  context_->ClearRenderTargetView(targetView_.Get(), channels.data());
}

void CD3D11Adapter::BeginFrame() {
  if (!created_) return;
  if (FAILED(swapChain_->GetBuffer(0, IID_PPV_ARGS(backBuffer_.Put())))) return;
  // A flip-model presentation unbinds the back buffer, so every frame binds it again.
  ID3D11RenderTargetView* const view = targetView_.Get();
  context_->OMSetRenderTargets(1, &view, nullptr);
}

void CD3D11Adapter::EndFrame() {
  if (created_) ClearPending();
  backBuffer_.Reset();
}

HRESULT CD3D11Adapter::Present(const RECT* /*client*/) {
  if (!created_) return S_OK;
  ClearPending();
  const DXGI_PRESENT_PARAMETERS parameters{};
  return swapChain_->Present1(0, 0, &parameters);
}

void CD3D11Adapter::SetTextureFilter(uint32_t filter) {
  const Guard resources(resourceLock_);
  if (filter == textureFilter_) return;
  textureFilter_ = filter;
  filterChanged_ = true;
}

CellOptions CD3D11Adapter::GetCellOptions(int index) {
  if (index < 0 || index >= kCellCount) return nullptr;
  const Guard guard(resourceLock_);
  return quads_[static_cast<size_t>(index)].get();
}

bool CD3D11Adapter::PlaceQuad(Quad& quad) {
  const LONG x0 = quad.rect.left - Width(client_) / 2;
  const LONG x1 = x0 + Width(quad.rect);
  const LONG y0 = Height(client_) / 2 - quad.rect.top;
  const LONG y1 = y0 - Height(quad.rect);
  const std::array<std::array<LONG, 2>, kQuadVertices> positions = {
      {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}}};
  for (size_t index = 0; index < positions.size(); ++index) {
    quad.corners[index].x = static_cast<float>(positions[index][0]);
    quad.corners[index].y = static_cast<float>(positions[index][1]);
  }
  if (!quad.vertices) return false;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context_->Map(quad.vertices.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    return false;
  }
  std::memcpy(mapped.pData, quad.corners.data(), sizeof(quad.corners));
  context_->Unmap(quad.vertices.Get(), 0);
  return true;
}

void CD3D11Adapter::SetCellViewport(CellOptions options, const RECT* rect) {
  if (!options || !rect) return;
  const Guard guard(resourceLock_);
  auto* quad = static_cast<Quad*>(options);
  quad->rect = *rect;
  quad->placed = true;
  if (created_) PlaceQuad(*quad);
}

}  // namespace corvana
