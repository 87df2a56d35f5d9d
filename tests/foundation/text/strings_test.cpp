#include "foundation/text/strings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace corvana {
namespace {

TEST(Strings, FormattingHasNoLengthLimit) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(FormatString("%s-%d", longText.c_str(), 42), longText + "-42");
  EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(Strings, WideArgumentsConvertOrGiveNothing) {
  EXPECT_EQ(WideArgToString(nullptr), "");
  EXPECT_EQ(WideArgToString(u"rtsp://cam/1"), "rtsp://cam/1");
}

TEST(Strings, WideToMultiByteNeedsRoomForTheTerminator) {
  std::array<char, 4> buffer{'x', 'x', 'x', 'x'};
  EXPECT_EQ(WideToMultiByte(buffer, u"abc", platform::CodePage::Utf8), buffer.data());
  EXPECT_STREQ(buffer.data(), "abc");
  EXPECT_EQ(WideToMultiByte(buffer, u"abcd", platform::CodePage::Utf8), nullptr);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(WideToMultiByte(buffer, nullptr, platform::CodePage::Utf8), nullptr);
}

TEST(Strings, Utf8ToAnsiRefusesInvalidText) {
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(Utf8ToAnsi("plain"), "plain");
  EXPECT_EQ(Utf8ToAnsi("bad \xC3"), "");
}

}  // namespace
}  // namespace corvana
