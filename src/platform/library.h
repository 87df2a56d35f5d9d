#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corvana::platform {

// A library loaded at run time, unloaded with its holder. Empty when the load failed.
class Library {
 public:
  Library() = default;

  // "Name.dll" on Windows, "libName.so" on Linux.
  static std::string FileName(std::string_view name);

  // A bare file name is looked for in the system's search order.
  static Library Load(const std::string& path);

  // Looks for the file, and for the libraries that it needs, in the folder first.
  static Library LoadFromFolder(const std::string& folder, const std::string& fileName);

  explicit operator bool() const { return handle_ != nullptr; }

  // The system's error code of the load that failed.
  int Error() const { return error_; }

  // Points `function` at the named entry; false, and null, when there is none.
  template <typename Function>
  bool Find(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(FindEntry(name));
    return function != nullptr;
  }

 private:
  using Entry = void (*)();
  struct Unloader {
    void operator()(void* handle) const;
  };

  Entry FindEntry(const char* name) const;

  std::unique_ptr<void, Unloader> handle_;
  int error_ = 0;
};

// The 8-bit text, in the thread's code page, of a string resource of the module that holds this
// code; empty when it has none of that number. Linux libraries carry no string resources.
std::string ModuleString(unsigned id);

}  // namespace corvana::platform
