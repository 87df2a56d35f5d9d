// Text between the 8-bit code pages and UTF-16: every character through UTF-8, the thread's code
// page for its own characters, and nothing for text that is not what it claims to be.

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace corvana::test {
namespace {

using platform::CodePage;
using platform::FromWide;
using platform::ToWide;

TEST(CodePage, Utf8CarriesEveryCharacterBothWays) {
  // Two, three and four bytes, the last a pair of UTF-16 units.
  const std::u16string wide = u"Gr\u00FC\u00DFe \u6771\u4EAC \U0001F4F7";
  const std::string narrow =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\xB7";
  EXPECT_EQ(FromWide(wide, CodePage::Utf8), narrow);
  EXPECT_EQ(ToWide(narrow, CodePage::Utf8), wide);
  EXPECT_EQ(FromWide(u"", CodePage::Utf8), "");
  EXPECT_EQ(ToWide("", CodePage::Utf8), u"");
}

TEST(CodePage, TextThatIsNotUtf8OrUtf16GivesNothing) {
  EXPECT_EQ(ToWide("caf\xC3", CodePage::Utf8), std::nullopt) << "cut short";
  EXPECT_EQ(ToWide("\xC3\x28", CodePage::Utf8), std::nullopt) << "a lead byte before ASCII";
  EXPECT_EQ(ToWide("\xFF", CodePage::Utf8), std::nullopt) << "never in UTF-8";
  EXPECT_EQ(FromWide(u"a\xD800z", CodePage::Utf8), std::nullopt) << "half a pair";
}

TEST(CodePage, TheThreadsCodePageCarriesItsOwnCharactersBothWays) {
  for (const CodePage codePage : {CodePage::Ansi, CodePage::ThreadAnsi}) {
    const auto narrow = FromWide(u"Caf\u00E9 No. 1", codePage);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->substr(0, 3), "Caf");
    EXPECT_EQ(ToWide(*narrow, codePage), u"Caf\u00E9 No. 1");
  }
}

}  // namespace
}  // namespace corvana::test
