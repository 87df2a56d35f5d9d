#include "foundation/net/content_length.h"

#include <array>
#include <cstdint>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr char OtherCase(char character) {
  constexpr char kCaseBit = 'a' - 'A';
  const bool letter =
      (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
  return letter ? static_cast<char>(character ^ kCaseBit) : character;
}

// How far the search may move on when the byte under the end of the pattern is this one.
using SkipTable = std::array<size_t, 256>;

SkipTable SkipsFor(std::string_view pattern) {
  SkipTable skips;
  skips.fill(pattern.size());
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    const size_t skip = pattern.size() - 1 - i;
    skips[static_cast<uint8_t>(pattern[i])] = skip;
    skips[static_cast<uint8_t>(OtherCase(pattern[i]))] = skip;
  }
  return skips;
}

}  // namespace

std::optional<size_t> FindContentLength(std::string_view text, size_t patternLength) {
  if (patternLength == 0 || patternLength > kContentLengthHeader.size()) return std::nullopt;
  const std::string_view pattern = kContentLengthHeader.substr(0, patternLength);
  // The reply reader hands over bytes as received; a zero byte ends their text, wherever the skips
  // would land.
  text = text.substr(0, text.find('\0'));
  if (patternLength == 1) {
    // A single character is compared as it stands.
    const size_t at = text.find(pattern.front());
    return at == std::string_view::npos ? std::nullopt : std::optional(at);
  }

  const SkipTable skips = SkipsFor(pattern);
  const size_t last = patternLength - 1;
  for (size_t k = last; k < text.size(); k += skips[static_cast<uint8_t>(text[k])]) {
    // The pattern comes first, so that only ASCII letters fold.
    if (EqualsIgnoreCase(pattern, text.substr(k - last, patternLength))) return k - last;
  }
  return std::nullopt;
}

}  // namespace corvana
