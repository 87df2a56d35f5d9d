/*
 * Gives the running program's path, or nothing when the call fails or fills the 512-byte buffer,
 * and shows texts in a message box.
 */
#include "platform/process.h"

#include <array>

#include "platform/types.h"

namespace corvana::platform {

std::optional<std::string> ExecutablePath() {
  std::array<char, 512> path{};
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), path.size());
  if (length == 0 || length >= path.size()) return std::nullopt;
  return std::string(path.data(), length);
}

void ShowMessage(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "Corvana", MB_OK); }

}  // namespace corvana::platform
