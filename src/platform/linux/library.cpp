#include "platform/library.h"

#include <dlfcn.h>

#include <cerrno>

#include "platform/linux/graphics/built_in_library.h"

namespace corvana::platform {
namespace {

// A library that the graphics layer answers for stands in the handle as its own record.
const graphics::BuiltInLibrary* BuiltIn(void* handle) { return graphics::BuiltInLibraryAt(handle); }

}  // namespace

std::string Library::FileName(std::string_view name) {
  return std::string("lib").append(name).append(".so");
}

Library Library::Load(const std::string& path) {
  Library library;
  if (const auto* builtIn = graphics::FindBuiltInLibrary(path)) {
    library.handle_.reset(const_cast<graphics::BuiltInLibrary*>(builtIn));
    return library;
  }
  library.handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) library.error_ = errno;
  return library;
}

Library Library::LoadFromFolder(const std::string& folder, const std::string& fileName) {
  // A library names the folders of its own dependencies here, in its run path.
  Library library = Load(folder + '/' + fileName);
  return library ? std::move(library) : Load(fileName);
}

Library::Entry Library::FindEntry(const char* name) const {
  if (!handle_) return nullptr;
  if (const auto* builtIn = BuiltIn(handle_.get())) return builtIn->Find(name);
  return reinterpret_cast<Entry>(dlsym(handle_.get(), name));
}

void Library::Unloader::operator()(void* handle) const {
  if (!BuiltIn(handle)) dlclose(handle);
}

std::string ModuleString(unsigned /*id*/) { return {}; }

}  // namespace corvana::platform
