#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvana::platform {

// On Linux all three are UTF-8.
enum class CodePage { Ansi, ThreadAnsi, Utf8 };

// Both give nothing for text that is not valid UTF-8 or UTF-16 where it claims to be.
std::optional<std::string> FromWide(std::u16string_view text, CodePage codePage);
std::optional<std::u16string> ToWide(std::string_view text, CodePage codePage);

// Whether the byte starts a two-byte character whose second byte may look like ASCII.
bool IsLeadByte(char byte);

}  // namespace corvana::platform
