/*
 * The layer's one library, Direct3D 9, is found by exact file name or by the address of its
 * record, and its entries by name. Tests can hide entries through a set shared by the process
 * under a mutex.
 */
#include "platform/linux/graphics/built_in_library.h"

#include <set>

#include "platform/lock.h"

namespace corvana::graphics {
namespace {

CPlainLock hiddenMutex;
std::set<std::string, std::less<>> hidden GUARDED_BY(hiddenMutex);

}  // namespace

BuiltInLibrary::Entry BuiltInLibrary::Find(std::string_view name) const {
  {
    const PlainGuard guard(hiddenMutex);
    if (hidden.contains(name)) return nullptr;
  }
  for (const auto& [entryName, entry] : entries) {
    if (entryName == name) return entry;
  }
  return nullptr;
}

void BuiltInLibrary::Hide(const std::string& name, bool hide) {
  const PlainGuard guard(hiddenMutex);
  if (hide) {
    hidden.insert(name);
  } else {
    hidden.erase(name);
  }
}

const BuiltInLibrary* FindBuiltInLibrary(std::string_view fileName) {
  const BuiltInLibrary& direct3D9 = Direct3D9Library();
  return fileName == direct3D9.fileName ? &direct3D9 : nullptr;
}

// The handle is only compared, not read through, so a handle of another kind may be passed.
const BuiltInLibrary* BuiltInLibraryAt(const void* handle) {
  const BuiltInLibrary& direct3D9 = Direct3D9Library();
  return handle == &direct3D9 ? &direct3D9 : nullptr;
}

}  // namespace corvana::graphics
