// The graphics layer's Direct3D 9: the object, its devices and their resources.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/graphics/built_in_library.h"
#include "platform/linux/graphics/control.h"
#include "platform/linux/graphics/device9.h"
#include "platform/linux/graphics/faults.h"
#include "platform/linux/graphics/gdi_objects.h"
#include "platform/linux/graphics/x_window.h"
#include "platform/lock.h"

namespace corvana::graphics {
namespace {

// MAKEFOURCC puts the first letter in the lowest byte, giving 0x32315659. The code is cast to
// D3DFORMAT, so PixelFormatOf switches on the plain number to compare it with the enumerators.
constexpr auto kYv12 = static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2'));
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Four position floats take 16 bytes, the colour 4 and the two texture coordinates 8. That is also
// the size of ScreenVertex, which DrawScreenVertices copies once per stride, so layout, vertex
// format and stride must change together.
constexpr UINT kScreenVertexStride = 28;

// Starts at 1 because DeviceOf answers 0 for a surface that is not ours, and that must match no
// device. Numbers are not handed out again, so surfaces of a destroyed device do not match a newer
// one.
std::atomic<uint64_t> nextDeviceId = 1;

// The filters that each filter state takes, as a device lists them among its capabilities: the
// smoother filters magnify and shrink, but a mip level is picked by none, the nearest or a blend.
struct FilterRule {
  D3DSAMPLERSTATETYPE type;
  uint32_t taken;  // a bit for each D3DTEXTUREFILTERTYPE value
};
constexpr uint32_t Bit(D3DTEXTUREFILTERTYPE filter) { return 1U << filter; }
// With filter values 1, 2, 3, 6 and 7 the mask is 2 + 4 + 8 + 64 + 128 = 206. D3DTEXF_NONE, bit 0,
// is left out, so it is refused for magnifying and shrinking but taken for mip levels.
constexpr uint32_t kScalingFilters = Bit(D3DTEXF_POINT) | Bit(D3DTEXF_LINEAR) |
                                     Bit(D3DTEXF_ANISOTROPIC) | Bit(D3DTEXF_PYRAMIDALQUAD) |
                                     Bit(D3DTEXF_GAUSSIANQUAD);
constexpr std::array<FilterRule, 3> kFilterRules = {{
    {D3DSAMP_MAGFILTER, kScalingFilters},
    {D3DSAMP_MINFILTER, kScalingFilters},
    {D3DSAMP_MIPFILTER, Bit(D3DTEXF_NONE) | Bit(D3DTEXF_POINT) | Bit(D3DTEXF_LINEAR)},
}};

// Whether Direct3D 9 takes the value for the state of that sampler: the pixel samplers, the
// displacement map's and the vertex shader's; states of the other kinds take any value.
bool TakesSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  constexpr DWORD kPixelSamplers = 16;
  // Samplers 0 to 15 pass, and so do 256, the displacement map's, and 257 to 260, the vertex
  // shader's. The gap from 16 to 255 and everything above 260 is refused.
  if (sampler >= kPixelSamplers &&
      (sampler < D3DDMAPSAMPLER || sampler > D3DVERTEXTEXTURESAMPLER3)) {
    return false;
  }
  if (type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) return false;
  for (const FilterRule& rule : kFilterRules) {
    // The bound of 32 must be tested first, since shifting a 32-bit one by 32 or more is
    // undefined. As an example, a mip filter of 3 asks for bit 8, which the mip mask of 1 + 2 + 4
    // = 7 lacks.
    if (rule.type == type) return value < 32 && (rule.taken & (1U << value)) != 0;
  }
  return true;
}

// How a filter state picks the pixels of a stretch: the nearest one, or blended.
Painter::Sampling SamplingOf(DWORD filter) {
  // Anisotropic and the two quad filters are all drawn with the same smooth sampling as linear.
  return filter == D3DTEXF_POINT ? Painter::Sampling::Nearest : Painter::Sampling::Smooth;
}

// An empty result means that no surface can be made in the format, and the Create methods turn it
// into D3DERR_INVALIDCALL.
std::optional<PixelFormat> PixelFormatOf(D3DFORMAT format) {
  switch (static_cast<uint32_t>(format)) {
    case D3DFMT_X8R8G8B8: return PixelFormat::Xrgb;
    case D3DFMT_A8R8G8B8: return PixelFormat::Argb;
    case static_cast<uint32_t>(kYv12): return PixelFormat::Yv12;
    default: return std::nullopt;
  }
}

D3DFORMAT FormatOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Xrgb: return D3DFMT_X8R8G8B8;
    case PixelFormat::Argb: return D3DFMT_A8R8G8B8;
    case PixelFormat::Yv12: return kYv12;
    case PixelFormat::Nv12: return D3DFMT_UNKNOWN;
  }
  return D3DFMT_UNKNOWN;
}

