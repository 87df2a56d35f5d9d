#include "foundation/text/tokens.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(Tokens, SplitKeepsTheNonEmptyPieces) {
  struct Case {
    std::string_view text;
    std::string_view delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a&&b&", "&", {"a", "b"}},
      {"", "&", {}},
      {"abc", "&", {"abc"}},
      {"&abc", "&", {"abc"}},
      {"Tour1|Tour2", "|", {"Tour1", "Tour2"}},
      {"a::b:c::", "::", {"a", "b:c"}},
      {"a&b", "", {"a&b"}},
  };
  for (const Case& test : cases) {
    CStrList list;
    EXPECT_EQ(list.Split(test.text, test.delimiter), test.pieces.size()) << test.text;
    EXPECT_THAT(std::vector<std::string>(list.begin(), list.end()), ElementsAreArray(test.pieces))
        << test.text;
  }
}

TEST(Tokens, AnEntryGivesItsFirstTwoRunsAsNameAndValue) {
  const std::pair<std::string_view, CToken> cases[] = {
      {"PresetNo=3", {"PresetNo", "3"}}, {"Command", {"Command", ""}}, {"a=b=c", {"a", "b"}},
      {"=value", {"value", ""}},         {"a==b", {"a", "b"}},
  };
  for (const auto& [entry, expected] : cases) {
    const CTokenList tokens(CStrList(entry, "&"), "=");
    EXPECT_THAT(tokens.Tokens(), ElementsAre(expected)) << entry;
    EXPECT_EQ(tokens.Value(expected.name), expected.value) << entry;
  }
}

TEST(Tokens, ARepeatedNameKeepsBothPairsAndLooksUpTheLast) {
  CTokenList tokens = CTokenList::FromOptions("CameraID=1&DBIndex=7&CameraID=2");
  EXPECT_THAT(tokens.Tokens(), ElementsAre(CToken{"CameraID", "1"}, CToken{"DBIndex", "7"},
                                           CToken{"CameraID", "2"}));
  EXPECT_EQ(tokens.Value("CameraID"), "2");
  EXPECT_EQ(tokens.Number("DBIndex"), 7);
  EXPECT_EQ(tokens.Find("cameraid"), std::nullopt);
  EXPECT_EQ(tokens.Value("Missing"), "");

  CTokenList copy;
  copy.Parse(CStrList("x=1", "&"), "=");
  copy.Assign(tokens);
  EXPECT_EQ(copy.Tokens(), tokens.Tokens());
  EXPECT_EQ(copy.Find("x"), std::nullopt);

  tokens.Parse(CStrList("y=2", "&"), "=");
  EXPECT_THAT(tokens.Tokens(), ElementsAre(CToken{"y", "2"}));
  EXPECT_EQ(tokens.Find("CameraID"), std::nullopt);
  tokens.Clear();
  EXPECT_TRUE(tokens.Tokens().empty());
  EXPECT_EQ(tokens.Find("y"), std::nullopt);
}

}  // namespace
}  // namespace corvana
