#pragma once

// The little of COM that the graphics layer's objects need: results, reference counts and the
// calling-convention words that the system's headers put on every call.

#include <atomic>
#include <cstdint>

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
inline constexpr HRESULT kFailure = static_cast<HRESULT>(0x80004005);
#define E_FAIL kFailure
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000E)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057)

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

namespace corvana::graphics {

// Counts the references to an object of the layer and deletes it with the last.
template <typename Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> references_ = 1;
};

}  // namespace corvana::graphics
