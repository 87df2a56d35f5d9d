#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvana {

inline constexpr std::string_view kContentLengthHeader = "Content-Length:";

// Where the header name first stands in a reply's header, in any letter case; a zero byte ends the
// text. The search may be asked to use only the start of the name. Nothing when the name is not
// found, or for a length of 0 or one beyond the name. Any thread.
std::optional<size_t> FindContentLength(std::string_view text,
                                        size_t patternLength = kContentLengthHeader.size());

}  // namespace corvana
