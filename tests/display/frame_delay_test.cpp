// The waits between pictures: the delay tables, which entry each wait picks, and the depth that
// adaptive pacing aims at.

#include <gtest/gtest.h>

#include <vector>

#include "display/disp_buf_thread.h"
#include "display/frame_delay.h"

namespace corvana {
namespace {

using Table = CDelay::Table;

TEST(DelayTable, FastTableOf25FpsCentresOnTheNominalInterval) {
  const Table expected = {43, 42, 41, 40, 39, 37, 35, 33, 31, 29, 27,
                          25, 24, 23, 21, 18, 15, 12, 9,  9,  9};
  EXPECT_EQ(CDelay::BuildTableFast(25), expected);
  // Rates above 30 are paced as 30 ms; at 30 ms the second part starts where the first ends.
  EXPECT_EQ(CDelay::BuildTableFast(60), CDelay::BuildTableFast(0));
  EXPECT_EQ(CDelay::BuildTableFast(60)[3], 30);
}

TEST(DelayTable, SlowTableHoldsBackLittle) {
  const Table slow = CDelay::BuildTableSlow(0);  // an unknown rate is paced as 30 ms
  EXPECT_EQ(std::vector<int>(slow.begin(), slow.begin() + 6), (std::vector<int>{22, 10, 5, 0, 0, 0}));
  EXPECT_EQ(slow[6], -4);
  EXPECT_EQ(slow[20], -4);
  EXPECT_EQ(CDelay::BuildTableSlow(10)[0], 92);
  EXPECT_EQ(CDelay::BuildTableSlow(10)[6], 100 - 22 - 35);
}

class RecordedDelay : public testing::Test {
 protected:
  std::vector<Milliseconds> slept_;
  CDelay delay_{[this](Milliseconds wait) { slept_.push_back(wait); }};
};

TEST_F(RecordedDelay, ByDepthPicksTheEntryOfTheQueueAndSleepsOnlyForAWholeMillisecond) {
  EXPECT_EQ(delay_.WaitByDepth(0, 0), 22ms);
  EXPECT_EQ(delay_.WaitByDepth(0, 2), 5ms);
  EXPECT_EQ(delay_.WaitByDepth(0, 3), 0ms);
  EXPECT_EQ(delay_.WaitByDepth(0, 99), -4ms);
  EXPECT_EQ(slept_, (std::vector<Milliseconds>{22ms, 5ms}));
  // A new rate builds the fast table for it.
  EXPECT_EQ(delay_.WaitByDepth(25, 3), 40ms);
  EXPECT_EQ(delay_.Delays(), CDelay::BuildTableFast(25));
}

TEST_F(RecordedDelay, AdaptiveAimsAtTwoBelowTheTarget) {
  struct Case {
    int queued, target;
    Milliseconds wait;
  };
  for (const Case& c : {Case{3, 5, 40ms}, Case{0, 5, 43ms}, Case{25, 5, 9ms}, Case{8, 10, 40ms},
                        Case{6, 6, 37ms}, Case{2, 30, 43ms}, Case{40, 30, 18ms}}) {
    EXPECT_EQ(delay_.WaitAdaptive(25, c.queued, c.target, false), c.wait)
        << c.queued << " queued for " << c.target;
  }
  // Slow streams get the fast table too.
  EXPECT_EQ(delay_.WaitAdaptive(5, 3, 5, false), 200ms);
}

TEST_F(RecordedDelay, CatchUpPlaysTheBacklogWithinASecond) {
  EXPECT_EQ(delay_.WaitAdaptive(25, 50, 6, true), 20ms);
  EXPECT_EQ(delay_.WaitAdaptive(25, 58, 6, true), 17ms);
}

TEST_F(RecordedDelay, FixedKeepsTheStreamsIntervalSinceTheLastPicture) {
  EXPECT_EQ(delay_.WaitFixed(25, 2), 0ms);  // nothing shown before
  const Milliseconds next = delay_.WaitFixed(25, 2);
  EXPECT_LE(next, 38ms);
  EXPECT_GE(next, 30ms);
  // A backlog above twice the rate shortens the interval to share a second among the pictures.
  const Milliseconds backlog = delay_.WaitFixed(10, 25);
  EXPECT_LE(backlog, 30ms);
  EXPECT_GE(backlog, 25ms);
}

TEST(AdaptiveDepth, CoversTheLargestGapAndAQuarterMore) {
  struct Case {
    uint32_t intervalMs;
    int fps, depth;
  };
  for (const Case& c : {Case{200, 25, 6}, Case{1500, 25, 30}, Case{0, 25, 5}, Case{400, 25, 12},
                        Case{1000, 10, 12}, Case{90, 30, 5}}) {
    EXPECT_EQ(AdaptiveDepth(c.intervalMs, c.fps), c.depth) << c.intervalMs << " ms at " << c.fps;
  }
}

}  // namespace
}  // namespace corvana
