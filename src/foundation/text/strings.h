#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/compiler.h"

namespace corvana {

// printf into a string. Fractions go through FormatFixed, since "%f" follows the host's locale.
CORVANA_PRINTF_FORMAT(1, 2) std::string FormatString(const char* format, ...);

// The value with that many digits after a point, in every locale.
std::string FormatFixed(double value, int digits);

// These read the number that the text starts with, after any blanks, or give 0. A whole number that
// does not fit gives the nearest limit.
int32_t ParseInt(std::string_view text);
int64_t ParseInt64(std::string_view text);
double ParseDouble(std::string_view text);

// Letter case means the ASCII letters here, whatever the locale.
bool EqualsIgnoreCase(std::string_view left, std::string_view right);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
size_t FindIgnoreCase(std::string_view text, std::string_view pattern, size_t from = 0);
std::string ToLower(std::string_view text);

std::string_view Trim(std::string_view text, std::string_view characters = " \t\r\n");

// Whether the text would break out of a request line or a header.
bool HasLineBreak(std::string_view text);

// Converts into the buffer, NUL included, and gives it; null when the text is null, is invalid or
// does not fit.
char* WideToMultiByte(std::span<char> buffer, const char16_t* text, platform::CodePage codePage);

// A host's UTF-16 argument in the calling thread's code page; empty when null or invalid.
std::string WideArgToString(const char16_t* text);

// Empty when the text is not valid UTF-8.
std::string Utf8ToAnsi(std::string_view text);

}  // namespace corvana