// A COM face on shared pixels. Several of these may stand for one Surface, as when GetSurfaceLevel
// is called twice, so the hold that LockRect and GetDC take lives on the Surface. The device is
// kept as a number, not a pointer, so a surface neither keeps its device alive nor dangles after
// it.
class Surface9 final : public Counted<IDirect3DSurface9> {
 public:
  Surface9(std::shared_ptr<Surface> surface, uint64_t device)
      : surface_(std::move(surface)), device_(device) {}

  HRESULT GetDesc(D3DSURFACE_DESC* description) override {
    if (!description) return D3DERR_INVALIDCALL;
    *description = {};
    description->Format = FormatOf(surface_->Format());
    description->Type = D3DRTYPE_SURFACE;
    description->Width = surface_->Width();
    description->Height = surface_->Height();
    return S_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD /*flags*/) override {
    // Locks cover the whole surface; a rectangle is refused, not ignored, so a caller never takes
    // the first byte for the corner of its part.
    if (!locked || rect) return D3DERR_INVALIDCALL;
    if (!surface_->Hold()) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<INT>(surface_->Pitch());
    locked->pBits = surface_->Bytes();
    return S_OK;
  }
  HRESULT UnlockRect() override {
    // A hold taken by GetDC has to end through ReleaseDC. Letting go of it here would free the
    // pixels for other uses while a context still draws on them.
    if (!surface_->Held() || context_) return D3DERR_INVALIDCALL;
    surface_->LetGo();
    return S_OK;
  }
  HRESULT GetDC(HDC* context) override {
    // Hold comes last in the condition, so a refusal for one of the earlier reasons leaves no hold
    // behind.
    if (!context || surface_->Format() == PixelFormat::Yv12 || !surface_->Hold()) {
      return D3DERR_INVALIDCALL;
    }
    context_ = MakeSurfaceContext(surface_);
    *context = context_;
    return S_OK;
  }
  HRESULT ReleaseDC(HDC context) override {
    if (!context || context != context_) return D3DERR_INVALIDCALL;
    // The context goes before the hold is let go, so no live context is left on pixels that
    // StretchRect or ColorFill may then touch.
    FreeSurfaceContext(context_);
    context_ = nullptr;
    surface_->LetGo();
    return S_OK;
  }

  const std::shared_ptr<Surface>& Pixels() const { return surface_; }
  uint64_t Device() const { return device_; }

 private:
  ~Surface9() override {
    if (context_) FreeSurfaceContext(context_);
  }

  std::shared_ptr<Surface> surface_;
  uint64_t device_;
  HDC context_ = nullptr;
};

// Holds a single level. The surfaces it hands out share its pixels, so what is written through
// them shows in later draws with the texture.
class Texture9 final : public Counted<IDirect3DTexture9> {
 public:
  Texture9(std::shared_ptr<Surface> surface, uint64_t device)
      : surface_(std::move(surface)), device_(device) {}
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    if (level != 0 || !surface) return D3DERR_INVALIDCALL;
    *surface = new Surface9(surface_, device_);
    return S_OK;
  }
  const std::shared_ptr<Surface>& Pixels() const { return surface_; }

 private:
  std::shared_ptr<Surface> surface_;
  uint64_t device_;
};

class VertexBuffer9 final : public Counted<IDirect3DVertexBuffer9> {
 public:
  explicit VertexBuffer9(UINT length) : bytes_(std::make_shared<std::vector<uint8_t>>(length)) {}
  HRESULT Lock(UINT offset, UINT size, void** bytes, DWORD /*flags*/) override {
    // Locks do not nest: a second Lock before Unlock is refused. An offset equal to the length
    // passes this test, and the next one then lets through a size of 0 alone.
    if (!bytes || locked_ || offset > bytes_->size()) return D3DERR_INVALIDCALL;
    // Subtracting avoids the overflow that offset + size could have, and cannot go below zero
    // after the check above. In a buffer of 100 bytes at offset 20, a size of 80 passes and 81
    // fails; 0 stands for the rest of the buffer.
    if (size != 0 && size > bytes_->size() - offset) return D3DERR_INVALIDCALL;
    locked_ = true;
    *bytes = bytes_->data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return S_OK;
  }
  const std::shared_ptr<std::vector<uint8_t>>& Bytes() const { return bytes_; }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  bool locked_ = false;
};

