#include "foundation/xml/xml_cfg.h"

#include <gmock/gmock.h>

#include <string>

#include "foundation/text/strings.h"
#include "parsed_xml.h"

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

CToken Pair(std::string path, std::string value) { return {std::move(path), std::move(value)}; }

TEST(XmlCfg, NumbersRepeatedElementsAndCountsThem) {
  constexpr std::string_view kRepeated[] = {"b"};
  CXmlCfg config;
  ASSERT_TRUE(config.Load("<a><b>x</b><b>y</b></a>", kRepeated));
  EXPECT_THAT(config.Entries().Tokens(),
              ElementsAre(Pair("$a$", ""), Pair("$a$$b%1$", "x"), Pair("$a$$b%2$", "y")));
  EXPECT_EQ(config.Count("$a$$b$"), 2);
  EXPECT_EQ(config.Value("$a$$b%2$"), "y");
  EXPECT_EQ(config.Value("$a$$b%3$"), std::nullopt);

  // Without the repeat the paths are the same, and a lookup gives the last value.
  ASSERT_TRUE(config.Load("<a><b>x</b><b>y</b></a>"));
  EXPECT_THAT(config.Entries().Tokens(),
              ElementsAre(Pair("$a$", ""), Pair("$a$$b$", "x"), Pair("$a$$b$", "y")));
  EXPECT_EQ(config.Value("$a$$b$"), "y");
  EXPECT_EQ(config.Count("$a$$b$"), 0);
}

TEST(XmlCfg, CountsUnderEachParentApartAndMatchesNamesExactly) {
  constexpr std::string_view kRepeated[] = {"b", "p"};
  CXmlCfg config;
  ASSERT_TRUE(config.Load("<r><p><b/><b/></p><p k='v'><b/></p><P><b/></P></r>", kRepeated));
  using Count = std::pair<const std::string, int>;
  EXPECT_THAT(config.AllCounts(),
              UnorderedElementsAre(Count("$r$$P$$b$", 1), Count("$r$$p%1$$b$", 2),
                                   Count("$r$$p%2$$b$", 1), Count("$r$$p$", 2)));
  EXPECT_EQ(config.Value("$r$$p%2$$b%1$"), "");
  EXPECT_EQ(config.Value("$r$$P$"), "");
}

TEST(XmlCfg, TrimsLineBreaksAndTabsButKeepsSpaces) {
  CXmlCfg config;
  ASSERT_TRUE(config.Load("<a>\r\n\t v w \t\n<b> x </b>\n</a>"));
  EXPECT_EQ(config.Value("$a$"), " v w ");
  EXPECT_EQ(config.Value("$a$$b$"), " x ");
}

TEST(XmlCfg, ReadsTheBuiltInLayoutsByNumberedPaths) {
  std::string layouts = "<Layouts>";
  for (int layout = 1; layout <= 4; ++layout) {
    layouts += FormatString(
        "\n  <Layout>\n    <Name>%dx%d</Name><Rows>%d</Rows><Cols>%d</Cols>"
        "<DefaultStream>1</DefaultStream>\n",
        layout, layout, layout, layout);
    for (int cell = 1; cell <= layout * layout; ++cell) {
      layouts += FormatString("    <Cell><Stream>%d</Stream></Cell>\n", cell % 2);
    }
    layouts += "  </Layout>";
  }
  layouts += "\n</Layouts>\n";

  constexpr std::string_view kRepeated[] = {"Layout", "Cell"};
  CXmlCfg config;
  ASSERT_TRUE(config.Load(layouts, kRepeated));
  EXPECT_EQ(config.Count("$Layouts$$Layout$"), 4);
  EXPECT_EQ(config.Value(FormatString("$Layouts$$Layout%%%d$$Name$", 2)), "2x2");
  EXPECT_EQ(config.Count(FormatString("$Layouts$$Layout%%%d$$Cell$", 3)), 9);
  EXPECT_EQ(config.Value(FormatString("$Layouts$$Layout%%%d$$Cell%%%d$$Stream$", 3, 9)), "1");
  EXPECT_EQ(config.Value(FormatString("$Layouts$$Layout%%%d$$Cell%%%d$$Stream$", 3, 10)),
            std::nullopt);
}

TEST(XmlCfg, RefusesTextsThatDoNotParseWholeAndIsLeftEmpty) {
  CXmlCfg config;
  for (const std::string_view text : {"", "no markup", "<a><b>x</b>", "<a/><b/>", "<a></b>"}) {
    ASSERT_TRUE(config.Load("<a><b>x</b></a>"));
    EXPECT_FALSE(config.Load(text)) << text;
    EXPECT_THAT(config.Entries().Tokens(), IsEmpty()) << text;
    EXPECT_EQ(config.Value("$a$"), std::nullopt) << text;
  }
}

TEST(XmlCfg, WalksASubtreeBelowAGivenPathAndCopies) {
  const test::ParsedXml xml("<r><s><t>1</t></s><u>2</u></r>");
  constexpr std::string_view kRepeated[] = {"t"};
  CXmlCfg config;
  CTokenList entries;
  ASSERT_TRUE(config.Walk(xml.Root().child, entries, "$top$", kRepeated));
  EXPECT_THAT(entries.Tokens(),
              ElementsAre(Pair("$top$$s$", ""), Pair("$top$$s$$t%1$", "1"), Pair("$top$$u$", "2")));
  EXPECT_EQ(config.Count("$top$$s$$t$"), 1);

  CXmlCfg copy;
  ASSERT_TRUE(copy.Load("<other/>"));
  copy.Assign(config);
  EXPECT_EQ(copy.Count("$top$$s$$t$"), 1);
  EXPECT_THAT(copy.Entries().Tokens(), IsEmpty());
}

}  // namespace
}  // namespace corvana
