#pragma once

// The libraries that the graphics layer stands in for: loading one by its bare name finds the
// layer's own entries.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvana::graphics {

struct BuiltInLibrary {
  using Entry = void (*)();
  std::string fileName;
  std::vector<std::pair<std::string, Entry>> entries;

  // Null for a name it does not have, or one that a test hid.
  Entry Find(std::string_view name) const;
  static void Hide(const std::string& name, bool hide);
};

const BuiltInLibrary& Direct3D9Library();

// Null when the layer has no library of that file name.
const BuiltInLibrary* FindBuiltInLibrary(std::string_view fileName);
// The library whose record stands at that address, if it is one of the layer's.
const BuiltInLibrary* BuiltInLibraryAt(const void* handle);

}  // namespace corvana::graphics