// Filled by memcpy from the caller's bytes, so the order and types of the fields must follow
// kScreenVertexFvf: position, colour, then texture coordinates.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};

// A plain device goes from None to Lost and, once asked, to NotReset. A 9Ex device goes to Hung or
// Removed instead. ResetEx leads back to None except from Removed.
enum class LossState { None, Lost, NotReset, Hung, Removed };

}  // namespace

// Draws in software onto a back buffer made by its own X connection, and Present puts that buffer
// in a window. Each public method takes mutex_ for its whole run, PresentEx through Present, so
// calls from several threads run one after another. Whoever makes a device must ask Made before
// using it.
class Device9 final : public Counted<IDirect3DDevice9Ex> {
 public:
  Device9(std::unique_ptr<XConnection> link, bool extended, HWND window,
          const D3DPRESENT_PARAMETERS& parameters);

  bool Made() {
    const Guard guard(mutex_);
    return backBuffer_ != nullptr;
  }

  HRESULT TestCooperativeLevel() override;
  HRESULT Present(const RECT* source, const RECT* destination, HWND window,
                  const RGNDATA* dirty) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                      IDirect3DSurface9* destination, const RECT* destinationRect,
                      D3DTEXTUREFILTERTYPE filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                          UINT stride) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                          UINT stride) override;
  HRESULT PresentEx(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty,
                    DWORD flags) override;
  HRESULT CheckDeviceState(HWND window) override;
  HRESULT ResetEx(D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode) override;

  void Lose(DeviceLoss loss);
  CLock& Mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }
  // Gives the back buffer between BeginScene and EndScene and null otherwise. SceneTarget calls it
  // with the lock already taken.
  std::shared_ptr<Surface> SceneSurface() const REQUIRES(mutex_) {
    return inScene_ ? backBuffer_ : nullptr;
  }

 private:
  ~Device9() override;
  // False for each kind of loss. The methods that ask it answer D3DERR_DEVICELOST even when the
  // device hung or was removed; CheckDeviceState tells those two apart.
  bool Usable() const REQUIRES(mutex_) { return loss_ == LossState::None; }
  HRESULT DrawScreenVertices(D3DPRIMITIVETYPE type, UINT count, const uint8_t* bytes, UINT stride)
      REQUIRES(mutex_);
  bool MakeBackBuffer(UINT width, UINT height) REQUIRES(mutex_);

  CLock mutex_;
  const uint64_t id_ = nextDeviceId++;
  std::unique_ptr<XConnection> link_;
  const bool extended_;
  HWND window_;
  D3DPRESENT_PARAMETERS parameters_ GUARDED_BY(mutex_);
  std::shared_ptr<Surface> backBuffer_ GUARDED_BY(mutex_);
  // Bound pixels and vertex bytes are shared, not borrowed from their COM objects, so a caller may
  // release a texture or buffer right after setting it and still draw.
  std::shared_ptr<Surface> texture_ GUARDED_BY(mutex_);
  std::shared_ptr<std::vector<uint8_t>> stream_ GUARDED_BY(mutex_);
  UINT streamOffset_ GUARDED_BY(mutex_) = 0;
  UINT streamStride_ GUARDED_BY(mutex_) = 0;
  DWORD fvf_ GUARDED_BY(mutex_) = 0;
  // Stage 0's filters, which its textured draws follow; a device starts with the nearest pixel.
  DWORD magnification_ GUARDED_BY(mutex_) = D3DTEXF_POINT;
  DWORD minification_ GUARDED_BY(mutex_) = D3DTEXF_POINT;
  bool inScene_ GUARDED_BY(mutex_) = false;
  LossState loss_ GUARDED_BY(mutex_) = LossState::None;
};

namespace {

// Lock order: LoseDevices9 takes this and then each device's own mutex_, so code that holds a
// device's mutex_ must not take this one.
CPlainLock devicesMutex;
std::set<Device9*> devices GUARDED_BY(devicesMutex);

}  // namespace

Device9::Device9(std::unique_ptr<XConnection> link, bool extended, HWND window,
                 const D3DPRESENT_PARAMETERS& parameters)
    : link_(std::move(link)), extended_(extended), window_(window), parameters_(parameters) {
  // A constructor cannot return failure, so a missing back buffer marks it, and such a device is
  // not registered. Registering comes last because LoseDevices9 on another thread may reach the
  // device from then on.
  if (MakeBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight)) {
    const PlainGuard guard(devicesMutex);
    devices.insert(this);
  }
}

