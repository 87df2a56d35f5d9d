#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace corvana {

inline constexpr size_t kXmlLongestUtf8 = 6;

// The UTF-8 bytes of a value of up to 31 bits, which is what a character reference may give; the
// count of bytes.
size_t XmlEncodeUtf8(uint32_t value, std::array<char, kXmlLongestUtf8>& bytes);

// Whether the text starts as UTF-16 does behind its byte-order mark: 0xFE for big-endian, 0xFF for
// little-endian. No UTF-8 text starts so.
bool XmlIsUtf16(std::span<const char> bytes);

// The text behind a UTF-16 byte-order mark, as UTF-8. A surrogate without its partner becomes the
// replacement character, and an odd last byte is left out.
std::string XmlUtf16ToUtf8(std::span<const char> bytes);

}  // namespace corvana
