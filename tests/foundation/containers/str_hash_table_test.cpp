/*
 * Checks the string-keyed list on its own, then the hash table whose buckets are such lists. A key
 * is hashed and reduced to a bucket index, and the caller adds or finds the item in that bucket.
 * Init must succeed before there are buckets to use, and Clear takes them away again. Released
 * records each discarded key with its value, so the tests can tell what was freed and under which
 * name.
 */
#include "foundation/containers/str_hash_table.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

using Item = std::unique_ptr<int>;
using Pair = std::pair<std::string, int>;

Item MakeItem(int value) { return std::make_unique<int>(value); }

// Writes down what a container discards, with its key.
struct Released {
  std::vector<Pair> pairs;
  auto Callback() {
    return [this](std::string_view key, Item item) { pairs.emplace_back(key, *item); };
  }
};

TEST(ListStr, KeepsTheOrderOfAddingThroughRemovals) {
  CListStr<int> list;
  for (const auto& [key, value] : {Pair{"c", 1}, Pair{"a", 2}, Pair{"b", 3}, Pair{"d", 4}}) {
    ASSERT_TRUE(list.Add(key, MakeItem(value)));
  }
  // A key that is already present is refused, and its first value stays: the removal below still
  // returns 2.
  EXPECT_FALSE(list.Add("a", MakeItem(9)));
  EXPECT_EQ(list.Remove("missing"), nullptr);
  EXPECT_EQ(*list.Remove("a"), 2);
  EXPECT_EQ(list.Count(), 3u);

  std::vector<Pair> visited;
  list.ForEach([&](std::string_view key, int& value) {
    visited.emplace_back(key, value);
    return true;
  });
  EXPECT_THAT(visited, ElementsAre(Pair{"c", 1}, Pair{"b", 3}, Pair{"d", 4}));

  visited.clear();
  list.ForEach([&](std::string_view key, int& value) {
    visited.emplace_back(key, value);
    // Returning false ends the walk after the item just visited.
    return false;
  });
  EXPECT_THAT(visited, ElementsAre(Pair{"c", 1}));

  EXPECT_TRUE(list.CallWithItem("b", [](int& value) { return value == 3; }));
  // "a" was removed above, so the callback does not run and its true is not returned.
  EXPECT_FALSE(list.CallWithItem("a", [](int&) { return true; }));
}

TEST(ListStr, RefusesBeyondItsCapacityAndFlushesWithTheKeys) {
  Released released;
  CListStr<int> list;
  list.SetCapacity(2);
  list.SetReleaseCallback(released.Callback());
  ASSERT_TRUE(list.Add("x", MakeItem(1)));
  ASSERT_TRUE(list.Add("y", MakeItem(2)));
  Item refused = MakeItem(3);
  EXPECT_FALSE(list.Add("z", std::move(refused)));
  // A refused item stays in the caller's handle, as with the queues.
  EXPECT_NE(refused, nullptr);

  list.Flush();
  EXPECT_THAT(released.pairs, UnorderedElementsAre(Pair{"x", 1}, Pair{"y", 2}));
  EXPECT_EQ(list.Count(), 0u);
  // The flush freed both the capacity and the keys, so "x" is no duplicate now.
  EXPECT_TRUE(list.Add("x", MakeItem(4)));
}

TEST(StrHashTable, HashesAsTheElfHash) {
  EXPECT_EQ(HashString(""), 0u);
  // Each step takes hash * 16 + character: 97, then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 =
  // 26499.
  EXPECT_EQ(HashString("abc"), 26499u);
  // The top four bits fold back in once a key is long enough to reach them.
  EXPECT_EQ(HashString("abcdefgh"), 0x089ABAA8u);
  // Bytes above 0x7F count as 128 to 255; taken as negative characters they would give another
  // hash.
  EXPECT_EQ(HashString("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), 0x10EFu);

  CStrHashTable<int> table;
  ASSERT_TRUE(table.Init(257));
  // 26499 = 103 * 257 + 28.
  EXPECT_EQ(table.BucketIndex("abc"), 28u);
  EXPECT_EQ(table.BucketIndex(""), 0u);
}

TEST(StrHashTable, TakesOnlyPrimeBucketCounts) {
  CStrHashTable<int> table;
  EXPECT_EQ(table.BucketCount(), 13);
  EXPECT_EQ(table.BucketOf("a"), nullptr);
  // A refused count changes nothing: the table still reports 13 and still has no buckets.
  EXPECT_FALSE(table.Init(256));
  EXPECT_EQ(table.BucketCount(), 13);
  EXPECT_EQ(table.BucketOf("a"), nullptr);

  ASSERT_TRUE(table.Init(257));
  EXPECT_EQ(table.BucketCount(), 257);
  ASSERT_TRUE(table.Init(0));
  EXPECT_EQ(table.BucketCount(), 257);
  // One is accepted although it is not a prime; each key then falls into bucket 0.
  ASSERT_TRUE(table.Init(1));
  EXPECT_EQ(table.BucketCount(), 1);
  EXPECT_EQ(table.BucketIndex("abc"), 0u);

  table.Clear();
  EXPECT_EQ(table.BucketCount(), 13);
  EXPECT_EQ(table.BucketOf("a"), nullptr);
}

TEST(StrHashTable, FindsUnderTheBucketLockAndClearsThroughTheCallback) {
  Released released;
  CStrHashTable<int> table;
  ASSERT_TRUE(table.Init(13, released.Callback()));
  // 97 and 110, the hashes of "a" and "n", both leave 6 modulo 13, while 98 for "b" leaves 7.
  const std::vector<Pair> pairs = {{"a", 1}, {"b", 2}, {"n", 3}};  // "a" and "n" share a bucket
  for (const auto& [key, value] : pairs)
    ASSERT_TRUE(table.BucketOf(key)->Add(key, MakeItem(value)));
  ASSERT_EQ(table.BucketIndex("a"), table.BucketIndex("n"));

  {
    const size_t index = table.BucketIndex("n");
    auto lock = table.LockBucket(index);
    ASSERT_TRUE(lock);
    EXPECT_EQ(*table.FindInBucket(index, "n"), 3);
    // The search stays within the given bucket, so "b" is not found here although the table holds
    // it.
    EXPECT_EQ(table.FindInBucket(index, "b"), nullptr);
  }

  std::vector<Pair> visited;
  EXPECT_TRUE(table.ForEach([&](std::string_view key, int& value) {
    visited.emplace_back(key, value);
    return false;  // ends the walk of this bucket only
  }));
  // "n" was added behind "a" in the shared bucket, so the walk ends before reaching it, while the
  // bucket of "b" is still visited.
  EXPECT_THAT(visited, UnorderedElementsAre(Pair{"a", 1}, Pair{"b", 2}));

  table.Clear();
  EXPECT_THAT(released.pairs, UnorderedElementsAre(Pair{"a", 1}, Pair{"b", 2}, Pair{"n", 3}));
  // Without buckets the walk reports false and a bucket's lock comes back empty.
  EXPECT_FALSE(table.ForEach([](std::string_view, int&) { return true; }));
  EXPECT_FALSE(table.LockBucket(0));
}

}  // namespace
}  // namespace corvana
