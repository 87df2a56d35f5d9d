#include "foundation/text/date_time.h"

#include "foundation/text/strings.h"
#include "platform/locale.h"

namespace corvana {
namespace {

constexpr int kFirstYear = 1900;

std::string FormatDate(const SYSTEMTIME& time, DateOrder order) {
  switch (order) {
    case DateOrder::YearMonthDay:
      return FormatString("%04d-%02d-%02d", time.wYear, time.wMonth, time.wDay);
    case DateOrder::DayMonthYear:
      return FormatString("%02d-%02d-%04d", time.wDay, time.wMonth, time.wYear);
    case DateOrder::MonthDayYear: break;
  }
  return FormatString("%02d-%02d-%04d", time.wMonth, time.wDay, time.wYear);
}

}  // namespace

DateOrder DateOrderOf(std::string_view shortDateFormat) {
  if (shortDateFormat.starts_with('y')) return DateOrder::YearMonthDay;
  if (shortDateFormat.starts_with('d')) return DateOrder::DayMonthYear;
  return DateOrder::MonthDayYear;
}

DateOrder GetDateOrder() { return DateOrderOf(platform::ShortDateFormat()); }

std::string FormatDateTime(const SYSTEMTIME& time, bool withDate, DateOrder order) {
  const std::string date = withDate ? FormatDate(time, order) + " " : "";
  return FormatString("%s%02d:%02d:%02d", date.c_str(), time.wHour, time.wMinute, time.wSecond);
}

void TimeToSystemTime(std::time_t time, SYSTEMTIME& localTime) {
  const std::optional<std::tm> fields = platform::LocalTime(time);
  if (!fields) return;
  localTime = {.wYear = static_cast<WORD>(fields->tm_year + kFirstYear),
               .wMonth = static_cast<WORD>(fields->tm_mon + 1),
               .wDayOfWeek = static_cast<WORD>(fields->tm_wday),
               .wDay = static_cast<WORD>(fields->tm_mday),
               .wHour = static_cast<WORD>(fields->tm_hour),
               .wMinute = static_cast<WORD>(fields->tm_min),
               .wSecond = static_cast<WORD>(fields->tm_sec),
               .wMilliseconds = 0};
}

std::time_t SystemTimeToTime(const SYSTEMTIME& localTime) {
  if (localTime.wYear < kFirstYear || localTime.wMonth == 0 || localTime.wDay == 0) return 0;
  std::tm fields{.tm_sec = localTime.wSecond,
                 .tm_min = localTime.wMinute,
                 .tm_hour = localTime.wHour,
                 .tm_mday = localTime.wDay,
                 .tm_mon = localTime.wMonth - 1,
                 .tm_year = localTime.wYear - kFirstYear,
                 .tm_isdst = -1};
  return std::mktime(&fields);
}

SYSTEMTIME ToLocalTime(Clock::WallTime moment) {
  const auto second = std::chrono::floor<Seconds>(moment);
  SYSTEMTIME localTime{};
  TimeToSystemTime(second.time_since_epoch().count(), localTime);
  localTime.wMilliseconds = static_cast<WORD>((moment - second) / 1ms);
  return localTime;
}

}  // namespace corvana
