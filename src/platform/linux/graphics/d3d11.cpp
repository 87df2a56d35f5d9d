// The graphics layer's DXGI and Direct3D 11: the factory and its one adapter, devices with their
// resources, views and shader stage, the video processor, and flip-model swap chains that show in
// X windows. It refuses what the system refuses: a second map, a copy or a pass over a mapped
// resource, an unmap of what is not mapped, a copy that overruns its target, an NV12 texture of
// odd sides, a resize while a buffer or a view of it is held, and a draw after a presentation has
// unbound the back buffer. A map hands out memory of its own, whose rows lie wider apart than the
// pixels need, as a driver lays them out; it reaches the resource at Unmap.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "platform/linux/graphics/d3dx11.h"
#include "platform/linux/graphics/device11.h"
#include "platform/linux/graphics/faults.h"
#include "platform/linux/graphics/gdi_objects.h"
#include "platform/linux/graphics/image_file.h"
#include "platform/linux/graphics/x_window.h"
#include "platform/lock.h"

namespace corvana::graphics {
namespace {

// The one adapter that the layer lists: a hardware one, not the system's software adapter.
constexpr UINT kAdapterVendor = 0x1AF4;
constexpr UINT kAdapterDevice = 0x1050;
constexpr UINT kMaxSide = 16384;
// Drivers lay mapped rows out wider than the pixels, so code that ignores RowPitch shows it.
constexpr size_t kMappedRowAlignment = 256;
// What a mapping holds where nothing was written: contents that nobody should rely on.
constexpr uint8_t kUndefinedByte = 0xCD;
// The quad shaders' vertex: a position of three floats, then a texture coordinate of two.
using QuadVertex = std::array<float, 5>;
constexpr UINT kQuadVertexStride = sizeof(QuadVertex);

CPlainLock statesMutex;
// Of the devices alive.
std::set<std::shared_ptr<DeviceState>> states GUARDED_BY(statesMutex);

template <typename Interface>
HRESULT Answer(IUnknown* object, REFIID id, void** out) {
  if (id == Interface::kInterfaceId && !IsInterfaceHidden(id)) {
    object->AddRef();
    *out = static_cast<Interface*>(object);
    return S_OK;
  }
  return E_NOINTERFACE;
}

struct MappedRows;

// What a map of a resource hands out: memory of its own, so that what is written reaches the
// resource only at Unmap, as it does through a driver's upload memory. Given back, the memory stays
// and is filled with a mark, so that a write through a pointer kept past Unmap reaches nothing that
// is drawn; the next map, or the resource's end, finds the mark broken and counts the fault. A
// texture's mapping keeps, in place of the mark, the copy of the rows that it wrote back, with the
// bytes past each row's end marked: while the texture holds those rows, a map finds a late write as
// a row that differs, and need not copy the rest in again. Before the texture changes otherwise,
// the mapping is checked and marked.
class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { CheckMark(); }

  bool IsOpen() const { return open_; }
  // Bytes of that size, where nothing is written yet: their contents are undefined.
  uint8_t* Open(size_t size) {
    CheckMark();
    if (bytes_.size() != size) bytes_.assign(size, kUndefinedByte);
    open_ = true;
    return bytes_.data();
  }
  std::span<const uint8_t> Bytes() const { return bytes_; }
  // For a texture: its rows as a map lays them out, each checked and copied in one pass.
  uint8_t* OpenRows(const Surface& pixels, const MappedRows& rows);
  // Its rows written back to the texture, the copy kept.
  void CloseRows(Surface& pixels, const MappedRows& rows);
  // Before the texture's pixels change otherwise than through its mapping.
  void Settle(const Surface& pixels, const MappedRows& rows);
  void Close() {
    std::fill(bytes_.begin(), bytes_.end(), kUndefinedByte);
    open_ = false;
  }

 private:
  void CheckMark() {
    if (open_ || bytes_.empty()) return;
    // Every byte equals the first, and the first is the mark.
    if (bytes_[0] != kUndefinedByte ||
        std::memcmp(bytes_.data(), bytes_.data() + 1, bytes_.size() - 1) != 0) {
      CountRefusal(Refusal::WriteAfterUnmap);
      std::fill(bytes_.begin(), bytes_.end(), kUndefinedByte);
    }
  }

  // Whether row `row` is as it was written back, false when it was written since.
  bool Kept(const Surface& pixels, const MappedRows& rows, size_t row) const;

  std::vector<uint8_t> bytes_;
  bool open_ = false;
  bool mirrors_ = false;  // closed, holding the rows that the texture holds
};

class Texture2D final : public Counted<ID3D11Texture2D> {
 public:
  Texture2D(std::shared_ptr<DeviceState> device, const D3D11_TEXTURE2D_DESC& description,
            std::shared_ptr<Surface> surface)
      : device_(std::move(device)), description_(description), surface_(std::move(surface)) {}

  HRESULT QueryInterface(REFIID id, void** object) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* description) override {
    if (description) *description = description_;
  }

  ~Texture2D() override;
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  const std::shared_ptr<DeviceState>& Device() const { return device_; }
  const D3D11_TEXTURE2D_DESC& Description() const { return description_; }
  // The pixels to read, which may be those of the texture that it was copied from last.
  const std::shared_ptr<Surface>& Pixels() const { return surface_; }
  // A flip-model chain shows one buffer while the other is drawn on: the two trade their pixels,
  // and whatever either shows of other textures.
  void Exchange(Texture2D& other);
  void Resized(std::shared_ptr<Surface> surface, UINT width, UINT height);
  bool Mapped() const { return mapping.IsOpen(); }
  Mapping mapping;           // under the device's mutex
  bool chainBuffer = false;  // a swap chain's, shown in its window

  // A whole copy of an NV12 texture, the picture's way from its upload texture to the one that
  // the video processor reads, or of a picture into a back buffer, is put off: the copy shows the
  // pixels of its source until one of the two is written, and a write over the whole of either
  // hands the pixels to the other without copying them. Both are the device's and under its mutex.
  static bool Lends(const Texture2D& from, const Texture2D& to) {
    return from.description_.Format == DXGI_FORMAT_NV12 || to.chainBuffer;
  }
  void Borrow(Texture2D& from);
  // The texture whose pixels this one shows, if any.
  Texture2D* Lender() const { return lender_; }
  // Moves the texture's pixels, and those of the textures that show them, into `surface`.
  void Adopt(std::shared_ptr<Surface> surface);
  // The pixels to write on, the texture's own, which no other texture shows.
  Surface& Own();
  // The same, for a write over the whole texture, which reads nothing of what it held.
  Surface& Replace();

 private:
  void Unlink();
  void HandOver();
  // Before the pixels change otherwise than through the texture's mapping.
  void Changing();

  std::shared_ptr<DeviceState> device_;
  D3D11_TEXTURE2D_DESC description_;
  std::shared_ptr<Surface> surface_;
  // Under the device's mutex. While the texture shows the pixels of another, `lender_` is that
  // texture and `own_` its own pixels, kept for its next write; `borrowers_` show this one's.
  Texture2D* lender_ = nullptr;
  std::shared_ptr<Surface> own_;
  std::vector<Texture2D*> borrowers_;
};

