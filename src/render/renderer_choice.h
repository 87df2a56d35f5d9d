#pragma once

// Which renderer a display gets: Direct3D 11 where some adapter can make a device of feature level
// 11_1, else Direct3D 9, which also stands in when the Direct3D 11 renderer fails to create. The
// Direct3D 11 side (its adapter list and its renderer) is handed in by whoever builds it, so this
// choice knows nothing of its calls. Any thread may choose; the probe runs once per process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/lock.h"
#include "render/direct3d.h"

namespace corvana {

// One adapter of the system, as the probe sees it.
class IProbedAdapter {
 public:
  virtual ~IProbedAdapter() = default;
  // False when the adapter's description could not be read.
  virtual bool Identify(uint32_t& vendor, uint32_t& device) = 0;
  // Whether a device of feature level 11_1 with BGRA support can be made on it.
  virtual bool MakesDevice() = 0;
};

// The system's adapters by index.
class IAdapterList {
 public:
  virtual ~IAdapterList() = default;
  enum class Listing { Found, Unlisted, End };
  // End once no adapter has the index; Unlisted for one that exists but could not be listed.
  virtual Listing At(uint32_t index, std::unique_ptr<IProbedAdapter>& adapter) = 0;
};

// What the Direct3D 11 renderer brings to the choice. Either part may be empty: without an adapter
// list nothing can be probed, without a maker no Direct3D 11 renderer is made.
struct Direct3D11Side {
  // Null when the system's adapter factory cannot be made.
  std::function<std::unique_ptr<IAdapterList>()> openAdapters;
  std::function<std::shared_ptr<IDirect3D>()> makeRenderer;
};

// The one-time search for an adapter that serves Direct3D 11. Its lock serialises the search
// across all displays; the result holds for the life of the probe.
class CD3D11Probe {
 public:
  bool IsD3D11Available(const Direct3D11Side& side);
  // The index of the first usable adapter; negative when there is none or no search was made.
  int Result() const;

 private:
  static constexpr int kNotProbed = -2;
  static constexpr int kNoAdapter = -1;

  mutable CPlainLock lock_;  // no call re-enters it
  int result_ GUARDED_BY(lock_) = kNotProbed;
};

// The probe that every display of the process shares.
CD3D11Probe& ProcessD3D11Probe();

struct RendererRequest {
  HWND window = nullptr;
  Argb background = 0;
  // Where the Direct3D 11 renderer finds its shader files.
  std::string folder;
  bool forceDirect3D9 = false;
};

// A created renderer for the window: Direct3D 11 when the probe allows it and its Create
// succeeds, else Direct3D 9. Null when neither can be created.
std::shared_ptr<IDirect3D> CreateRenderer(const RendererRequest& request,
                                          const Direct3D11Side& direct3D11,
                                          CD3D11Probe& probe = ProcessD3D11Probe());

}  // namespace corvana
