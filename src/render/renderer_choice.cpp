/*
 * Picks the renderer for a display, trying Direct3D 11 first and falling back to Direct3D 9.
 * CreateRenderer asks the probe, which walks the adapter list under its lock until a non-software
 * adapter makes a device, and keeps that outcome for later calls. A renderer is handed out only
 * after its Create gives a nonzero value, so one that fails is dropped.
 */
#include "render/renderer_choice.h"

#include "render/d3d9/d3d9_adapter.h"

namespace corvana {
namespace {

// The system's own software adapter, which no display should draw with.
constexpr uint32_t kSoftwareVendor = 0x1414;
constexpr uint32_t kSoftwareDevice = 0x8C;
constexpr int kAnyAdapter = -1;

// An adapter that cannot be identified counts as not software, so it is still chosen if it can
// make a device.
bool IsSoftwareAdapter(IProbedAdapter& adapter) {
  uint32_t vendor = 0;
  uint32_t device = 0;
  return adapter.Identify(vendor, device) && vendor == kSoftwareVendor && device == kSoftwareDevice;
}

std::shared_ptr<IDirect3D> Created(std::shared_ptr<IDirect3D> renderer,
                                   const RendererRequest& request) {
  if (!renderer ||
      renderer->Create(request.window, request.background, request.folder, kAnyAdapter) == 0) {
    return nullptr;
  }
  return renderer;
}

}  // namespace

bool CD3D11Probe::IsD3D11Available(const Direct3D11Side& side) {
  const PlainGuard guard(lock_);
  if (result_ != kNotProbed) return result_ >= 0;
  // Stored before the search, so a missing adapter list or a walk that finds nothing is also
  // remembered and later calls do not search again.
  result_ = kNoAdapter;
  const auto adapters = side.openAdapters ? side.openAdapters() : nullptr;
  if (!adapters) return false;
  std::unique_ptr<IProbedAdapter> adapter;
  for (uint32_t index = 0;; ++index) {
    const IAdapterList::Listing listing = adapters->At(index, adapter);
    if (listing == IAdapterList::Listing::End) break;
    if (listing == IAdapterList::Listing::Found && adapter && !IsSoftwareAdapter(*adapter) &&
        adapter->MakesDevice()) {
      result_ = static_cast<int>(index);
      break;
    }
    adapter.reset();
  }
  return result_ >= 0;
}

int CD3D11Probe::Result() const {
  const PlainGuard guard(lock_);
  return result_;
}

CD3D11Probe& ProcessD3D11Probe() {
  static CD3D11Probe probe;
  return probe;
}

std::shared_ptr<IDirect3D> CreateRenderer(const RendererRequest& request,
                                          const Direct3D11Side& direct3D11, CD3D11Probe& probe) {
  // The adapter found is not handed on: the Direct3D 11 renderer looks for one itself.
  if (!request.forceDirect3D9 && direct3D11.makeRenderer && probe.IsD3D11Available(direct3D11)) {
    if (auto renderer = Created(direct3D11.makeRenderer(), request)) return renderer;
  }
  return Created(std::make_shared<CD3D9Adapter>(), request);
}

}  // namespace corvana
