#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "foundation/threads/clock.h"
#include "platform/types.h"

namespace corvana {

enum class DateOrder { YearMonthDay = 1, MonthDayYear = 2, DayMonthYear = 3 };

DateOrder DateOrderOf(std::string_view shortDateFormat);
// The order in which the user writes dates.
DateOrder GetDateOrder();

std::string FormatDateTime(const SYSTEMTIME& time, bool withDate, DateOrder order = GetDateOrder());

// Seconds since 1970 as local time. Leaves the output alone when they cannot be converted.
void TimeToSystemTime(std::time_t time, SYSTEMTIME& localTime);
// 0 for a local time without a date, or from before 1900.
std::time_t SystemTimeToTime(const SYSTEMTIME& localTime);

// With its milliseconds.
SYSTEMTIME ToLocalTime(Clock::WallTime moment);

}  // namespace corvana