Device9::~Device9() {
  // Runs before the members are destroyed and waits for a LoseDevices9 loop that is under way, so
  // the loop never calls into a half-destroyed device. Erasing one that was not registered does
  // nothing.
  const PlainGuard guard(devicesMutex);
  devices.erase(this);
}

bool Device9::MakeBackBuffer(UINT width, UINT height) {
  // Zero is refused, not read as the size of the window.
  if (width == 0 || height == 0) return false;
  // A held buffer is in use elsewhere, so it is not replaced. The new image is made before the old
  // one is dropped, so a failure leaves the device with the buffer it had.
  if (backBuffer_ && backBuffer_->Held()) return false;
  auto buffer = link_->MakeImage(width, height);
  if (!buffer) return false;
  backBuffer_ = std::move(buffer);
  return true;
}

void Device9::Lose(DeviceLoss loss) {
  const Guard guard(mutex_);
  if (!extended_) {
    // A plain device tells of any loss alike: lost, until it may be reset or made again.
    loss_ = LossState::Lost;
  } else {
    loss_ = loss == DeviceLoss::Removed ? LossState::Removed : LossState::Hung;
  }
}

HRESULT Device9::TestCooperativeLevel() {
  const Guard guard(mutex_);
  // The first call after a loss answers D3DERR_DEVICELOST and each later one D3DERR_DEVICENOTRESET
  // until a reset or a new loss. The step depends on being asked, not on time, so a caller that
  // polls always moves on.
  switch (loss_) {
    case LossState::None: return S_OK;
    case LossState::Lost:
      // A lost device can be reset some time later, as when a full-screen program has gone.
      loss_ = LossState::NotReset;
      return D3DERR_DEVICELOST;
    case LossState::NotReset: return D3DERR_DEVICENOTRESET;
    case LossState::Hung:
    case LossState::Removed:
      // A 9Ex device reports these through CheckDeviceState alone.
      return S_OK;
  }
  return S_OK;
}

HRESULT Device9::CheckDeviceState(HWND /*window*/) {
  const Guard guard(mutex_);
  // Lost and NotReset fall through to S_OK, since they belong to plain devices.
  if (loss_ == LossState::Hung) return D3DERR_DEVICEHUNG;
  if (loss_ == LossState::Removed) return D3DERR_DEVICEREMOVED;
  return S_OK;
}

HRESULT Device9::ResetEx(D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* /*mode*/) {
  const Guard guard(mutex_);
  // A removed device cannot be brought back and has to be made anew, while a hung or lost one can
  // be reset. An open scene must be ended first.
  if (!parameters || loss_ == LossState::Removed || inScene_) return D3DERR_INVALIDCALL;
  if (!MakeBackBuffer(parameters->BackBufferWidth, parameters->BackBufferHeight)) {
    return D3DERR_INVALIDCALL;
  }
  // Reached once the new buffer exists, so a failed reset changes neither the parameters nor the
  // loss. The bound texture, stream, vertex format and filters carry over a successful one.
  parameters_ = *parameters;
  loss_ = LossState::None;
  return S_OK;
}

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
  const Guard guard(mutex_);
  const auto pixels = PixelFormatOf(format);
  // The level count must be exactly 1; a 0 is refused like a 2. YV12 is kept to plain surfaces,
  // from which StretchRect can convert it.
  if (!texture || levels != 1 || shared || !pixels || *pixels == PixelFormat::Yv12) {
    return D3DERR_INVALIDCALL;
  }
  // Render targets live only in the device's own memory.
  if ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // Arguments are judged before the loss, so a wrong call gets D3DERR_INVALIDCALL even on a lost
  // device and is not taken for something a reset would cure.
  if (!Usable()) return D3DERR_DEVICELOST;
  auto surface = Surface::Make(*pixels, width, height);
  if (!surface) return D3DERR_INVALIDCALL;
  *texture = new Texture9(std::move(surface), id_);
  return S_OK;
}

HRESULT Device9::CreateVertexBuffer(UINT length, DWORD /*usage*/, DWORD /*fvf*/, D3DPOOL /*pool*/,
                                    IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
  const Guard guard(mutex_);
  if (!buffer || length == 0 || shared) return D3DERR_INVALIDCALL;
  if (!Usable()) return D3DERR_DEVICELOST;
  *buffer = new VertexBuffer9(length);
  return S_OK;
}

