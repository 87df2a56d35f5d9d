#pragma once

// The library as a host reaches it: libcorvana.so loaded at run time, its three calls found by
// name, and a display driven through them.

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "corvana/corvana.h"
#include "platform/types.h"

namespace corvana::test {

// The three calls of one load of the library. A call that is missing answers -1.
class Corvana {
 public:
  explicit Corvana(const char* path) : library_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) return;
    create_ = reinterpret_cast<decltype(create_)>(dlsym(library_, "CRVA_Create"));
    command_ = reinterpret_cast<decltype(command_)>(dlsym(library_, "CRVA_Command"));
    delete_ = reinterpret_cast<decltype(delete_)>(dlsym(library_, "CRVA_Delete"));
  }
  // The library stays loaded unless it is unloaded, so that a sanitizer's report at exit can
  // still name its code.
  ~Corvana() = default;
  Corvana(const Corvana&) = delete;
  Corvana& operator=(const Corvana&) = delete;

  bool Loaded() const { return create_ && command_ && delete_; }
  // Gives the load back; true when the system took it.
  bool Unload() {
    create_ = nullptr;
    command_ = nullptr;
    delete_ = nullptr;
    void* library = library_;
    library_ = nullptr;
    return library != nullptr && dlclose(library) == 0;
  }

  CRVA_HANDLE Create() const { return create_ ? create_() : nullptr; }
  int32_t Command(CRVA_HANDLE display, int32_t code, intptr_t arg1, intptr_t arg2, uint32_t arg3,
                  uint32_t arg4) const {
    return command_ ? command_(display, code, arg1, arg2, arg3, arg4) : -1;
  }
  int32_t Delete(CRVA_HANDLE display) const { return delete_ ? delete_(display) : -1; }

 private:
  void* library_;
  decltype(&CRVA_Create) create_ = nullptr;
  decltype(&CRVA_Command) command_ = nullptr;
  decltype(&CRVA_Delete) delete_ = nullptr;
};

// The library that the test was built with, loaded once for the process.
inline Corvana& Library() {
  static Corvana library(CORVANA_LIBRARY);
  return library;
}

// One display, deleted with the object unless deleted before.
class Display {
 public:
  explicit Display(Corvana& library = Library()) : library_(library), handle_(library.Create()) {}
  ~Display() { Delete(); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  int32_t Command(int32_t code, intptr_t arg1 = 0, intptr_t arg2 = 0, uint32_t arg3 = 0,
                  uint32_t arg4 = 0) {
    return library_.Command(handle_, code, arg1, arg2, arg3, arg4);
  }
  int32_t Text(int32_t code, const char* text, intptr_t arg2 = 0, uint32_t arg3 = 0xFFFFFFFF,
               uint32_t arg4 = 0xFF000000) {
    return Command(code | CRVA_CMD_NARROW, reinterpret_cast<intptr_t>(text), arg2, arg3, arg4);
  }
  int32_t Delete() {
    const int32_t result = handle_ ? library_.Delete(handle_) : 0;
    handle_ = nullptr;
    return result;
  }
  bool Start(HWND window) {
    return Command(CRVA_CMD_START, reinterpret_cast<intptr_t>(window)) == 1;
  }
  bool Connect(uint16_t port, const char* path, const char* user = "", const char* password = "") {
    ConnectInfo info{};
    std::strcpy(info.host, "127.0.0.1");
    info.port = port;
    std::strncpy(info.path, path, sizeof info.path - 1);
    std::strncpy(info.user, user, sizeof info.user - 1);
    std::strncpy(info.password, password, sizeof info.password - 1);
    return Command(CRVA_CMD_CONNECT, reinterpret_cast<intptr_t>(&info)) == 1;
  }
  // Enabled, connecting and connected, as a host opens a camera.
  bool Open(HWND window, uint16_t port, const char* path, const char* user = "",
            const char* password = "") {
    return Start(window) && Command(CRVA_CMD_ENABLE, 1) == 1 &&
           Command(CRVA_CMD_SET_CONNECTING) == 1 && Connect(port, path, user, password);
  }
  CRVA_HANDLE Handle() const { return handle_; }

 private:
  Corvana& library_;
  CRVA_HANDLE handle_;
};

}  // namespace corvana::test