class Buffer11 final : public Counted<ID3D11Buffer> {
 public:
  Buffer11(std::shared_ptr<DeviceState> device, const D3D11_BUFFER_DESC& description)
      : device_(std::move(device)), description_(description), bytes_(description.ByteWidth) {}
  const std::shared_ptr<DeviceState>& Device() const { return device_; }
  const D3D11_BUFFER_DESC& Description() const { return description_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  bool Mapped() const { return mapping.IsOpen(); }
  Mapping mapping;  // under the device's mutex: the new contents while mapped

 private:
  std::shared_ptr<DeviceState> device_;
  D3D11_BUFFER_DESC description_;
  std::vector<uint8_t> bytes_;
};

// A GDI context over a texture that GDI may draw on, between GetDC and ReleaseDC.
class DxgiSurface final : public Counted<IDXGISurface1> {
 public:
  explicit DxgiSurface(Texture2D* texture) : texture_(texture) {}
  ~DxgiSurface() override {
    if (context_) FreeSurfaceContext(context_);
  }
  HRESULT GetDC(BOOL /*discard*/, HDC* context) override {
    const D3D11_TEXTURE2D_DESC& description = texture_->Description();
    if (!context || context_ || (description.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0) {
      return DXGI_ERROR_INVALID_CALL;
    }
    context_ = MakeSurfaceContext(texture_->Pixels());
    *context = context_;
    return S_OK;
  }
  HRESULT ReleaseDC(RECT* /*dirty*/) override {
    if (!context_) return DXGI_ERROR_INVALID_CALL;
    FreeSurfaceContext(context_);
    context_ = nullptr;
    return S_OK;
  }
  Texture2D* Texture() const { return texture_.Get(); }

 private:
  Ref<Texture2D> texture_;
  HDC context_ = nullptr;
};

HRESULT Texture2D::QueryInterface(REFIID id, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (id == ID3D11Texture2D::kInterfaceId) return Answer<ID3D11Texture2D>(this, id, object);
  if ((id == IDXGISurface::kInterfaceId || id == IDXGISurface1::kInterfaceId) &&
      description_.Format == DXGI_FORMAT_B8G8R8A8_UNORM) {
    IDXGISurface1* surface = new DxgiSurface(this);
    *object = surface;
    return S_OK;
  }
  return E_NOINTERFACE;
}

Texture2D* TextureOf(IUnknown* resource) { return dynamic_cast<Texture2D*>(resource); }

// A view holds its resource, as the system's views do.
template <typename Interface>
class View final : public Counted<Interface> {
 public:
  explicit View(Texture2D* texture) : texture_(texture) {}
  Texture2D* Texture() const { return texture_.Get(); }

 private:
  Ref<Texture2D> texture_;
};
using RenderTargetView = View<ID3D11RenderTargetView>;
using ShaderResourceView = View<ID3D11ShaderResourceView>;
using InputView = View<ID3D11VideoProcessorInputView>;
using OutputView = View<ID3D11VideoProcessorOutputView>;

class VertexShader11 final : public Counted<ID3D11VertexShader> {};
class PixelShader11 final : public Counted<ID3D11PixelShader> {};
class InputLayout11 final : public Counted<ID3D11InputLayout> {};
class Sampler11 final : public Counted<ID3D11SamplerState> {};
class Enumerator11 final : public Counted<ID3D11VideoProcessorEnumerator> {};

struct StreamState {
  bool sourceOn = false;
  RECT source{};
  bool destinationOn = false;
  RECT destination{};
  bool rotationOn = false;
  D3D11_VIDEO_PROCESSOR_ROTATION rotation = D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
  D3D11_VIDEO_PROCESSOR_COLOR_SPACE colour{};
};

// An undefined range is studio range, as for any YCbCr video.
YuvColours ColoursOf(const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& space) {
  return {space.YCbCr_Matrix != 0 ? YuvMatrix::Bt709 : YuvMatrix::Bt601,
          space.Nominal_Range == D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255 ? YuvRange::Full
                                                                           : YuvRange::Studio};
}
class Processor11 final : public Counted<ID3D11VideoProcessor> {
 public:
  std::array<StreamState, 2> streams;
};

enum class ShaderKind : uint32_t { Pixel = 0, Vertex = 1 };

// Whether the bytes are a compiled shader container of that kind for model 4.0: "DXBC", its size,
// its chunks, and a program chunk whose version token names the kind.
bool IsShaderCode(const void* code, SIZE_T length, ShaderKind kind) {
  constexpr size_t kHeader = 32;
  if (!code || length < kHeader) return false;
  const auto* bytes = static_cast<const uint8_t*>(code);
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof(value));
    return value;
  };
  if (std::memcmp(bytes, "DXBC", 4) != 0 || word(24) != length) return false;
  const uint32_t chunks = word(28);
  if (chunks > (length - kHeader) / 4) return false;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    const uint32_t offset = word(kHeader + size_t{chunk} * 4);
    if (offset > length - 12) return false;
    const uint32_t size = word(offset + 4);
    if (size > length - offset - 8) return false;
    if (std::memcmp(bytes + offset, "SHDR", 4) != 0 &&
        std::memcmp(bytes + offset, "SHEX", 4) != 0) {
      continue;
    }
    const uint32_t version = word(offset + 8);
    const uint32_t major = (version >> 4) & 0xF;
    return (version >> 16) == static_cast<uint32_t>(kind) && major >= 4;
  }
  return false;
}

std::optional<PixelFormat> PixelFormatOf(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM: return PixelFormat::Argb;
    case DXGI_FORMAT_NV12: return PixelFormat::Nv12;
    default: return std::nullopt;
  }
}

// The rows of a texture as a map lays them out, NV12's chroma rows after its luma rows, each a
// little wider than its pixels.
struct MappedRows {
  size_t count, bytes, pitch;
};
MappedRows RowsOf(const Surface& pixels) {
  const bool nv12 = pixels.Format() == PixelFormat::Nv12;
  const size_t bytes = size_t{pixels.Width()} * (nv12 ? 1 : 4);
  const size_t count = pixels.Height() + (nv12 ? pixels.Height() / 2 : 0);
  return {count, bytes, (bytes + kMappedRowAlignment) & ~(kMappedRowAlignment - 1)};
}