HRESULT Device9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                             D3DPOOL /*pool*/, IDirect3DSurface9** surface,
                                             HANDLE* shared) {
  const Guard guard(mutex_);
  const auto pixels = PixelFormatOf(format);
  if (!surface || shared || !pixels) return D3DERR_INVALIDCALL;
  if (!Usable()) return D3DERR_DEVICELOST;
  // Make gives null for a surface it cannot provide, and the caller's pointer is then left
  // untouched.
  auto made = Surface::Make(*pixels, width, height);
  if (!made) return D3DERR_INVALIDCALL;
  *surface = new Surface9(std::move(made), id_);
  return S_OK;
}

HRESULT Device9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                             IDirect3DSurface9* destination, const RECT* destinationRect,
                             D3DTEXTUREFILTERTYPE filter) {
  const Guard guard(mutex_);
  // Surfaces of another device, or of one that went, are refused as the system refuses them.
  if (!source || !destination || DeviceOf(source) != id_ || DeviceOf(destination) != id_) {
    return D3DERR_INVALIDCALL;
  }
  // Both lookups succeed here: DeviceOf gives 0 for a foreign surface and that never equals id_,
  // so a match means the surface is one of ours.
  const auto from = SurfaceOf(source);
  const auto to = SurfaceOf(destination);
  // YV12 may be the source but not the target. Neither surface may be locked or lent to a drawing
  // context, as its owner could be changing the pixels.
  if (to->Format() == PixelFormat::Yv12 || from->Held() || to->Held()) return D3DERR_INVALIDCALL;
  const RECT wholeFrom{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
  const RECT wholeTo{0, 0, static_cast<LONG>(to->Width()), static_cast<LONG>(to->Height())};
  if (!Usable()) return D3DERR_DEVICELOST;
  Painter painter(*to);
  // D3DTEXF_NONE counts as nearest here. SamplingOf does not treat it so and need not, because
  // SetSamplerState refuses it for the two states kept.
  const auto sampling = filter == D3DTEXF_NONE || filter == D3DTEXF_POINT
                            ? Painter::Sampling::Nearest
                            : Painter::Sampling::Smooth;
  return painter.Stretch(*from, sourceRect ? *sourceRect : wholeFrom,
                         destinationRect ? *destinationRect : wholeTo, sampling)
             ? S_OK
             : D3DERR_INVALIDCALL;
}

HRESULT Device9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
  const Guard guard(mutex_);
  if (!surface || DeviceOf(surface) != id_) return D3DERR_INVALIDCALL;
  const auto target = SurfaceOf(surface);
  const RECT whole{0, 0, static_cast<LONG>(target->Width()), static_cast<LONG>(target->Height())};
  if (target->Format() == PixelFormat::Yv12 || target->Held()) return D3DERR_INVALIDCALL;
  // The rectangle must lie within the surface; it is refused, not clipped.
  if (rect && !target->Contains(*rect)) return D3DERR_INVALIDCALL;
  if (!Usable()) return D3DERR_DEVICELOST;
  Painter(*target).Fill(rect ? *rect : whole, colour);
  return S_OK;
}

HRESULT Device9::BeginScene() {
  const Guard guard(mutex_);
  // Scenes do not nest. A lost device may still begin and end one, and the draws in between report
  // the loss.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return S_OK;
}

HRESULT Device9::EndScene() {
  const Guard guard(mutex_);
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return S_OK;
}

HRESULT Device9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  const Guard guard(mutex_);
  if (stage != 0) return D3DERR_INVALIDCALL;
  // Casting null gives null, which clears the texture so that later draws use the vertex colour. A
  // non-null texture that fails the cast was not made here and is refused.
  auto* ours = dynamic_cast<Texture9*>(texture);
  if (texture && !ours) return D3DERR_INVALIDCALL;
  texture_ = ours ? ours->Pixels() : nullptr;
  return S_OK;
}

HRESULT Device9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  const Guard guard(mutex_);
  // Refusals are counted, so that they can be noticed even when the caller ignores the result.
  if (!TakesSamplerState(sampler, type, value)) {
    CountRefusal(Refusal::SamplerState);
    return D3DERR_INVALIDCALL;
  }
  // The other accepted states have no effect on drawing. The values stored here have passed the
  // filter rules, so SamplingOf sees nothing but scaling filters.
  if (sampler == 0 && type == D3DSAMP_MAGFILTER) magnification_ = value;
  if (sampler == 0 && type == D3DSAMP_MINFILTER) minification_ = value;
  return S_OK;
}

