// Numbers in protocols and layouts keep their point when the host runs under a locale that writes
// a comma, as a German host does.

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <string>

#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

TEST(Numbers, KeepTheirPointWhateverTheHostsLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
  std::array<char, 16> native{};
  std::snprintf(native.data(), native.size(), "%.2f", 1.5);
  EXPECT_STREQ(native.data(), "1,50") << "the host's locale is not in force";
  EXPECT_EQ(FormatFixed(1.5, 2), "1.50");
  EXPECT_DOUBLE_EQ(ParseDouble("29.97"), 29.97);
  EXPECT_DOUBLE_EQ(ParseDouble("2,5"), 2.0);
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace corvana::test
