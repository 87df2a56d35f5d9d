#pragma once

#include <optional>
#include <string>

namespace corvana::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr bool kPathsHaveDrives = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kPathsHaveDrives = false;
#endif

// The full path of the host's executable.
std::optional<std::string> ExecutablePath();

// Tells the user in a message box. Linux has none, and the host's terminal is not ours to write on.
void ShowMessage(const std::string& text);

}  // namespace corvana::platform
