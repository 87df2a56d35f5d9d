/*
 * Checks the single and the dual queue through their public calls: capacity, order, timed waits
 * and the release of discarded items. Items carry plain integers, so a drained queue or the list
 * that a Released callback fills can be compared as a sequence. The wait tests measure time: an
 * hour's limit that ends within a second shows that the call did not wait, and a short limit must
 * run out in full.
 */
#include "foundation/containers/queue.h"

#include <gmock/gmock.h>

#include <chrono>
#include <vector>

namespace corvana {
namespace {

using testing::ElementsAre;

using IntQueue = CQueue<int>;
using IntDualQueue = CDualQueue<int>;
using Item = std::unique_ptr<int>;

Item MakeItem(int value) { return std::make_unique<int>(value); }

// Pops without waiting until a null handle comes back, so a null item in the queue would end the
// drain early.
template <typename Queue>
std::vector<int> Drain(Queue& queue) {
  std::vector<int> values;
  while (auto item = queue.Pop()) values.push_back(*item);
  return values;
}

// Writes down what a container discards.
struct Released {
  std::vector<int> values;
  // The callback holds a pointer to this object, so a Released must outlive the queue that it is
  // set on. It dereferences the item, so it must not be given a null one.
  auto Callback() {
    return [this](std::string_view, Item item) { values.push_back(*item); };
  }
};

// The cast rounds down, so a wait of 49.9 ms counts as 49 and fails a check for at least 50.
Milliseconds Elapsed(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - since);
}

TEST(Queue, RefusesBeyondItsCapacityAndKeepsTheOrder) {
  constexpr int kCapacity = 60;
  IntQueue queue(kCapacity);
  for (int i = 0; i < kCapacity; ++i) ASSERT_TRUE(queue.Push(MakeItem(i)));

  Item refused = MakeItem(kCapacity);
  // A refused item stays in the caller's handle.
  // NOLINTBEGIN(bugprone-use-after-move)
  EXPECT_FALSE(queue.Push(std::move(refused)));
  // A fatal check, because the next line dereferences the handle.
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(*refused, kCapacity);
  // NOLINTEND(bugprone-use-after-move)

  EXPECT_EQ(*queue.Peek(), 0);
  const std::vector<int> values = Drain(queue);
  ASSERT_EQ(values.size(), size_t{kCapacity});
  for (int i = 0; i < kCapacity; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], i);
  EXPECT_EQ(queue.Peek(), nullptr);
}

TEST(Queue, DualQueueBoundsEachListAndKeepsTheArrivalOrder) {
  constexpr int kCapacity = 60;
  IntDualQueue queue(kCapacity);
  for (int i = 0; i < 2 * kCapacity; ++i) {
    ASSERT_TRUE(queue.Push(MakeItem(i), i % 2 ? QueueList::Second : QueueList::First));
  }
  // The capacity holds for each list: 60 even numbers fill the first and 60 odd ones the second,
  // 120 in all.
  EXPECT_FALSE(queue.Push(MakeItem(-1), QueueList::First));
  EXPECT_FALSE(queue.Push(MakeItem(-1), QueueList::Second));
  EXPECT_EQ(queue.Count(), size_t{2} * kCapacity);

  ASSERT_EQ(*queue.Pop(), 0);
  // Popping 0 freed a place in the first list only. The new item comes out last, behind the older
  // items of both lists, so 1 to 119 stand at indexes 0 to 118 and 1000 at 119.
  EXPECT_TRUE(queue.Push(MakeItem(1000), QueueList::First));
  const std::vector<int> values = Drain(queue);
  ASSERT_EQ(values.size(), size_t{2} * kCapacity);
  for (int i = 1; i < 2 * kCapacity; ++i) EXPECT_EQ(values[static_cast<size_t>(i - 1)], i);
  EXPECT_EQ(values.back(), 1000);
}

TEST(Queue, WaitsEndWithAnItemOrAfterTheTimeOut) {
  constexpr Milliseconds kTimeout = 50ms;
  IntDualQueue queue(10);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.Pop(kTimeout), nullptr);
  EXPECT_GE(Elapsed(start), kTimeout);

  // A waiting peek gives its count back, so the pop that follows finds it.
  ASSERT_TRUE(queue.Push(MakeItem(7), QueueList::Second));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(*queue.Peek(1h), 7);
  EXPECT_EQ(*queue.Pop(1h), 7);
  EXPECT_LT(Elapsed(start), 1s);

  // A pop without waiting leaves its count, which a waiting peek of the empty queue then uses up.
  ASSERT_TRUE(queue.Push(MakeItem(8), QueueList::First));
  EXPECT_EQ(*queue.Pop(), 8);
  start = std::chrono::steady_clock::now();
  // The count left by the pop ends this wait at once, though there is no item to return. The next
  // peek finds no count and waits its full time.
  EXPECT_EQ(queue.Peek(1h), nullptr);
  EXPECT_LT(Elapsed(start), 1s);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.Peek(kTimeout), nullptr);
  EXPECT_GE(Elapsed(start), kTimeout);
}

TEST(Queue, WithoutSemaphoreAWaitReturnsAtOnce) {
  IntQueue queue;
  const auto start = std::chrono::steady_clock::now();
  // A queue built without a capacity has nothing to wait on, so the hour is ignored, whether the
  // queue is empty or not.
  EXPECT_EQ(queue.Pop(1h), nullptr);
  ASSERT_TRUE(queue.Push(MakeItem(1)));
  EXPECT_EQ(*queue.Pop(1h), 1);
  EXPECT_LT(Elapsed(start), 1s);
}

TEST(Queue, DiscardedItemsGoToTheReleaseCallback) {
  Released released;
  IntDualQueue queue(10);
  queue.SetReleaseCallback(released.Callback());
  ASSERT_TRUE(queue.Push(MakeItem(1), QueueList::Second));
  ASSERT_TRUE(queue.Push(nullptr, QueueList::First));
  ASSERT_TRUE(queue.Push(MakeItem(2), QueueList::First));
  ASSERT_TRUE(queue.Push(MakeItem(3), QueueList::Second));

  queue.Flush();
  // The first list is flushed before the second, whatever the order of arrival, and its null item
  // never reaches the callback.
  EXPECT_THAT(released.values, ElementsAre(2, 1, 3));
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Pop(), nullptr);

  // Destroy leaves an unbounded queue that frees what is left by itself.
  ASSERT_TRUE(queue.Push(MakeItem(4), QueueList::First));
  queue.Destroy();
  EXPECT_THAT(released.values, ElementsAre(2, 1, 3, 4));
  // Twenty items would exceed the earlier capacity of 10. The flush that follows adds nothing to
  // the four recorded values, so the callback is gone as well.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(queue.Push(MakeItem(i), QueueList::First));
  queue.Flush();
  EXPECT_EQ(released.values.size(), 4u);
}

TEST(Queue, DestroyingAQueueReleasesWhatItHolds) {
  Released released;
  {
    // The inner scope destroys the queue before the check, while the Released that its callback
    // writes to still lives.
    IntQueue queue;
    queue.SetReleaseCallback(released.Callback());
    ASSERT_TRUE(queue.Push(MakeItem(5)));
    ASSERT_TRUE(queue.Push(MakeItem(6)));
  }
  EXPECT_THAT(released.values, ElementsAre(5, 6));
}

}  // namespace
}  // namespace corvana
