/*
 * Text passes between UTF-16 and UTF-8 through iconv, in one call over a buffer sized for the
 * worst case. Both public conversions go through the same template, which gives nothing when iconv
 * cannot be opened or leaves input unread. The code page argument is ignored, so the narrow side
 * is UTF-8 whatever the caller names.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <bit>
#include <cstdint>
#include <memory>

namespace corvana::platform {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// No UTF-16 unit takes more than three bytes of UTF-8, and no byte of UTF-8 more than one unit.
constexpr size_t kLargestGrowth = 3;

template <typename To, typename From>
std::optional<To> Convert(From text, const char* from, const char* to) {
  iconv_t opened = iconv_open(to, from);
  if (reinterpret_cast<intptr_t>(opened) == -1) return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);

  To result(text.size() * kLargestGrowth, 0);
  auto* input = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  auto* output = reinterpret_cast<char*>(result.data());
  size_t inputLeft = text.size() * sizeof(text[0]);
  size_t outputLeft = result.size() * sizeof(result[0]);
  iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
  // Iconv stops at a malformed or cut-off sequence and leaves the rest unread, so leftover input
  // means failure, not a shorter result.
  if (inputLeft != 0) return std::nullopt;
  result.resize(result.size() - outputLeft / sizeof(result[0]));
  return result;
}

}  // namespace

std::optional<std::string> FromWide(std::u16string_view text, CodePage) {
  return Convert<std::string>(text, kUtf16, kUtf8);
}

std::optional<std::u16string> ToWide(std::string_view text, CodePage) {
  return Convert<std::u16string>(text, kUtf8, kUtf16);
}

bool IsLeadByte(char) { return false; }

}  // namespace corvana::platform