// Every byte equals the first, and the first is the mark.
bool Marked(const uint8_t* bytes, size_t size) {
  return size == 0 || (bytes[0] == kUndefinedByte && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

bool Mapping::Kept(const Surface& pixels, const MappedRows& rows, size_t row) const {
  const uint8_t* line = bytes_.data() + row * rows.pitch;
  if (!mirrors_) return Marked(line, rows.pitch);
  return std::memcmp(line, pixels.Bytes() + row * pixels.Pitch(), rows.bytes) == 0 &&
         Marked(line + rows.bytes, rows.pitch - rows.bytes);
}

uint8_t* Mapping::OpenRows(const Surface& pixels, const MappedRows& rows) {
  const size_t size = rows.pitch * rows.count;
  if (bytes_.size() != size) {
    CheckMark();
    bytes_.assign(size, kUndefinedByte);
    mirrors_ = false;
  }
  bool intact = true;
  for (size_t row = 0; row < rows.count; ++row) {
    uint8_t* line = bytes_.data() + row * rows.pitch;
    const bool kept = Kept(pixels, rows, row);
    intact = intact && kept;
    // A row that the texture holds already is not copied again.
    if (kept && mirrors_) continue;
    std::memcpy(line, pixels.Bytes() + row * pixels.Pitch(), rows.bytes);
    if (!kept) std::memset(line + rows.bytes, kUndefinedByte, rows.pitch - rows.bytes);
  }
  if (!intact) CountRefusal(Refusal::WriteAfterUnmap);
  mirrors_ = false;
  open_ = true;
  return bytes_.data();
}

void Mapping::CloseRows(Surface& pixels, const MappedRows& rows) {
  for (size_t row = 0; row < rows.count; ++row) {
    std::memcpy(pixels.Bytes() + row * pixels.Pitch(), bytes_.data() + row * rows.pitch,
                rows.bytes);
  }
  open_ = false;
  mirrors_ = true;
}

void Mapping::Settle(const Surface& pixels, const MappedRows& rows) {
  if (!mirrors_) return;
  bool intact = true;
  for (size_t row = 0; row < rows.count && intact; ++row) intact = Kept(pixels, rows, row);
  if (!intact) CountRefusal(Refusal::WriteAfterUnmap);
  std::fill(bytes_.begin(), bytes_.end(), kUndefinedByte);
  mirrors_ = false;
}

class Context11;

class Device11 final : public Counted<ID3D11Device> {
 public:
  explicit Device11(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {
    const PlainGuard guard(statesMutex);
    states.insert(state_);
  }
  ~Device11() override {
    const PlainGuard guard(statesMutex);
    states.erase(state_);
  }

  HRESULT QueryInterface(REFIID id, void** object) override;
  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* description, const D3D11_SUBRESOURCE_DATA* data,
                       ID3D11Buffer** buffer) override {
    const Guard guard(state_->mutex);
    if (!description || !buffer || description->ByteWidth == 0) return E_INVALIDARG;
    *buffer = nullptr;
    if ((description->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0 &&
        description->ByteWidth % 16 != 0) {
      return E_INVALIDARG;
    }
    if (description->Usage == D3D11_USAGE_DYNAMIC &&
        description->CPUAccessFlags != D3D11_CPU_ACCESS_WRITE) {
      return E_INVALIDARG;
    }
    if (description->Usage == D3D11_USAGE_DEFAULT && description->CPUAccessFlags != 0) {
      return E_INVALIDARG;
    }
    if (FAILED(state_->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    auto* made = new Buffer11(state_, *description);
    if (data && data->pSysMem)
      std::memcpy(made->Bytes().data(), data->pSysMem, description->ByteWidth);
    *buffer = made;
    return S_OK;
  }
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description,
                          const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) override {
    const Guard guard(state_->mutex);
    if (!description || !texture) return E_INVALIDARG;
    *texture = nullptr;
    const D3D11_TEXTURE2D_DESC& wanted = *description;
    const auto format = PixelFormatOf(wanted.Format);
    if (!format || wanted.MipLevels != 1 || wanted.ArraySize != 1 || wanted.SampleDesc.Count != 1 ||
        wanted.Width == 0 || wanted.Height == 0 || wanted.Width > kMaxSide ||
        wanted.Height > kMaxSide ||
        (*format == PixelFormat::Nv12 && ((wanted.Width | wanted.Height) & 1) != 0)) {
      return E_INVALIDARG;
    }
    const bool cpu = wanted.CPUAccessFlags != 0;
    if ((wanted.Usage == D3D11_USAGE_STAGING && (wanted.BindFlags != 0 || !cpu)) ||
        (wanted.Usage == D3D11_USAGE_DEFAULT && cpu) ||
        (wanted.Usage == D3D11_USAGE_DYNAMIC && wanted.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE)) {
      return E_INVALIDARG;
    }
    if ((wanted.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) != 0 &&
        (wanted.Format != DXGI_FORMAT_B8G8R8A8_UNORM ||
         (wanted.BindFlags & D3D11_BIND_RENDER_TARGET) == 0)) {
      return E_INVALIDARG;
    }
    if (FAILED(state_->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    auto surface = Surface::Make(*format, wanted.Width, wanted.Height);
    if (!surface) return E_INVALIDARG;
    if (data && data->pSysMem && *format == PixelFormat::Argb) {
      for (UINT row = 0; row < wanted.Height; ++row) {
        std::memcpy(surface->Bytes() + row * surface->Pitch(),
                    static_cast<const uint8_t*>(data->pSysMem) + size_t{row} * data->SysMemPitch,
                    size_t{wanted.Width} * 4);
      }
    }
    *texture = new Texture2D(state_, wanted, std::move(surface));
    return S_OK;
  }
  HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                   const D3D11_SHADER_RESOURCE_VIEW_DESC* description,
                                   ID3D11ShaderResourceView** view) override {
    return MakeView<ShaderResourceView>(resource, description != nullptr,
                                        D3D11_BIND_SHADER_RESOURCE, view);
  }
  HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                 const D3D11_RENDER_TARGET_VIEW_DESC* description,
                                 ID3D11RenderTargetView** view) override {
    return MakeView<RenderTargetView>(resource, description != nullptr, D3D11_BIND_RENDER_TARGET,
                                      view);
  }
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                            const void* byteCode, SIZE_T length,
                            ID3D11InputLayout** layout) override {
    if (!elements || count == 0 || !layout) return E_INVALIDARG;
    *layout = nullptr;
    // The quad's layout: a position of three floats, then a texture position of two.
    if (count != 2 || std::string_view(elements[0].SemanticName) != "POSITION" ||
        elements[0].Format != DXGI_FORMAT_R32G32B32_FLOAT ||
        std::string_view(elements[1].SemanticName) != "TEXCOORD" ||
        elements[1].Format != DXGI_FORMAT_R32G32_FLOAT ||
        !IsShaderCode(byteCode, length, ShaderKind::Vertex)) {
      return E_INVALIDARG;
    }
    return Made<InputLayout11>(layout);
  }
  HRESULT CreateVertexShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                             ID3D11VertexShader** shader) override {
    if (!shader || linkage || !IsShaderCode(byteCode, length, ShaderKind::Vertex)) {
      return E_INVALIDARG;
    }
    return Made<VertexShader11>(shader);
  }
  HRESULT CreatePixelShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                            ID3D11PixelShader** shader) override {
    if (!shader || linkage || !IsShaderCode(byteCode, length, ShaderKind::Pixel)) {
      return E_INVALIDARG;
    }
    return Made<PixelShader11>(shader);
  }
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* description,
                             ID3D11SamplerState** sampler) override {
    if (!description || !sampler) return E_INVALIDARG;
    return Made<Sampler11>(sampler);
  }

  const std::shared_ptr<DeviceState>& State() const { return state_; }

 private:
  template <typename Object, typename Interface>
  HRESULT Made(Interface** object) {
    const Guard guard(state_->mutex);
    *object = nullptr;
    if (FAILED(state_->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    *object = new Object();
    return S_OK;
  }
  template <typename Object, typename Interface>
  HRESULT MakeView(ID3D11Resource* resource, bool described, UINT binding, Interface** view) {
    const Guard guard(state_->mutex);
    if (!view) return E_INVALIDARG;
    *view = nullptr;
    Texture2D* texture = TextureOf(resource);
    // Views of the whole texture only, and only of a texture bound for that use.
    if (!texture || described || texture->Device() != state_ ||
        (texture->Description().BindFlags & binding) == 0) {
      return E_INVALIDARG;
    }
    if (FAILED(state_->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    *view = new Object(texture);
    return S_OK;
  }

  std::shared_ptr<DeviceState> state_;
};

class VideoDevice11 final : public Counted<ID3D11VideoDevice> {
 public:
  explicit VideoDevice11(Device11* device) : device_(device) {}

  HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT rateIndex,
                               ID3D11VideoProcessor** processor) override {
    if (!processor || !dynamic_cast<Enumerator11*>(enumerator) || rateIndex != 0) {
      return E_INVALIDARG;
    }
    *processor = nullptr;
    if (FAILED(LossOf())) return DXGI_ERROR_DEVICE_REMOVED;
    *processor = new Processor11();
    return S_OK;
  }
  HRESULT CreateVideoProcessorInputView(ID3D11Resource* resource,
                                        ID3D11VideoProcessorEnumerator* enumerator,
                                        const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* description,
                                        ID3D11VideoProcessorInputView** view) override {
    if (!view) return E_INVALIDARG;
    *view = nullptr;
    Texture2D* texture = TextureOf(resource);
    if (!texture || !dynamic_cast<Enumerator11*>(enumerator) || !description ||
        description->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D ||
        texture->Description().Format != DXGI_FORMAT_NV12 ||
        texture->Device() != device_->State()) {
      return E_INVALIDARG;
    }
    if (FAILED(LossOf())) return DXGI_ERROR_DEVICE_REMOVED;
    *view = new InputView(texture);
    return S_OK;
  }
  HRESULT CreateVideoProcessorOutputView(ID3D11Resource* resource,
                                         ID3D11VideoProcessorEnumerator* enumerator,
                                         const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* description,
                                         ID3D11VideoProcessorOutputView** view) override {
    if (!view) return E_INVALIDARG;
    *view = nullptr;
    Texture2D* texture = TextureOf(resource);
    if (!texture || !dynamic_cast<Enumerator11*>(enumerator) || !description ||
        description->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D ||
        texture->Description().Format != DXGI_FORMAT_B8G8R8A8_UNORM ||
        (texture->Description().BindFlags & D3D11_BIND_RENDER_TARGET) == 0 ||
        texture->Device() != device_->State()) {
      return E_INVALIDARG;
    }
    if (FAILED(LossOf())) return DXGI_ERROR_DEVICE_REMOVED;
    *view = new OutputView(texture);
    return S_OK;
  }
  HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* description,
                                         ID3D11VideoProcessorEnumerator** enumerator) override {
    if (!description || !enumerator || description->InputWidth == 0 ||
        description->OutputWidth == 0) {
      return E_INVALIDARG;
    }
    *enumerator = nullptr;
    if (FAILED(LossOf())) return DXGI_ERROR_DEVICE_REMOVED;
    *enumerator = new Enumerator11();
    return S_OK;
  }

 private:
  HRESULT LossOf() const {
    const Guard guard(device_->State()->mutex);
    return device_->State()->loss;
  }
  Ref<Device11> device_;
};

HRESULT Device11::QueryInterface(REFIID id, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (id == ID3D11VideoDevice::kInterfaceId && !IsInterfaceHidden(id)) {
    ID3D11VideoDevice* video = new VideoDevice11(this);
    *object = video;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// What the pipeline has bound, for the one draw the quad needs.
struct Pipeline {
  Ref<RenderTargetView> target;
  Ref<ShaderResourceView> resource;
  Ref<Buffer11> vertices;
  UINT stride = 0;
  UINT offset = 0;
  Ref<Buffer11> indices;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  Ref<Buffer11> constants;
  bool layout = false;
  bool vertexShader = false;
  bool pixelShader = false;
  bool sampler = false;
  bool triangles = false;
  D3D11_VIEWPORT viewport{};
};

// Copies the box of one texture's pixels to a place in another of the same format; NV12 boxes
// start and end on even pixels.
void CopyPixels(const Surface& from, const D3D11_BOX& box, Surface& to, UINT x, UINT y) {
  const bool nv12 = from.Format() == PixelFormat::Nv12;
  const size_t pixel = nv12 ? 1 : 4;
  const size_t width = size_t{box.right - box.left} * pixel;
  for (UINT row = box.top; row < box.bottom; ++row) {
    std::memcpy(to.Bytes() + size_t{y + row - box.top} * to.Pitch() + size_t{x} * pixel,
                from.Bytes() + size_t{row} * from.Pitch() + size_t{box.left} * pixel, width);
  }
  if (!nv12) return;
  uint8_t* toChroma = to.Bytes() + to.Pitch() * to.Height();
  const uint8_t* fromChroma = from.Bytes() + from.Pitch() * from.Height();
  for (UINT row = box.top / 2; row < box.bottom / 2; ++row) {
    std::memcpy(toChroma + size_t{y / 2 + row - box.top / 2} * to.Pitch() + x,
                fromChroma + size_t{row} * from.Pitch() + box.left, width);
  }
}

void Texture2D::Changing() { mapping.Settle(*surface_, RowsOf(*surface_)); }

Texture2D::~Texture2D() {
  const Guard guard(device_->mutex);
  Changing();
  Unlink();
  HandOver();
}

// Leaves the lender, whose pixels this texture no longer shows.
void Texture2D::Unlink() {
  if (!lender_) return;
  std::erase(lender_->borrowers_, this);
  lender_ = nullptr;
}

// The first borrower keeps the pixels as its own; the others show them through it.
void Texture2D::HandOver() {
  if (borrowers_.empty()) return;
  Texture2D* heir = borrowers_.front();
  heir->lender_ = nullptr;
  for (Texture2D* borrower : std::span(borrowers_).subspan(1)) {
    borrower->lender_ = heir;
    heir->borrowers_.push_back(borrower);
  }
  borrowers_.clear();
  // The heir's own pixels are free now; whoever takes the lender's place may have them.
  if (heir->own_) surface_ = std::move(heir->own_);
}

void Texture2D::Borrow(Texture2D& from) {
  Replace();
  Texture2D& lender = from.lender_ ? *from.lender_ : from;
  own_ = std::move(surface_);
  surface_ = lender.surface_;
  lender_ = &lender;
  lender.borrowers_.push_back(this);
}

void Texture2D::Exchange(Texture2D& other) {
  Changing();
  other.Changing();
  // Those that point at either now point at the other.
  const auto repoint = [](Texture2D& from, Texture2D& to) {
    if (from.lender_) std::ranges::replace(from.lender_->borrowers_, &from, &to);
    for (Texture2D* borrower : from.borrowers_) borrower->lender_ = &to;
  };
  repoint(*this, other);
  repoint(other, *this);
  std::swap(surface_, other.surface_);
  std::swap(own_, other.own_);
  std::swap(lender_, other.lender_);
  std::swap(borrowers_, other.borrowers_);
}

void Texture2D::Resized(std::shared_ptr<Surface> surface, UINT width, UINT height) {
  Changing();
  Unlink();
  own_.reset();
  HandOver();
  surface_ = std::move(surface);
  description_.Width = width;
  description_.Height = height;
}

void Texture2D::Adopt(std::shared_ptr<Surface> surface) {
  if (lender_ || !surface || surface->Format() != surface_->Format() ||
      surface->Width() != description_.Width || surface->Height() != description_.Height) {
    return;
  }
  Changing();
  CopyPixels(*surface_, {0, 0, 0, description_.Width, description_.Height, 1}, *surface, 0, 0);
  surface_ = std::move(surface);
  for (Texture2D* borrower : borrowers_) borrower->surface_ = surface_;
}

Surface& Texture2D::Own() {
  Changing();
  if (lender_) {
    CopyPixels(*surface_, {0, 0, 0, description_.Width, description_.Height, 1}, *own_, 0, 0);
    Unlink();
    surface_ = std::move(own_);
  }
  for (Texture2D* borrower : std::vector(borrowers_)) borrower->Own();
  return *surface_;
}

Surface& Texture2D::Replace() {
  Changing();
  // A texture that shows another's pixels lends none of its own.
  if (lender_) {
    Unlink();
    surface_ = std::move(own_);
    return *surface_;
  }
  if (borrowers_.empty()) return *surface_;
  const bool spare = borrowers_.front()->own_ != nullptr;
  HandOver();
  if (!spare) {
    surface_ = Surface::Make(surface_->Format(), description_.Width, description_.Height);
  }
  return *surface_;
}

class Context11;
CPlainLock contextsMutex;
// The immediate contexts alive.
std::vector<Context11*> contexts GUARDED_BY(contextsMutex);

class Context11 final : public Counted<ID3D11DeviceContext> {
 public:
  explicit Context11(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {
    const PlainGuard guard(contextsMutex);
    contexts.push_back(this);
  }
  ~Context11() override {
    const PlainGuard guard(contextsMutex);
    contexts.erase(std::find(contexts.begin(), contexts.end(), this));
  }

  HRESULT QueryInterface(REFIID id, void** object) override;

  void PSSetShaderResources(UINT start, UINT count,
                            ID3D11ShaderResourceView* const* views) override {
    const Guard guard(state_->mutex);
    if (start == 0 && count >= 1 && views) {
      pipeline_.resource = Ref<ShaderResourceView>(dynamic_cast<ShaderResourceView*>(views[0]));
    }
  }
  void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* /*instances*/,
                   UINT /*count*/) override {
    const Guard guard(state_->mutex);
    pipeline_.pixelShader = dynamic_cast<PixelShader11*>(shader) != nullptr;
  }
  void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override {
    const Guard guard(state_->mutex);
    pipeline_.sampler =
        start == 0 && count >= 1 && samplers && dynamic_cast<Sampler11*>(samplers[0]);
  }
  void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* /*instances*/,
                   UINT /*count*/) override {
    const Guard guard(state_->mutex);
    pipeline_.vertexShader = dynamic_cast<VertexShader11*>(shader) != nullptr;
  }
  void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override {
    const Guard guard(state_->mutex);
    if (start == 0 && count >= 1 && buffers) {
      pipeline_.constants = Ref<Buffer11>(dynamic_cast<Buffer11*>(buffers[0]));
    }
  }
  void IASetInputLayout(ID3D11InputLayout* layout) override {
    const Guard guard(state_->mutex);
    pipeline_.layout = dynamic_cast<InputLayout11*>(layout) != nullptr;
  }
  void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                          const UINT* offsets) override {
    const Guard guard(state_->mutex);
    if (start != 0 || count < 1 || !buffers || !strides || !offsets) return;
    pipeline_.vertices = Ref<Buffer11>(dynamic_cast<Buffer11*>(buffers[0]));
    pipeline_.stride = strides[0];
    pipeline_.offset = offsets[0];
  }
  void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT /*offset*/) override {
    const Guard guard(state_->mutex);
    pipeline_.indices = Ref<Buffer11>(dynamic_cast<Buffer11*>(buffer));
    pipeline_.indexFormat = format;
  }
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override {
    const Guard guard(state_->mutex);
    pipeline_.triangles = topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  }
  void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                          ID3D11DepthStencilView* /*depth*/) override {
    const Guard guard(state_->mutex);
    pipeline_.target = count >= 1 && views
                           ? Ref<RenderTargetView>(dynamic_cast<RenderTargetView*>(views[0]))
                           : Ref<RenderTargetView>();
  }
  void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override {
    const Guard guard(state_->mutex);
    if (count >= 1 && viewports) pipeline_.viewport = viewports[0];
  }

  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
              D3D11_MAPPED_SUBRESOURCE* mapped) override {
    const Guard guard(state_->mutex);
    if (!mapped || subresource != 0 || flags != 0) return E_INVALIDARG;
    *mapped = {};
    if (FAILED(state_->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    if (auto* buffer = dynamic_cast<Buffer11*>(resource)) {
      // A dynamic buffer is mapped only to be written anew.
      if (buffer->Device() != state_ || buffer->Mapped() ||
          buffer->Description().Usage != D3D11_USAGE_DYNAMIC || type != D3D11_MAP_WRITE_DISCARD) {
        return E_INVALIDARG;
      }
      // Discarded: the old contents are not there to be read.
      mapped->pData = buffer->mapping.Open(buffer->Bytes().size());
      mapped->RowPitch = buffer->Description().ByteWidth;
      return S_OK;
    }
    Texture2D* texture = TextureOf(resource);
    if (!texture || texture->Device() != state_ || texture->Mapped()) return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& description = texture->Description();
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool writes = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
    if (description.Usage != D3D11_USAGE_STAGING || (!reads && !writes) ||
        (reads && (description.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) ||
        (writes && (description.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0)) {
      return E_INVALIDARG;
    }
    // A staging texture keeps its contents for a map that only writes, too.
    const Surface& pixels = *texture->Pixels();
    const MappedRows rows = RowsOf(pixels);
    mapped->pData = texture->mapping.OpenRows(pixels, rows);
    mapped->RowPitch = static_cast<UINT>(rows.pitch);
    mapped->DepthPitch = static_cast<UINT>(rows.pitch * rows.count);
    return S_OK;
  }
  void Unmap(ID3D11Resource* resource, UINT subresource) override {
    const Guard guard(state_->mutex);
    if (auto* buffer = dynamic_cast<Buffer11*>(resource);
        buffer && buffer->Mapped() && subresource == 0) {
      const auto written = buffer->mapping.Bytes();
      std::copy(written.begin(), written.end(), buffer->Bytes().begin());
      buffer->mapping.Close();
      return;
    }
    Texture2D* texture = TextureOf(resource);
    if (!texture || !texture->Mapped() || subresource != 0) return Refuse(Refusal::Unmap);
    Surface& pixels = texture->Replace();
    texture->mapping.CloseRows(pixels, RowsOf(pixels));
  }

  void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x,
                             UINT y, UINT z, ID3D11Resource* source, UINT sourceSubresource,
                             const D3D11_BOX* box) override {
    const Guard guard(state_->mutex);
    Texture2D* to = TextureOf(destination);
    Texture2D* from = TextureOf(source);
    if (!Copyable(to, from) || destinationSubresource != 0 || sourceSubresource != 0 || z != 0) {
      return Refuse(Refusal::Copy);
    }
    const D3D11_TEXTURE2D_DESC& fromDescription = from->Description();
    const D3D11_BOX whole{0, 0, 0, fromDescription.Width, fromDescription.Height, 1};
    const D3D11_BOX region = box ? *box : whole;
    const D3D11_TEXTURE2D_DESC& toDescription = to->Description();
    const bool nv12 = fromDescription.Format == DXGI_FORMAT_NV12;
    // A box outside its source, or a place that the box would overrun, copies nothing.
    if (region.left >= region.right || region.top >= region.bottom ||
        region.right > fromDescription.Width || region.bottom > fromDescription.Height ||
        region.front != 0 || region.back != 1 || x > toDescription.Width ||
        y > toDescription.Height || region.right - region.left > toDescription.Width - x ||
        region.bottom - region.top > toDescription.Height - y ||
        (nv12 && ((region.left | region.top | region.right | region.bottom | x | y) & 1) != 0)) {
      return Refuse(Refusal::Copy);
    }
    const bool all = x == 0 && y == 0 && region.left == 0 && region.top == 0 &&
                     region.right == toDescription.Width && region.bottom == toDescription.Height &&
                     fromDescription.Width == toDescription.Width &&
                     fromDescription.Height == toDescription.Height;
    if (all && Texture2D::Lends(*from, *to)) return to->Borrow(*from);
    CopyPixels(*from->Pixels(), region, to->Own(), x, y);
  }
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
    const Guard guard(state_->mutex);
    Texture2D* to = TextureOf(destination);
    Texture2D* from = TextureOf(source);
    if (!Copyable(to, from) || to->Description().Width != from->Description().Width ||
        to->Description().Height != from->Description().Height) {
      return Refuse(Refusal::Copy);
    }
    if (Texture2D::Lends(*from, *to)) return to->Borrow(*from);
    const D3D11_BOX whole{0, 0, 0, from->Description().Width, from->Description().Height, 1};
    CopyPixels(*from->Pixels(), whole, to->Own(), 0, 0);
  }
  void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) override {
    const Guard guard(state_->mutex);
    auto* ours = dynamic_cast<RenderTargetView*>(view);
    if (!ours || !colour || ours->Texture()->Device() != state_ || FAILED(state_->loss)) {
      return Refuse(Refusal::Clear);
    }
    const auto channel = [&](int index) {
      return static_cast<uint32_t>(std::lround(std::clamp(colour[index], 0.0F, 1.0F) * 255));
    };
    const uint32_t argb = channel(3) << 24 | channel(0) << 16 | channel(1) << 8 | channel(2);
    Surface& target = ours->Texture()->Replace();
    Painter(target).Fill(
        {0, 0, static_cast<LONG>(target.Width()), static_cast<LONG>(target.Height())}, argb);
  }
  void DrawIndexed(UINT count, UINT start, INT baseVertex) override;

  const std::shared_ptr<DeviceState>& State() const { return state_; }
  // A flip-model presentation unbinds the buffer that it shows.
  void Unbind(const Texture2D* buffer) {
    const Guard guard(state_->mutex);
    if (pipeline_.target && pipeline_.target->Texture() == buffer) pipeline_.target = {};
  }

 private:
  bool Copyable(Texture2D* to, Texture2D* from) const REQUIRES(state_->mutex) {
    return to && from && to != from && to->Device() == state_ && from->Device() == state_ &&
           !to->Mapped() && !from->Mapped() &&
           to->Description().Format == from->Description().Format &&
           to->Description().Usage != D3D11_USAGE_IMMUTABLE && SUCCEEDED(state_->loss);
  }
  // A lost device drops every call, which is no fault of its caller.
  void Refuse(Refusal why) const REQUIRES(state_->mutex) {
    if (SUCCEEDED(state_->loss)) CountRefusal(why);
  }

  std::shared_ptr<DeviceState> state_;
  Pipeline pipeline_ GUARDED_BY(state_->mutex);
};

