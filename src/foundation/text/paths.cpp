#include "foundation/text/paths.h"

#include "foundation/text/strings.h"
#include "platform/code_page.h"
#include "platform/process.h"

namespace corvana {
namespace {

using platform::kPathSeparator;
using platform::Library;

// The length up to and including the last separator. In some code pages the second byte of a
// character can equal the backslash.
size_t DirectoryLength(std::string_view path) {
  size_t length = 0;
  for (size_t i = 0; i < path.size(); i += platform::IsLeadByte(path[i]) ? 2 : 1) {
    // NOLINTNEXTLINE(misc-redundant-expression): on Linux the separator is '/' itself.
    if (path[i] == kPathSeparator || path[i] == '/') length = i + 1;
  }
  return length;
}

}  // namespace

std::string GetFolderOfPath(std::string_view path) {
  const bool hasDrive = platform::kPathsHaveDrives && path.size() >= 2 && path[1] == ':';
  std::string folder(path.substr(0, hasDrive ? 2 : 0));
  path.remove_prefix(folder.size());
  const std::string_view directory = path.substr(0, DirectoryLength(path));
  if (!directory.empty() && !directory.starts_with(kPathSeparator)) folder += kPathSeparator;
  return folder.append(directory);
}

std::optional<std::string> GetHostExeFolder() {
  const auto path = platform::ExecutablePath();
  if (!path) return std::nullopt;
  return GetFolderOfPath(*path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (DirectoryLength(folder) != folder.size()) path += kPathSeparator;
  return path.append(name);
}

Library LoadCodecLibrary(std::string_view folder) {
  const std::string fileName = Library::FileName("Sonvelt");
  if (!folder.empty()) {
    const std::string path = JoinPath(folder, fileName);
    Library library = Library::Load(path);
    if (library) return library;
    platform::ShowMessage(FormatString("LoadLibrary: %s, %d", path.c_str(), library.Error()));
  }
  if (const auto hostFolder = GetHostExeFolder()) {
    if (Library library = Library::Load(JoinPath(*hostFolder, fileName))) return library;
  }
  return Library::Load(fileName);
}

}  // namespace corvana