HRESULT Device9::SetFVF(DWORD fvf) {
  const Guard guard(mutex_);
  fvf_ = fvf;
  return S_OK;
}

HRESULT Device9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                 UINT stride) {
  const Guard guard(mutex_);
  auto* ours = dynamic_cast<VertexBuffer9*>(buffer);
  if (stream != 0 || (buffer && !ours)) return D3DERR_INVALIDCALL;
  // A null buffer unbinds the stream. Offset and stride are stored unchecked and tested when
  // DrawPrimitive uses them.
  stream_ = ours ? ours->Bytes() : nullptr;
  streamOffset_ = offset;
  streamStride_ = stride;
  return S_OK;
}

HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  const Guard guard(mutex_);
  if (!stream_ || streamStride_ != kScreenVertexStride) return D3DERR_INVALIDCALL;
  const size_t needed = streamOffset_ + size_t{start + count + 2} * streamStride_;
  if (needed > stream_->size()) return D3DERR_INVALIDCALL;
  return DrawScreenVertices(
      type, count, stream_->data() + streamOffset_ + size_t{start} * streamStride_, streamStride_);
}

HRESULT Device9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                                 UINT stride) {
  const Guard guard(mutex_);
  if (!vertices) return D3DERR_INVALIDCALL;
  return DrawScreenVertices(type, count, static_cast<const uint8_t*>(vertices), stride);
}

// Draws triangles given in screen pixels: a texture set on stage 0 is stretched over a fan or
// strip that covers a rectangle, which is all the renderer draws with one; without a texture the
// triangles take the first vertex's colour.
HRESULT Device9::DrawScreenVertices(D3DPRIMITIVETYPE type, UINT count, const uint8_t* bytes,
                                    UINT stride) {
  // Draws work inside a scene alone and with the one vertex layout that ScreenVertex mirrors.
  // Refusing other layouts matters because the copy below would read their bytes as the wrong
  // fields.
  if (!inScene_ || fvf_ != kScreenVertexFvf || stride != kScreenVertexStride || count == 0 ||
      (type != D3DPT_TRIANGLEFAN && type != D3DPT_TRIANGLESTRIP)) {
    return D3DERR_INVALIDCALL;
  }
  if (!Usable()) return D3DERR_DEVICELOST;
  std::vector<ScreenVertex> vertices(count + 2);
  for (size_t index = 0; index < vertices.size(); ++index) {
    // memcpy works at whatever alignment the caller's bytes have, which reading through a cast
    // pointer would not.
    std::memcpy(&vertices[index], bytes + index * stride, sizeof(ScreenVertex));
  }
  Painter painter(*backBuffer_);
  if (texture_) {
    // Finds the box around the vertices together with the texture coordinate at each edge. The
    // order in which a fan or strip lists its corners therefore does not matter.
    float left = vertices[0].x, right = left, top = vertices[0].y, bottom = top;
    float uLeft = vertices[0].u, uRight = uLeft, vTop = vertices[0].v, vBottom = vTop;
    for (const ScreenVertex& vertex : vertices) {
      // Where two vertices share the edge, the outermost coordinate wins: with x of 10 twice and u
      // of 0.25 and 0, the left edge gets 0.
      if (vertex.x < left || (vertex.x == left && vertex.u < uLeft))
        left = vertex.x, uLeft = vertex.u;
      if (vertex.x > right || (vertex.x == right && vertex.u > uRight))
        right = vertex.x, uRight = vertex.u;
      if (vertex.y < top || (vertex.y == top && vertex.v < vTop)) top = vertex.y, vTop = vertex.v;
      if (vertex.y > bottom || (vertex.y == bottom && vertex.v > vBottom))
        bottom = vertex.y, vBottom = vertex.v;
    }
    const auto w = static_cast<float>(texture_->Width());
    const auto h = static_cast<float>(texture_->Height());
    // Coordinates from 0 to 1 become texels: on a texture 640 wide, u from 0.25 to 1 gives columns
    // 160 to 640, the right one exclusive.
    const RECT from{
        static_cast<LONG>(std::lround(uLeft * w)), static_cast<LONG>(std::lround(vTop * h)),
        static_cast<LONG>(std::lround(uRight * w)), static_cast<LONG>(std::lround(vBottom * h))};
    // Pixels whose centres lie inside, as the device rasterises.
    RECT to{static_cast<LONG>(std::ceil(left)), static_cast<LONG>(std::ceil(top)),
            static_cast<LONG>(std::ceil(right)), static_cast<LONG>(std::ceil(bottom))};
    // Growth in either direction counts as magnifying, so a picture made wider but lower follows
    // the magnification filter. The unclamped rectangle is measured here, so the edge of the back
    // buffer does not sway the choice.
    const bool magnifies =
        to.right - to.left > from.right - from.left || to.bottom - to.top > from.bottom - from.top;
    const auto sampling = SamplingOf(magnifies ? magnification_ : minification_);
    to.right = std::min<LONG>(to.right, static_cast<LONG>(backBuffer_->Width()));
    to.bottom = std::min<LONG>(to.bottom, static_cast<LONG>(backBuffer_->Height()));
    if (!painter.Stretch(*texture_, from, to, sampling)) return D3DERR_INVALIDCALL;
    return S_OK;
  }
  std::vector<PointF> corners;
  for (UINT primitive = 0; primitive < count; ++primitive) {
    // A fan shares its first vertex and a strip slides along by one. For two triangles a fan gives
    // 0, 1, 2 and 0, 2, 3, a strip 0, 1, 2 and 1, 2, 3.
    const ScreenVertex* const first =
        type == D3DPT_TRIANGLEFAN ? vertices.data() : &vertices[primitive];
    for (const ScreenVertex* vertex : std::initializer_list<const ScreenVertex*>{
             first, &vertices[primitive + 1], &vertices[primitive + 2]}) {
      corners.push_back({vertex->x, vertex->y});
    }
  }
  // Takes the corners in threes, one triangle after another, in the flat colour of vertex 0.
  painter.Triangles(corners, vertices[0].colour);
  return S_OK;
}

