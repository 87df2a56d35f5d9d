/*
 * Gives the user's short date format in Windows notation, and breaks a time into local calendar
 * fields. The format comes from the C library as a strftime pattern and is translated piece by
 * piece through a table.
 */
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvana::platform {
namespace {

// strftime's conversions in Windows notation.
constexpr std::pair<char, std::string_view> kConversions[] = {
    {'d', "dd"}, {'e', "d"},    {'m', "MM"},       {'b', "MMM"},        {'B', "MMMM"},
    {'y', "yy"}, {'Y', "yyyy"}, {'D', "MM/dd/yy"}, {'F', "yyyy-MM-dd"},
};

// Text between conversions is copied as it stands, so "%d.%m.%Y" becomes "dd.MM.yyyy".
std::string ToWindowsNotation(std::string_view format) {
  std::string result;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      result += format[i];
      continue;
    }
    // Flags and modifiers between the percent sign and its letter are skipped, so "%-d" gives "dd"
    // just as "%d" does.
    i = format.find_first_not_of("-_0^EO", i + 1);
    if (i == std::string_view::npos) break;
    for (const auto& [conversion, notation] : kConversions) {
      if (conversion == format[i]) result += notation;
    }
  }
  return result;
}

}  // namespace

std::string ShortDateFormat() {
  // A locale object of our own, since setlocale would change the host's.
  const std::unique_ptr<std::remove_pointer_t<locale_t>, void (*)(locale_t)> user(
      newlocale(LC_TIME_MASK, "", nullptr), freelocale);
  // Without a usable locale, "%D" gives "MM/dd/yy".
  return ToWindowsNotation(user ? nl_langinfo_l(D_FMT, user.get()) : "%D");
}

std::optional<std::tm> LocalTime(std::time_t time) {
  std::tm fields{};
  if (!localtime_r(&time, &fields)) return std::nullopt;
  return fields;
}

}  // namespace corvana::platform
