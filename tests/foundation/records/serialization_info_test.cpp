#include "foundation/records/serialization_info.h"

#include <gmock/gmock.h>

#include <limits>

namespace corvana {
namespace {

using testing::ElementsAre;

TEST(SerializationInfo, KeepsEveryValueAndFindsTheFirstOfAName) {
  CSerializationInfo info;
  info.AddValue("A", "1");
  info.AddValue("B", "2");
  info.AddValue("A", "3");
  EXPECT_EQ(info.GetValue("A"), "1");
  EXPECT_EQ(info.FindIndex("A"), 0);
  EXPECT_EQ(info.FindIndex("B"), 1);
  EXPECT_THAT(info.Values(), ElementsAre("1", "2", "3"));

  EXPECT_EQ(info.FindIndex("a"), -1);
  EXPECT_EQ(info.GetValue("a"), "");
  EXPECT_EQ(info.GetValue("C"), "");
}

TEST(SerializationInfo, FormatsNumbersAsText) {
  CSerializationInfo info;
  info.AddValueInt("Int", -5);
  info.AddColor(std::numeric_limits<uint32_t>::max());
  info.AddValueDouble("Double", 36.5);
  info.AddValueDouble("Negative", -0.25);
  EXPECT_EQ(info.GetValue("Int"), "-5");
  EXPECT_EQ(info.GetValue("Color"), "4294967295");
  EXPECT_EQ(info.GetValue("Double"), "36.500000");
  EXPECT_EQ(info.GetValue("Negative"), "-0.250000");
}

TEST(SerializationInfo, BuildsChildrenAndSiblingsInOrder) {
  CSerializationInfo root;
  CSerializationInfo& list = root.GetChild();
  EXPECT_EQ(&root.GetChild(), &list);
  EXPECT_EQ(list.Depth(), 1);
  EXPECT_EQ(list.Parent(), &root);

  CSerializationInfo& first = list.GetChild();
  first.SetName("first");
  CSerializationInfo& second = first.AddSibling();
  second.SetName("second");
  second.AddSibling().SetName("third");
  first.AddSibling().SetName("fourth");  // goes to the end of the chain all the same

  std::vector<std::string> names;
  const CSerializationInfo* previous = nullptr;
  for (const CSerializationInfo* node = list.Child(); node; node = node->Next()) {
    names.push_back(node->Name());
    EXPECT_EQ(node->Previous(), previous);
    EXPECT_EQ(node->Parent(), &list);
    EXPECT_EQ(node->Depth(), 2);
    previous = node;
  }
  EXPECT_THAT(names, ElementsAre("first", "second", "third", "fourth"));
}

TEST(SerializationInfo, LongChainsAndDeepTreesAreDestroyedWithoutOverflow) {
  constexpr int kLength = 100'000;
  auto root = std::make_unique<CSerializationInfo>();
  CSerializationInfo* sibling = &root->GetChild();
  CSerializationInfo* descendant = &root->AddSibling();
  for (int i = 0; i < kLength; ++i) {
    sibling = &sibling->AddSibling();
    sibling->AddValueInt("Index", i);
    descendant = &descendant->GetChild();
  }
  EXPECT_EQ(descendant->Depth(), kLength);
  root.reset();
}

}  // namespace
}  // namespace corvana