// The quad stage: positions through world, view and projection, then the viewport; the texture
// sampled linearly over the rectangle that the two triangles cover, as the shaders do.
void Context11::DrawIndexed(UINT count, UINT start, INT baseVertex) {
  const Guard guard(state_->mutex);
  Pipeline& p = pipeline_;
  if (!p.target || !p.resource || !p.vertices || !p.indices || !p.constants || !p.layout ||
      !p.vertexShader || !p.pixelShader || !p.sampler || !p.triangles ||
      p.indexFormat != DXGI_FORMAT_R32_UINT || p.stride != kQuadVertexStride || count % 3 != 0 ||
      count == 0 || p.vertices->Mapped() || p.constants->Mapped() ||
      p.resource->Texture()->Mapped() || FAILED(state_->loss) ||
      p.constants->Bytes().size() < sizeof(float) * 16 * 3) {
    return Refuse(Refusal::Draw);
  }
  std::array<std::array<float, 16>, 3> matrices{};
  std::memcpy(matrices.data(), p.constants->Bytes().data(), sizeof(matrices));
  // Stored by columns: element (row, column) of a matrix stands at column * 4 + row.
  const auto transform = [&](std::array<float, 4> vector) {
    for (const auto& matrix : matrices) {
      std::array<float, 4> out{};
      for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) out[column] += vector[row] * matrix[column * 4 + row];
      }
      vector = out;
    }
    return vector;
  };
  const auto& indices = p.indices->Bytes();
  const auto& vertices = p.vertices->Bytes();
  float left = 0, right = 0, top = 0, bottom = 0, uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
  for (UINT corner = 0; corner < count; ++corner) {
    const size_t at = size_t{start + corner} * 4;
    if (at + 4 > indices.size()) return Refuse(Refusal::Draw);
    uint32_t index = 0;
    std::memcpy(&index, indices.data() + at, 4);
    const size_t place = p.offset + (size_t{index} + static_cast<size_t>(baseVertex)) * p.stride;
    if (place + kQuadVertexStride > vertices.size()) return Refuse(Refusal::Draw);
    QuadVertex vertex{};
    std::memcpy(vertex.data(), vertices.data() + place, sizeof(vertex));
    const auto clip = transform({vertex[0], vertex[1], vertex[2], 1});
    if (clip[3] <= 0 || clip[2] < 0 || clip[2] > clip[3]) return;  // outside the depth range
    const float x = p.viewport.TopLeftX + (clip[0] / clip[3] + 1) / 2 * p.viewport.Width;
    const float y = p.viewport.TopLeftY + (1 - clip[1] / clip[3]) / 2 * p.viewport.Height;
    if (corner == 0 || x < left) left = x, uLeft = vertex[3];
    if (corner == 0 || x > right) right = x, uRight = vertex[3];
    if (corner == 0 || y < top) top = y, vTop = vertex[4];
    if (corner == 0 || y > bottom) bottom = y, vBottom = vertex[4];
  }
  const Surface& texture = *p.resource->Texture()->Pixels();
  Surface& target = p.target->Texture()->Own();
  // Pixels whose centres lie inside, clipped to the target with the texture cut to match.
  const float toLeft = std::ceil(left - 0.5F);
  const float toTop = std::ceil(top - 0.5F);
  const float toRight = std::ceil(right - 0.5F);
  const float toBottom = std::ceil(bottom - 0.5F);
  if (toRight <= toLeft || toBottom <= toTop) return;
  const float clipLeft = std::max(toLeft, 0.0F);
  const float clipTop = std::max(toTop, 0.0F);
  const float clipRight = std::min(toRight, static_cast<float>(target.Width()));
  const float clipBottom = std::min(toBottom, static_cast<float>(target.Height()));
  if (clipRight <= clipLeft || clipBottom <= clipTop) return;
  const auto u = [&](float x) {
    return uLeft + (uRight - uLeft) * (x - toLeft) / (toRight - toLeft);
  };
  const auto v = [&](float y) {
    return vTop + (vBottom - vTop) * (y - toTop) / (toBottom - toTop);
  };
  const auto w = static_cast<float>(texture.Width());
  const auto h = static_cast<float>(texture.Height());
  const auto texel = [](float value) { return static_cast<LONG>(std::lround(value)); };
  RECT from{texel(u(clipLeft) * w), texel(v(clipTop) * h), texel(u(clipRight) * w),
            texel(v(clipBottom) * h)};
  from.right = std::max(from.right, from.left + 1);
  from.bottom = std::max(from.bottom, from.top + 1);
  const RECT to{static_cast<LONG>(clipLeft), static_cast<LONG>(clipTop),
                static_cast<LONG>(clipRight), static_cast<LONG>(clipBottom)};
  Painter(target).Stretch(texture, from, to);
}