HRESULT Device9::Present(const RECT* source, const RECT* destination, HWND window,
                         const RGNDATA* /*dirty*/) {
  const Guard guard(mutex_);
  // The scene must be ended first, so a frame is not shown half drawn.
  if (inScene_) return D3DERR_INVALIDCALL;
  if (!Usable()) return D3DERR_DEVICELOST;
  const RECT whole{0, 0, static_cast<LONG>(backBuffer_->Width()),
                   static_cast<LONG>(backBuffer_->Height())};
  RECT part = source ? *source : whole;
  // The far edges are clipped, so an oversized source is shortened, not refused: with a 640 by 480
  // buffer, 0, 0, 800, 600 becomes 0, 0, 640, 480. The near edges are left as given for Contains
  // to judge.
  part.right = std::min(part.right, whole.right);
  part.bottom = std::min(part.bottom, whole.bottom);
  if (!backBuffer_->Contains(part)) return D3DERR_INVALIDCALL;
  // The destination gives a position and nothing else; its size is ignored, so the picture is not
  // scaled on the way to the window.
  const POINT place = destination ? POINT{destination->left, destination->top} : POINT{0, 0};
  return link_->Put(window ? window : window_, *backBuffer_, part, place) ? S_OK
                                                                          : D3DERR_INVALIDCALL;
}

HRESULT Device9::PresentEx(const RECT* source, const RECT* destination, HWND window,
                           const RGNDATA* dirty, DWORD /*flags*/) {
  // Takes no lock of its own, because Present does.
  return Present(source, destination, window, dirty);
}

namespace {

class Direct3D9 final : public Counted<IDirect3D9Ex> {
 public:
  explicit Direct3D9(bool extended) : extended_(extended) {}

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    // Opens a connection for this one question, so the mode can be read before a device exists.
    // The refresh rate given below is a fixed 60, not a measured one.
    const auto link = XConnection::Open();
    if (!link) return D3DERR_NOTAVAILABLE;
    const auto screens = link->Screens();
    if (screens.empty()) return D3DERR_NOTAVAILABLE;
    *mode = {static_cast<UINT>(screens[0].right), static_cast<UINT>(screens[0].bottom), 60,
             D3DFMT_X8R8G8B8};
    return S_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // Make leaves its output untouched when it refuses the arguments. Going through a local that
    // starts as null means the caller gets null on each failure past the check above.
    IDirect3DDevice9Ex* made = nullptr;
    const HRESULT result = Make(adapter, type, window, flags, parameters, false, &made);
    *device = made;
    return result;
  }
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* /*mode*/,
                         IDirect3DDevice9Ex** device) override {
    // An object from Direct3DCreate9 makes plain devices alone. CreateDevice makes a plain one
    // even on an extended object.
    if (!extended_) return D3DERR_INVALIDCALL;
    return Make(adapter, type, window, flags, parameters, true, device);
  }

 private:
  static HRESULT Make(UINT adapter, D3DDEVTYPE type, HWND window, DWORD /*flags*/,
                      D3DPRESENT_PARAMETERS* parameters, bool extended,
                      IDirect3DDevice9Ex** device) {
    // Full-screen devices are refused, and the FLIPEX swap effect is open to 9Ex devices alone.
    if (!device || !parameters || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL ||
        !parameters->Windowed || (parameters->SwapEffect == D3DSWAPEFFECT_FLIPEX && !extended)) {
      return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    // Asked after the argument checks and before the X connection is opened, so a creation that is
    // made to fail looks to the caller like a missing display.
    if (TakeFailingCreation()) return D3DERR_NOTAVAILABLE;
    auto link = XConnection::Open();
    if (!link) return D3DERR_NOTAVAILABLE;
    // A windowed device shows in its device window, or in the focus window when it names none;
    // a handle that names no window gives no device, as on Windows.
    if (!link->ClientArea(parameters->hDeviceWindow ? parameters->hDeviceWindow : window))
      return D3DERR_INVALIDCALL;
    auto* made = new Device9(std::move(link), extended, window, *parameters);
    if (!made->Made()) {
      // Release and not delete: the destructor is private, and the reference count is what ends
      // the object.
      made->Release();
      return D3DERR_INVALIDCALL;
    }
    *device = made;
    return S_OK;
  }

  bool extended_;
};

