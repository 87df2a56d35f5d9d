#include "platform/code_page.h"

#include "platform/types.h"

namespace corvana::platform {
namespace {

// Keeps every length, and three bytes for each of its units, within an int.
constexpr size_t kLongestText = 0x20000000;

UINT NumberOf(CodePage codePage) {
  switch (codePage) {
    case CodePage::ThreadAnsi: return CP_THREAD_ACP;
    case CodePage::Utf8: return CP_UTF8;
    case CodePage::Ansi: break;
  }
  return CP_ACP;
}

// Both system calls give the needed length when they get no room, and 0 when they fail.
template <typename To, typename Call>
std::optional<To> Convert(size_t inputLength, Call call) {
  if (inputLength == 0) return To();
  if (inputLength >= kLongestText) return std::nullopt;
  const int length = call(nullptr, 0);
  To result(static_cast<size_t>(length), 0);
  if (length == 0 || call(result.data(), length) != length) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::string> FromWide(std::u16string_view text, CodePage codePage) {
  const DWORD flags = codePage == CodePage::Utf8 ? WC_ERR_INVALID_CHARS : 0;
  return Convert<std::string>(text.size(), [&](char* output, int room) {
    return WideCharToMultiByte(NumberOf(codePage), flags,
                               reinterpret_cast<const wchar_t*>(text.data()),
                               static_cast<int>(text.size()), output, room, nullptr, nullptr);
  });
}

std::optional<std::u16string> ToWide(std::string_view text, CodePage codePage) {
  const DWORD flags = codePage == CodePage::Utf8 ? MB_ERR_INVALID_CHARS : 0;
  return Convert<std::u16string>(text.size(), [&](char16_t* output, int room) {
    return MultiByteToWideChar(NumberOf(codePage), flags, text.data(),
                               static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(output),
                               room);
  });
}

bool IsLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)); }

}  // namespace corvana::platform
