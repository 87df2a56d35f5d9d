#include "foundation/text/strings.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace corvana {
namespace {

using platform::CodePage;

constexpr char Lower(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

// from_chars takes neither blanks nor a plus sign.
std::string_view NumberIn(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  return text;
}

template <typename Integer>
Integer ParseInteger(std::string_view text) {
  using Limits = std::numeric_limits<Integer>;
  text = NumberIn(text);
  Integer value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  return text.starts_with('-') ? Limits::min() : Limits::max();
}

}  // namespace

std::string FormatString(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);

  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

std::string FormatFixed(double value, int digits) {
  constexpr int kLongestWholePart = std::numeric_limits<double>::max_exponent10 + 3;
  std::string text(static_cast<size_t>(kLongestWholePart + digits), '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, digits);
  return {text.data(), result.ptr};
}

int32_t ParseInt(std::string_view text) { return ParseInteger<int32_t>(text); }

int64_t ParseInt64(std::string_view text) { return ParseInteger<int64_t>(text); }

double ParseDouble(std::string_view text) {
  text = NumberIn(text);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool EqualsIgnoreCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  bool trailByte = false;  // the second half of a two-byte character is no letter
  for (size_t i = 0; i < left.size(); ++i) {
    if (trailByte ? left[i] != right[i] : Lower(left[i]) != Lower(right[i])) return false;
    trailByte = !trailByte && platform::IsLeadByte(left[i]);
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

size_t FindIgnoreCase(std::string_view text, std::string_view pattern, size_t from) {
  for (size_t at = from; at <= text.size() && pattern.size() <= text.size() - at; ++at) {
    if (StartsWithIgnoreCase(text.substr(at), pattern)) return at;
  }
  return std::string_view::npos;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (size_t i = 0; i < lower.size(); i += platform::IsLeadByte(lower[i]) ? 2 : 1) {
    lower[i] = Lower(lower[i]);
  }
  return lower;
}

std::string_view Trim(std::string_view text, std::string_view characters) {
  text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
  return text.substr(0, text.find_last_not_of(characters) + 1);
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

char* WideToMultiByte(std::span<char> buffer, const char16_t* text, CodePage codePage) {
  if (buffer.empty() || !text) return nullptr;
  buffer[0] = '\0';
  const auto converted = platform::FromWide(text, codePage);
  if (!converted || converted->size() >= buffer.size()) return nullptr;
  std::copy_n(converted->c_str(), converted->size() + 1, buffer.begin());
  return buffer.data();
}

std::string WideArgToString(const char16_t* text) {
  return text ? platform::FromWide(text, CodePage::ThreadAnsi).value_or("") : "";
}

std::string Utf8ToAnsi(std::string_view text) {
  const auto wide = platform::ToWide(text, CodePage::Utf8);
  return wide ? platform::FromWide(*wide, CodePage::Ansi).value_or("") : "";
}

}  // namespace corvana
