#pragma once

// The little of COM that the graphics layer's objects need: results, reference counts and the
// calling-convention words that the system's headers put on every call.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

#define WINAPI
#define CALLBACK
#define SUCCEEDED(result) (static_cast<HRESULT>(result) >= 0)
#define FAILED(result) (static_cast<HRESULT>(result) < 0)

using INT = int32_t;
using BOOL = int32_t;
using FLOAT = float;
using ULONG = uint32_t;
using LPARAM = intptr_t;
using HANDLE = void*;
using LPCSTR = const char*;
using LPRECT = RECT*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT kFailure = static_cast<HRESULT>(0x80004005);
#define E_FAIL kFailure
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000E)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001)
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005)
#define IID_PPV_ARGS(object) \
  corvana::graphics::InterfaceIdOf(object), reinterpret_cast<void**>(object)

// An interface is known by its name.
struct GUID {
  const char* name;
  bool operator==(const GUID& other) const { return std::string_view(name) == other.name; }
};
using IID = GUID;
using REFIID = const IID&;

struct IUnknown {
  // E_NOINTERFACE, and null, for an interface that the object does not have.
  virtual HRESULT QueryInterface(REFIID id, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

namespace corvana::graphics {

template <typename Interface>
REFIID InterfaceIdOf(Interface** /*object*/) {
  return Interface::kInterfaceId;
}

// The objects of the layer that exist now, so that a test finds one that was never released, and
// those made so far, so that a test sees what a frame makes.
inline std::atomic<int> liveObjects = 0;
inline std::atomic<int> objectsMade = 0;

// Counts the references to an object of the layer and deletes it with the last.
template <typename Interface>
class Counted : public Interface {
 public:
  Counted() {
    ++liveObjects;
    ++objectsMade;
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  HRESULT QueryInterface(REFIID /*id*/, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  // The references that the object's holders have now.
  ULONG References() const { return references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() { --liveObjects; }

 private:
  std::atomic<ULONG> references_ = 1;
};

}  // namespace corvana::graphics
