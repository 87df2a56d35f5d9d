#pragma once

#include <filesystem>
#include <string_view>

#include "foundation/containers/bytes.h"

namespace corvana::test {

// A folder of the running test's own, removed with its holder.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes the file into the folder and gives its path.
  std::filesystem::path Write(std::string_view name, ByteView bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvana::test
