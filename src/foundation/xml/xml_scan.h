#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

// Bounded searches over the text being parsed; none reads past the end it is given.
namespace corvana::xml_scan {

inline constexpr std::string_view kSpace = " \t\r\n";

inline bool IsSpace(int character) {
  return character >= 0 && kSpace.find(static_cast<char>(character)) != std::string_view::npos;
}

inline std::string_view View(const char* from, const char* end) {
  return {from, static_cast<size_t>(end - from)};
}

// The first place holding one of the stops, or the end.
inline char* SkipUntil(char* from, char* end, std::string_view stops) {
  return from + std::min(View(from, end).find_first_of(stops), static_cast<size_t>(end - from));
}

inline char* SkipSpace(char* from, char* end) {
  return from +
         std::min(View(from, end).find_first_not_of(kSpace), static_cast<size_t>(end - from));
}

// Where the pattern first begins, or null.
inline char* Find(char* from, char* end, std::string_view pattern) {
  const size_t at = View(from, end).find(pattern);
  return at == std::string_view::npos ? nullptr : from + at;
}

inline char* Find(char* from, char* end, char character) {
  return Find(from, end, std::string_view(&character, 1));
}

// After the sigil of a reference ("&" or "%"), the length of its name with the ";", reading the
// text through peek (a character, or -1 past the end). A name is no longer than maxLength and holds
// neither blanks nor another sigil, so scanning the references of a text takes time linear in it.
template <typename Peek>
std::optional<size_t> ReferenceLength(const Peek& peek, char sigil, size_t maxLength) {
  for (size_t length = 1; length <= maxLength; ++length) {
    const int character = peek(length);
    if (character == ';') return length;
    if (character < 0 || character == sigil || IsSpace(character)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace corvana::xml_scan
