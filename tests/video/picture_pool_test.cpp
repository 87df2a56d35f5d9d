#include "video/picture_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvana {
namespace {

TEST(PicturePool, HandsOutNoBlockTwiceWhileItIsHeld) {
  CPicturePool pool;
  std::vector<MediaBuffer> held;
  for (size_t index = 0; index < CPicturePool::kMaxFree + 2; ++index) {
    held.push_back(pool.Take(1000));
    std::fill_n(held.back().Data(), 1000, static_cast<uint8_t>(index));
  }
  for (size_t index = 0; index < held.size(); ++index) {
    EXPECT_TRUE(
        std::ranges::all_of(held[index].View(), [index](uint8_t byte) { return byte == index; }));
    // The padding past the content reads as zeros, as for any buffer.
    EXPECT_EQ(held[index].Data()[1000 + MediaBuffer::kPadding - 1], 0);
  }
  // Only as many as the pool keeps come back to it.
  held.clear();
  EXPECT_EQ(pool.FreeCount(), CPicturePool::kMaxFree);
}

TEST(PicturePool, TakesBackBlocksOfTheSizeInUse) {
  CPicturePool pool;
  const uint8_t* first = nullptr;
  {
    const MediaBuffer buffer = pool.Take(1000);
    first = buffer.Data();
  }
  EXPECT_EQ(pool.FreeCount(), 1U);
  MediaBuffer again = pool.Take(1000);
  EXPECT_EQ(again.Data(), first);
  EXPECT_EQ(pool.FreeCount(), 0U);

  // A block of the old size that comes back after the size changed is freed.
  MediaBuffer larger = pool.Take(2000);
  again = MediaBuffer();
  EXPECT_EQ(pool.FreeCount(), 0U);
  larger = MediaBuffer();
  EXPECT_EQ(pool.FreeCount(), 1U);
}

TEST(PicturePool, BlocksHeldPastClearAreFreedByTheirHolder) {
  CPicturePool pool;
  MediaBuffer held = pool.Take(1000);
  MediaBuffer spare = pool.Take(1000);
  spare = MediaBuffer();
  ASSERT_EQ(pool.FreeCount(), 1U);
  pool.Clear();
  EXPECT_EQ(pool.FreeCount(), 0U);
  std::fill_n(held.Data(), 1000, uint8_t{7});
  held = MediaBuffer();
  EXPECT_EQ(pool.FreeCount(), 0U);
}

}  // namespace
}  // namespace corvana
