#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/library.h"

namespace corvana {

// The drive and directory of a path, with the separator at its end.
std::string GetFolderOfPath(std::string_view path);

std::optional<std::string> GetHostExeFolder();

// The two with exactly one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// The audio codec library: from the folder when one is given, else from beside the host's
// executable, else from the system's search path.
platform::Library LoadCodecLibrary(std::string_view folder = {});

}  // namespace corvana
