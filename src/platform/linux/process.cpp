/*
 * Finds the running program's path by reading the link /proc/self/exe; showing a message does
 * nothing here.
 */
#include "platform/process.h"

#include <filesystem>

namespace corvana::platform {

std::optional<std::string> ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

void ShowMessage(const std::string&) {}

}  // namespace corvana::platform
