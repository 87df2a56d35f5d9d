// The three calls that the library exports. No exception leaves them: a call that fails inside
// returns 0, or null from CRVA_Create.

#include <cstddef>
#include <memory>
#include <new>

#include "api/command_table.h"
#include "api/corvana_app.h"
#include "corvana/corvana.h"
#include "display/layout_list_ex.h"

namespace {

using corvana::CLayoutListEx;

// The public records mirror the ones the display works with.
static_assert(sizeof(CRVA_Rect) == sizeof(RECT) && sizeof(CRVA_Bitmap) == sizeof(BITMAP));
static_assert(offsetof(CRVA_Bitmap, bmBits) == offsetof(BITMAP, bmBits));
static_assert(offsetof(ConnectInfo, port) == 128 && offsetof(ConnectInfo, url) == 388);

CLayoutListEx* DisplayOf(CRVA_HANDLE handle) { return reinterpret_cast<CLayoutListEx*>(handle); }

}  // namespace

extern "C" {

CRVA_API CRVA_HANDLE CRVA_Create(void) {
  try {
    corvana::TheApp().InitInstance();
    auto display = std::make_unique<CLayoutListEx>();
    return reinterpret_cast<CRVA_HANDLE>(display.release());
  } catch (...) {
    return nullptr;
  }
}

CRVA_API int32_t CRVA_Command(CRVA_HANDLE display, int32_t code, intptr_t arg1, intptr_t arg2,
                              uint32_t arg3, uint32_t arg4) {
  if (display == nullptr) return 0;
  try {
    return corvana::RunCommand(*DisplayOf(display), code,
                               {.arg1 = arg1, .arg2 = arg2, .arg3 = arg3, .arg4 = arg4});
  } catch (...) {
    return 0;
  }
}

CRVA_API int32_t CRVA_Delete(CRVA_HANDLE display) {
  if (display == nullptr) return 0;
  const std::unique_ptr<CLayoutListEx> owned(DisplayOf(display));
  try {
    // Before the display goes, so that no device thread calls into it any more.
    owned->ShutdownDevices();
  } catch (...) {
    // The display's destructor stops what is left.
  }
  return 1;
}

}  // extern "C"
