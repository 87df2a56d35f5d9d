#include "platform/library.h"

#include <dlfcn.h>

#include <cerrno>

namespace corvana::platform {

std::string Library::FileName(std::string_view name) {
  return std::string("lib").append(name).append(".so");
}

Library Library::Load(const std::string& path) {
  Library library;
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
  return handle_ ? reinterpret_cast<Entry>(dlsym(handle_.get(), name)) : nullptr;
}

void Library::Unloader::operator()(void* handle) const { dlclose(handle); }

}  // namespace corvana::platform