class Multithread11 final : public Counted<ID3D11Multithread> {
 public:
  BOOL SetMultithreadProtected(BOOL protect) override { return std::exchange(protected_, protect); }

 private:
  BOOL protected_ = FALSE;
};

class VideoContext11 final : public Counted<ID3D11VideoContext> {
 public:
  explicit VideoContext11(Context11* context) : context_(context) {}

  void VideoProcessorSetStreamFrameFormat(ID3D11VideoProcessor* /*processor*/, UINT /*stream*/,
                                          D3D11_VIDEO_FRAME_FORMAT /*format*/) override {}
  void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                         const RECT* rect) override {
    if (StreamState* state = StateOf(processor, stream)) {
      state->sourceOn = enable != FALSE && rect;
      if (rect) state->source = *rect;
    }
  }
  void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                       const RECT* rect) override {
    if (StreamState* state = StateOf(processor, stream)) {
      state->destinationOn = enable != FALSE && rect;
      if (rect) state->destination = *rect;
    }
  }
  void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* /*processor*/,
                                                 UINT /*stream*/, BOOL /*enable*/) override {}
  void VideoProcessorSetStreamRotation(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                       D3D11_VIDEO_PROCESSOR_ROTATION rotation) override {
    if (StreamState* state = StateOf(processor, stream)) {
      state->rotationOn = enable != FALSE;
      state->rotation = rotation;
    }
  }
  void VideoProcessorSetStreamColorSpace(
      ID3D11VideoProcessor* processor, UINT stream,
      const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) override {
    StreamState* state = StateOf(processor, stream);
    if (state && colorSpace) state->colour = *colorSpace;
  }
  HRESULT VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                            UINT outputFrame, UINT streamCount,
                            const D3D11_VIDEO_PROCESSOR_STREAM* streams) override {
    const Guard guard(context_->State()->mutex);
    auto* ours = dynamic_cast<Processor11*>(processor);
    auto* output = dynamic_cast<OutputView*>(view);
    if (!ours || !output || outputFrame != 0 || streamCount == 0 || streamCount > 2 || !streams) {
      return E_INVALIDARG;
    }
    if (FAILED(context_->State()->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    Texture2D* target = output->Texture();
    if (target->Mapped()) return E_INVALIDARG;
    const RECT whole{0, 0, static_cast<LONG>(target->Description().Width),
                     static_cast<LONG>(target->Description().Height)};
    Surface& out = Covers(*ours, streamCount, streams, whole) ? target->Replace() : target->Own();
    Painter painter(out);
    for (UINT index = 0; index < streamCount; ++index) {
      const D3D11_VIDEO_PROCESSOR_STREAM& stream = streams[index];
      if (!stream.Enable) continue;
      auto* input = dynamic_cast<InputView*>(stream.pInputSurface);
      if (!input || input->Texture()->Mapped()) return E_INVALIDARG;
      const Surface& picture = *input->Texture()->Pixels();
      const StreamState& state = ours->streams[index];
      const RECT source = state.sourceOn ? state.source
                                         : RECT{0, 0, static_cast<LONG>(picture.Width()),
                                                static_cast<LONG>(picture.Height())};
      const RECT destination = state.destinationOn ? state.destination : whole;
      const int degrees = state.rotationOn ? 90 * static_cast<int>(state.rotation) : 0;
      if (!picture.Contains(source) || !out.Contains(destination)) return E_INVALIDARG;
      if (!painter.Convert(picture, source, destination, degrees, ColoursOf(state.colour))) {
        return E_INVALIDARG;
      }
    }
    return S_OK;
  }

 private:
  // Whether the first stream drawn is one that fills the whole output, which leaves nothing of
  // what the output held to be read.
  static bool Covers(const Processor11& processor, UINT count,
                     const D3D11_VIDEO_PROCESSOR_STREAM* streams, const RECT& whole) {
    for (UINT index = 0; index < count; ++index) {
      if (!streams[index].Enable) continue;
      auto* input = dynamic_cast<InputView*>(streams[index].pInputSurface);
      if (!input || input->Texture()->Mapped()) return false;
      const Surface& picture = *input->Texture()->Pixels();
      const StreamState& state = processor.streams[index];
      const RECT source = state.sourceOn ? state.source
                                         : RECT{0, 0, static_cast<LONG>(picture.Width()),
                                                static_cast<LONG>(picture.Height())};
      const RECT& destination = state.destinationOn ? state.destination : whole;
      return picture.Format() == PixelFormat::Nv12 && picture.Contains(source) &&
             destination.left == whole.left && destination.top == whole.top &&
             destination.right == whole.right && destination.bottom == whole.bottom;
    }
    return false;
  }
  static StreamState* StateOf(ID3D11VideoProcessor* processor, UINT stream) {
    auto* ours = dynamic_cast<Processor11*>(processor);
    return ours && stream < ours->streams.size() ? &ours->streams[stream] : nullptr;
  }
  Ref<Context11> context_;
};

HRESULT Context11::QueryInterface(REFIID id, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (IsInterfaceHidden(id)) return E_NOINTERFACE;
  if (id == ID3D11VideoContext::kInterfaceId) {
    ID3D11VideoContext* video = new VideoContext11(this);
    *object = video;
    return S_OK;
  }
  if (id == ID3D11Multithread::kInterfaceId) {
    ID3D11Multithread* multithread = new Multithread11();
    *object = multithread;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// A window has one flip-model swap chain at a time: it holds its window from its making to its end.
class WindowClaim {
 public:
  explicit WindowClaim(HWND window) : window_(window) {
    const PlainGuard guard(claimsMutex);
    held_ = claimed.insert(window).second;
  }
  ~WindowClaim() {
    const PlainGuard guard(claimsMutex);
    if (held_) claimed.erase(window_);
  }
  WindowClaim(const WindowClaim&) = delete;
  WindowClaim& operator=(const WindowClaim&) = delete;
  bool Held() const { return held_; }

 private:
  static inline CPlainLock claimsMutex;
  static inline std::set<HWND> claimed GUARDED_BY(claimsMutex);
  HWND window_;
  bool held_ = false;
};

class SwapChain final : public Counted<IDXGISwapChain1> {
 public:
  SwapChain(std::unique_ptr<WindowClaim> claim, std::unique_ptr<XConnection> link, HWND window,
            Device11* device, const DXGI_SWAP_CHAIN_DESC1& description,
            std::shared_ptr<Surface> front, std::shared_ptr<Surface> back)
      : claim_(std::move(claim)), link_(std::move(link)), window_(window), device_(device) {
    D3D11_TEXTURE2D_DESC buffer{};
    buffer.Width = description.Width;
    buffer.Height = description.Height;
    buffer.MipLevels = 1;
    buffer.ArraySize = 1;
    buffer.Format = description.Format;
    buffer.SampleDesc = {1, 0};
    buffer.Usage = D3D11_USAGE_DEFAULT;
    buffer.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    buffer_ = Ref<Texture2D>(new Texture2D(device->State(), buffer, std::move(back)));
    buffer_->Release();  // the chain's own references are the ones that Ref took
    shown_ = Ref<Texture2D>(new Texture2D(device->State(), buffer, std::move(front)));
    shown_->Release();
    buffer_->chainBuffer = true;
    shown_->chainBuffer = true;
    count_ = description.BufferCount;
  }

  HRESULT GetBuffer(UINT buffer, REFIID id, void** surface) override {
    if (!surface) return E_INVALIDARG;
    *surface = nullptr;
    // In a flip-model chain buffer 0 is always the one to draw on next.
    if (buffer != 0) return DXGI_ERROR_INVALID_CALL;
    return buffer_->QueryInterface(id, surface);
  }
  HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                        UINT flags) override {
    const Guard guard(device_->State()->mutex);
    if (flags != 0 || (format != DXGI_FORMAT_UNKNOWN && format != DXGI_FORMAT_B8G8R8A8_UNORM) ||
        (count != 0 && count < 2)) {
      return DXGI_ERROR_INVALID_CALL;
    }
    // Every reference to a buffer, and every view of one, must be gone first.
    if (buffer_->References() > 1) return DXGI_ERROR_INVALID_CALL;
    if (FAILED(device_->State()->loss)) return DXGI_ERROR_DEVICE_REMOVED;
    if (width == 0 || height == 0) {
      const auto area = link_->ClientArea(window_);
      if (!area) return DXGI_ERROR_INVALID_CALL;
      width = width == 0 ? static_cast<UINT>(area->right) : width;
      height = height == 0 ? static_cast<UINT>(area->bottom) : height;
    }
    auto front = link_->MakeImage(width, height);
    auto back = link_->MakeImage(width, height);
    if (!front || !back) return DXGI_ERROR_INVALID_CALL;
    shown_->Resized(std::move(front), width, height);
    buffer_->Resized(std::move(back), width, height);
    if (count != 0) count_ = count;
    return S_OK;
  }
  HRESULT Present1(UINT syncInterval, UINT /*flags*/,
                   const DXGI_PRESENT_PARAMETERS* parameters) override {
    const Guard guard(device_->State()->mutex);
    if (!parameters || syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
    if (FAILED(device_->State()->loss)) return device_->State()->loss;
    if (buffer_->Mapped()) return DXGI_ERROR_INVALID_CALL;
    // A back buffer that shows a picture copied whole puts the picture's pixels, once they lie in
    // an image that the server reads without a copy; they stay there for the pictures after it.
    if (Texture2D* lender = buffer_->Lender(); lender && !link_->Shares(*lender->Pixels())) {
      lender->Adopt(link_->MakeImage(lender->Description().Width, lender->Description().Height));
    }
    const Surface& shown = *buffer_->Pixels();
    const RECT whole{0, 0, static_cast<LONG>(shown.Width()), static_cast<LONG>(shown.Height())};
    const bool put = link_->Put(window_, shown, whole, {0, 0});
    buffer_->Exchange(*shown_.Get());
    {
      const PlainGuard contextsGuard(contextsMutex);
      for (Context11* context : contexts) {
        if (context->State() == device_->State()) context->Unbind(buffer_.Get());
      }
    }
    // A window that is gone or hidden shows nothing, which is no fault of the device.
    return put ? S_OK : DXGI_STATUS_OCCLUDED;
  }

 private:
  std::unique_ptr<WindowClaim> claim_;
  std::unique_ptr<XConnection> link_;
  HWND window_;
  Ref<Device11> device_;
  Ref<Texture2D> buffer_;
  // The buffer shown last.
  Ref<Texture2D> shown_ GUARDED_BY(device_->State()->mutex);
  UINT count_ = 0;
};

class Adapter final : public Counted<IDXGIAdapter1> {
 public:
  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) override {
    if (!description) return E_INVALIDARG;
    *description = {kAdapterVendor, kAdapterDevice};
    return S_OK;
  }
};

class Factory final : public Counted<IDXGIFactory2> {
 public:
  HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
    if (!adapter) return E_INVALIDARG;
    *adapter = nullptr;
    if (index > 0) return DXGI_ERROR_NOT_FOUND;
    *adapter = new Adapter();
    return S_OK;
  }
  HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window,
                                 const DXGI_SWAP_CHAIN_DESC1* description,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullScreen,
                                 IDXGIOutput* output, IDXGISwapChain1** swapChain) override {
    if (!swapChain) return E_INVALIDARG;
    *swapChain = nullptr;
    auto* ours = dynamic_cast<Device11*>(device);
    if (!ours || !description || fullScreen || output ||
        description->Format != DXGI_FORMAT_B8G8R8A8_UNORM || description->Stereo ||
        description->SampleDesc.Count != 1 ||
        (description->BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) == 0 ||
        description->SwapEffect != DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
        description->BufferCount < 2) {
      return DXGI_ERROR_INVALID_CALL;
    }
    auto claim = std::make_unique<WindowClaim>(window);
    if (!claim->Held()) {
      CountRefusal(Refusal::SecondSwapChain);
      return E_ACCESSDENIED;
    }
    auto link = XConnection::Open();
    if (!link) return DXGI_ERROR_INVALID_CALL;
    const auto area = link->ClientArea(window);
    if (!area) return DXGI_ERROR_INVALID_CALL;
    DXGI_SWAP_CHAIN_DESC1 made = *description;
    if (made.Width == 0) made.Width = static_cast<UINT>(std::max<LONG>(1, area->right));
    if (made.Height == 0) made.Height = static_cast<UINT>(std::max<LONG>(1, area->bottom));
    auto front = link->MakeImage(made.Width, made.Height);
    auto back = link->MakeImage(made.Width, made.Height);
    if (!front || !back) return DXGI_ERROR_INVALID_CALL;
    *swapChain = new SwapChain(std::move(claim), std::move(link), window, ours, made,
                               std::move(front), std::move(back));
    return S_OK;
  }
};

}  // namespace

