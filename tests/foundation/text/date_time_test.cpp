#include "foundation/text/date_time.h"

#include <gtest/gtest.h>

namespace corvana {
namespace {

constexpr SYSTEMTIME kMoment{.wYear = 2024,
                             .wMonth = 3,
                             .wDayOfWeek = 2,
                             .wDay = 5,
                             .wHour = 7,
                             .wMinute = 8,
                             .wSecond = 9,
                             .wMilliseconds = 0};

TEST(DateTime, WritesTheDateInTheUsersOrder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"dd.MM.yyyy", "05-03-2024 07:08:09"}, {"M/d/yyyy", "03-05-2024 07:08:09"},
      {"yyyy-MM-dd", "2024-03-05 07:08:09"}, {"", "03-05-2024 07:08:09"},
      {"%x", "03-05-2024 07:08:09"},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(FormatDateTime(kMoment, true, DateOrderOf(format)), expected) << format;
  }
  for (const DateOrder order : {DateOrder::YearMonthDay, DateOrder::DayMonthYear}) {
    EXPECT_EQ(FormatDateTime(kMoment, false, order), "07:08:09");
  }
}

TEST(DateTime, LocalTimeAndSecondsConvertBothWays) {
  SYSTEMTIME converted{};
  const std::time_t time = SystemTimeToTime(kMoment);
  ASSERT_NE(time, 0);
  TimeToSystemTime(time, converted);
  EXPECT_EQ(converted.wYear, kMoment.wYear);
  EXPECT_EQ(converted.wMonth, kMoment.wMonth);
  EXPECT_EQ(converted.wDay, kMoment.wDay);
  EXPECT_EQ(converted.wDayOfWeek, kMoment.wDayOfWeek);
  EXPECT_EQ(converted.wHour, kMoment.wHour);
  EXPECT_EQ(converted.wMinute, kMoment.wMinute);
  EXPECT_EQ(converted.wSecond, kMoment.wSecond);
}

TEST(DateTime, ALocalTimeWithoutADateOrBefore1900IsZero) {
  for (const auto& change :
       {+[](SYSTEMTIME& time) { time.wYear = 1899; }, +[](SYSTEMTIME& time) { time.wYear = 0; },
        +[](SYSTEMTIME& time) { time.wMonth = 0; }, +[](SYSTEMTIME& time) { time.wDay = 0; }}) {
    SYSTEMTIME time = kMoment;
    change(time);
    EXPECT_EQ(SystemTimeToTime(time), 0);
  }
}

}  // namespace
}  // namespace corvana
