#pragma once

// The library's application object: made when the library is loaded, gone when it is unloaded.
// It starts no thread and touches no window; the process-wide objects that the displays share
// (the device tables' bucket count, the thread pool, the Direct3D 11 probe and its lock, the
// record types by table name) are made by their owners when first used.

namespace corvana {

class CCorvanaApp {
 public:
  CCorvanaApp() = default;
  CCorvanaApp(const CCorvanaApp&) = delete;
  CCorvanaApp& operator=(const CCorvanaApp&) = delete;

  // The library needs no set-up of its own when loaded.
  bool InitInstance();
};

CCorvanaApp& TheApp();

}  // namespace corvana
