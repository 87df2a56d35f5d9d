/*
 * Asks Windows for the user's short date pattern, empty on failure, and for local calendar fields,
 * none for a time below zero.
 */
#include "platform/locale.h"

#include <array>

#include "platform/types.h"

namespace corvana::platform {

std::string ShortDateFormat() {
  std::array<char, 256> format{};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, format.data(), format.size() - 1);
  return format.data();
}

std::optional<std::tm> LocalTime(std::time_t time) {
  std::tm fields{};
  if (time < 0 || localtime_s(&fields, &time) != 0) return std::nullopt;
  return fields;
}

}  // namespace corvana::platform