std::optional<TexturePixels> PixelsOf(IUnknown* texture) {
  Texture2D* ours = dynamic_cast<Texture2D*>(texture);
  if (!ours) {
    if (auto* surface = dynamic_cast<DxgiSurface*>(texture)) ours = surface->Texture();
  }
  if (!ours) return std::nullopt;
  // Whoever asks may draw on them.
  const Guard guard(ours->Device()->mutex);
  ours->Own();
  return TexturePixels{ours->Pixels(), ours->Device(), ours->Description()};
}

HRESULT MakeTexture(ID3D11Device* device, std::shared_ptr<Surface> pixels, UINT bindFlags,
                    ID3D11Texture2D** texture) {
  auto* ours = dynamic_cast<Device11*>(device);
  if (!ours || !pixels || !texture) return E_INVALIDARG;
  D3D11_TEXTURE2D_DESC description{};
  description.Width = pixels->Width();
  description.Height = pixels->Height();
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = bindFlags;
  *texture = new Texture2D(ours->State(), description, std::move(pixels));
  return S_OK;
}

void LoseDevices11(DeviceLoss loss) {
  const PlainGuard guard(statesMutex);
  for (const auto& state : states) {
    const Guard deviceGuard(state->mutex);
    state->loss = loss == DeviceLoss::Removed ? DXGI_ERROR_DEVICE_REMOVED : DXGI_ERROR_DEVICE_RESET;
  }
}

