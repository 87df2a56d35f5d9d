#include "foundation/net/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvana {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr size_t kGroupSize = 4;
constexpr int8_t kInvalid = -1;

// The value of each byte; padding counts as 0 wherever it stands.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(kInvalid);
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  values[kPad] = 0;
  return values;
}();

char Digit(uint32_t bits, int shift) { return kAlphabet[bits >> shift & 0x3F]; }

}  // namespace

std::string Base64Encode(ByteView data) {
  std::string text;
  text.reserve((data.size() + 2) / 3 * kGroupSize);
  for (size_t at = 0; at < data.size(); at += 3) {
    const size_t count = std::min<size_t>(3, data.size() - at);
    uint32_t bits = uint32_t{data[at]} << 16;
    if (count > 1) bits |= uint32_t{data[at + 1]} << 8;
    if (count > 2) bits |= data[at + 2];
    text += Digit(bits, 18);
    text += Digit(bits, 12);
    text += count > 1 ? Digit(bits, 6) : kPad;
    text += count > 2 ? Digit(bits, 0) : kPad;
  }
  return text;
}

std::optional<ByteVector> Base64Decode(std::string_view text) {
  ByteVector bytes;
  bytes.reserve(text.size() / kGroupSize * 3);
  for (size_t at = 0; at < text.size(); at += kGroupSize) {
    if (text.size() - at < kGroupSize) return std::nullopt;
    const std::string_view group = text.substr(at, kGroupSize);
    uint32_t bits = 0;
    for (const char character : group) {
      const int8_t value = kValues[static_cast<uint8_t>(character)];
      if (value == kInvalid) return std::nullopt;
      bits = bits << 6 | static_cast<uint32_t>(value);
    }
    bytes.push_back(static_cast<uint8_t>(bits >> 16));
    if (group[2] == kPad) break;
    bytes.push_back(static_cast<uint8_t>(bits >> 8));
    if (group[3] == kPad) break;
    bytes.push_back(static_cast<uint8_t>(bits));
  }
  return bytes;
}

}  // namespace corvana
