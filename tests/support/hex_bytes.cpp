#include "support/hex_bytes.h"

#include <cstdlib>

#include "foundation/text/strings.h"

namespace corvana::test {

ByteVector HexBytes(std::string_view text) {
  ByteVector bytes;
  std::string digits;
  for (const char character : text) {
    if (character == ' ') continue;
    digits.push_back(character);
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

std::string HexText(ByteView bytes) {
  std::string text;
  for (const uint8_t byte : bytes) text += FormatString(text.empty() ? "%02X" : " %02X", byte);
  return text;
}

}  // namespace corvana::test