int LiveDevices11() {
  const PlainGuard guard(statesMutex);
  return static_cast<int>(states.size());
}

}  // namespace corvana::graphics

using corvana::graphics::Context11;
using corvana::graphics::Device11;

HRESULT CreateDXGIFactory1(REFIID id, void** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  if (!(id == IDXGIFactory2::kInterfaceId) || corvana::graphics::IsInterfaceHidden(id)) {
    return E_NOINTERFACE;
  }
  IDXGIFactory2* made = new corvana::graphics::Factory();
  *factory = made;
  return S_OK;
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
  // An adapter that is given goes with the unknown driver type, as the system requires.
  const bool ourAdapter = dynamic_cast<corvana::graphics::Adapter*>(adapter) != nullptr;
  if (sdkVersion != D3D11_SDK_VERSION || software || (adapter && !ourAdapter) ||
      (adapter && type != D3D_DRIVER_TYPE_UNKNOWN) ||
      (!adapter && type != D3D_DRIVER_TYPE_HARDWARE)) {
    return E_INVALIDARG;
  }
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  const bool offered =
      !levels || std::find_if(levels, levels + levelCount, [](D3D_FEATURE_LEVEL wanted) {
                   return wanted == D3D_FEATURE_LEVEL_11_0 || wanted == D3D_FEATURE_LEVEL_11_1;
                 }) != levels + levelCount;
  if (!offered || corvana::graphics::TakeFailingCreation()) return E_FAIL;
  if (level) *level = D3D_FEATURE_LEVEL_11_1;
  if (!device && !context) return S_FALSE;
  auto state = std::make_shared<corvana::graphics::DeviceState>(flags);
  if (device) *device = new Device11(state);
  if (context) {
    *context = new Context11(state);
  }
  return S_OK;
}

HRESULT D3DX11CreateTextureFromFileA(ID3D11Device* device, LPCSTR file,
                                     D3DX11_IMAGE_LOAD_INFO* /*information*/,
                                     ID3DX11ThreadPump* pump, ID3D11Resource** texture,
                                     HRESULT* result) {
  if (!device || !file || !texture || pump) return E_INVALIDARG;
  *texture = nullptr;
  auto image = corvana::graphics::ReadImageFile(file);
  if (!image) return E_FAIL;
  ID3D11Texture2D* made = nullptr;
  const HRESULT made2D = corvana::graphics::MakeTexture(device, std::move(image->pixels),
                                                        D3D11_BIND_SHADER_RESOURCE, &made);
  if (result) *result = made2D;
  *texture = made;
  return made2D;
}