IDirect3D9* WINAPI Direct3DCreate9(UINT version) {
  // The version the caller was built with must match exactly; null is the failure that this entry
  // point can report, as it returns no HRESULT.
  return version == D3D_SDK_VERSION ? new Direct3D9(false) : nullptr;
}

HRESULT WINAPI Direct3DCreate9Ex(UINT version, IDirect3D9Ex** object) {
  if (!object || version != D3D_SDK_VERSION) return D3DERR_NOTAVAILABLE;
  *object = new Direct3D9(true);
  return S_OK;
}

}  // namespace

const BuiltInLibrary& Direct3D9Library() {
  // Built once, on the first call. The entries are stored under one common function type, so
  // whoever looks one up must cast it back to its true signature before calling it.
  static const BuiltInLibrary library{
      "libd3d9.so",
      {{"Direct3DCreate9", reinterpret_cast<BuiltInLibrary::Entry>(&Direct3DCreate9)},
       {"Direct3DCreate9Ex", reinterpret_cast<BuiltInLibrary::Entry>(&Direct3DCreate9Ex)}}};
  return library;
}

std::shared_ptr<Surface> SurfaceOf(IDirect3DSurface9* surface) {
  // Null for a null pointer and for a surface of another implementation. The shared pointer keeps
  // the pixels alive while the caller works on them, even if the surface is released meanwhile.
  auto* ours = dynamic_cast<Surface9*>(surface);
  return ours ? ours->Pixels() : nullptr;
}

uint64_t DeviceOf(IDirect3DSurface9* surface) {
  auto* ours = dynamic_cast<Surface9*>(surface);
  return ours ? ours->Device() : 0;
}

// The analysis cannot follow a lock that one function takes and another lets go.
SceneTarget::SceneTarget(IDirect3DDevice9* device) NO_THREAD_SAFETY_ANALYSIS {
  // A device of another kind, or null, ends here with no lock taken, and the destructor then has
  // nothing to unlock.
  auto* ours = dynamic_cast<Device9*>(device);
  if (!ours) return;
  lock_ = &ours->Mutex();
  // Locked before the surface is read and until the destructor, so no other thread can end the
  // scene or replace the back buffer while the target is in use. Outside a scene the target is
  // null but the lock is held all the same, so keep the object short-lived.
  lock_->Lock();
  target_ = ours->SceneSurface();
}

// The analysis cannot follow a lock that one function takes and another lets go.
SceneTarget::~SceneTarget() NO_THREAD_SAFETY_ANALYSIS {
  if (lock_) lock_->Unlock();
}

void LoseDevices9(DeviceLoss loss) {
  // Held through the loop so that no device is destroyed in the middle of it. Lose waits for each
  // device's own lock, so a SceneTarget alive on another thread delays the call.
  const PlainGuard guard(devicesMutex);
  for (Device9* device : devices) device->Lose(loss);
}

int LiveDevices9() {
  const PlainGuard guard(devicesMutex);
  // Counts the registered devices, lost ones included; one whose back buffer could not be made was
  // never added.
  return static_cast<int>(devices.size());
}

void HideLibraryEntry(const std::string& name, bool hidden) { BuiltInLibrary::Hide(name, hidden); }

}  // namespace corvana::graphics
