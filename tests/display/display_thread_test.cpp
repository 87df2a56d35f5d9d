// The display thread's queue and its loop: what is held back, what is shown and how long each
// picture waits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "display/disp_buf_thread.h"

namespace corvana {
namespace {

FrameRecordPtr Picture(uint32_t id, uint8_t fps = 25,
                       std::optional<FrameStatistics> statistics = std::nullopt) {
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Video);
  record->id = id;
  record->Video().format = MediaFormatCode::Yv12;
  record->Video().fps = fps;
  record->Video().statistics = statistics;
  return record;
}

FrameRecordPtr Event(FrameRecordType type, uint32_t id) {
  FrameRecordPtr record = MakeFrameRecord(type);
  record->id = id;
  return record;
}

// The loop driven one step at a time on the test's thread, with the waits written down.
class SteppedThread : public CLiveDispThread {
 public:
  SteppedThread() : CLiveDispThread([this](Milliseconds wait) { waits.push_back(wait); }) {
    SetFrameCallback(
        [](FrameRecord* record, uint32_t, uint32_t, void* context) {
          static_cast<SteppedThread*>(context)->shown.push_back(record->id);
          return 1;
        },
        this);
    SetPreRollDepth(kStartDepth);
  }

  void Step() { OnThreadRun(); }
  void StepTimes(int count) {
    for (int i = 0; i < count; ++i) Step();
  }
  void Queue(FrameRecordPtr record, QueueList list = QueueList::First) {
    ASSERT_TRUE(queue_.Push(std::move(record), list));
  }

  std::vector<uint32_t> shown;
  std::vector<Milliseconds> waits;
};

TEST(DisplayThread, HoldsPicturesBackUntilTheDepthAndNeverShowsTheVeryFirst) {
  SteppedThread thread;
  for (uint32_t id = 1; id <= 4; ++id) thread.Queue(Picture(id));
  thread.StepTimes(3);
  EXPECT_TRUE(thread.shown.empty());
  thread.Queue(Picture(5));
  thread.StepTimes(5);
  EXPECT_EQ(thread.shown, (std::vector<uint32_t>{2, 3, 4, 5}));
  // Once the queue ran empty, the next pictures wait for the depth again.
  thread.Step();
  for (uint32_t id = 6; id <= 9; ++id) thread.Queue(Picture(id));
  thread.StepTimes(3);
  EXPECT_EQ(thread.shown.size(), 4U);
  thread.Queue(Picture(10));
  thread.Step();
  EXPECT_EQ(thread.shown.back(), 6U);
}

TEST(DisplayThread, ShowsAVideoLossAtTheHeadAtOnceEvenWhilePreRolling) {
  SteppedThread thread;
  thread.Queue(Event(FrameRecordType::VideoLoss, 7), QueueList::Second);
  thread.Queue(Picture(1));
  thread.Step();
  EXPECT_EQ(thread.shown, (std::vector<uint32_t>{7}));
  EXPECT_EQ(thread.Queued(), 1U);
}

TEST(DisplayThread, DeliversMetadataOnlyWithAPictureBehindIt) {
  SteppedThread thread;
  thread.SetPreRollDepth(1);
  thread.Queue(Picture(1));
  thread.Queue(Event(FrameRecordType::Metadata, 11), QueueList::Second);
  thread.Queue(Picture(2));
  thread.Queue(Event(FrameRecordType::Custom, 12), QueueList::Second);
  thread.StepTimes(4);
  EXPECT_EQ(thread.shown, (std::vector<uint32_t>{11, 2}));
}

TEST(DisplayThread, AdaptivePacingMovesTheDepthTowardTheStreamsJitter) {
  SteppedThread thread;
  const FrameStatistics jitter{.largestIntervalMs = 400};  // 10 frames at 25 fps: target 12
  for (uint32_t id = 1; id <= 12; ++id) thread.Queue(Picture(id, 25, jitter));
  thread.StepTimes(4);
  ASSERT_EQ(thread.shown.size(), 3U);
  EXPECT_EQ(thread.PreRollDepth(), 8);
  // With 10 queued the table's index is 10 + 5 - 12 = 3, the nominal 40 ms.
  EXPECT_EQ(thread.waits.front(), 40ms);
}

TEST(DisplayThread, PlaysABacklogOfFiftyFastUntilItIsBackAtTheTarget) {
  SteppedThread thread;
  const FrameStatistics jitter{.largestIntervalMs = 200};  // target 6
  for (uint32_t id = 1; id <= 55; ++id) thread.Queue(Picture(id, 25, jitter));
  thread.Step();  // the first picture, dropped
  thread.Step();
  EXPECT_EQ(thread.waits.back(), 18ms);  // 53 left: 1000 / 53
  while (thread.Queued() > 7) thread.Step();
  EXPECT_EQ(thread.waits.back(), 142ms);  // 7 left: still catching up
  thread.Step();
  EXPECT_EQ(thread.waits.back(), 37ms);  // 6 left: index 6 + 5 - 6 of the 25 fps table
}

TEST(DisplayThread, WithoutStatisticsPacesByTheDepthTable) {
  SteppedThread thread;
  for (uint32_t id = 1; id <= 6; ++id) thread.Queue(Picture(id, 0));
  thread.StepTimes(6);
  // 4, 3, 2, 1 and 0 left of an unknown rate: the slow table of 30 ms.
  EXPECT_EQ(thread.waits, (std::vector<Milliseconds>{5ms, 10ms, 22ms}));
}

TEST(DisplayThread, PushRoutesPicturesAndEventsAndGivesBackWhatIsRefused) {
  CDispBufThread thread;
  FrameRecordPtr loss = Event(FrameRecordType::VideoLoss, 1);
  const auto refused = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.Push(loss));  // an event needs a picture before it, and waits for none
  EXPECT_LT(std::chrono::steady_clock::now() - refused, CDispBufThread::kPushPause);
  ASSERT_NE(loss, nullptr);
  FrameRecordPtr first = Picture(1);
  EXPECT_TRUE(thread.Push(first));
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(thread.Push(loss));
  for (uint32_t id = 2; id <= CDispBufThread::kQueueCapacity; ++id) {
    FrameRecordPtr picture = Picture(id);
    ASSERT_TRUE(thread.Push(picture));
  }
  const auto started = std::chrono::steady_clock::now();
  FrameRecordPtr extra = Picture(99);
  EXPECT_FALSE(thread.Push(extra));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 9 * CDispBufThread::kPushPause);
  EXPECT_NE(extra, nullptr);
  EXPECT_EQ(thread.Queued(), CDispBufThread::kQueueCapacity + 1);
  thread.Flush();
  EXPECT_EQ(thread.Queued(), 0U);
}

TEST(DisplayThread, StopWakesAWaitingThreadWithoutDeliveringTheWakeItem) {
  std::atomic<int> delivered = 0;
  CLiveDispThread thread;
  thread.SetFrameCallback(
      [](FrameRecord*, uint32_t, uint32_t, void* context) {
        ++*static_cast<std::atomic<int>*>(context);
        return 1;
      },
      &delivered);
  ASSERT_TRUE(thread.Start("DispBuf"));
  std::this_thread::sleep_for(50ms);  // into its wait for a first item
  const auto started = std::chrono::steady_clock::now();
  thread.StopAndJoin();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(thread.PreRollDepth(), CLiveDispThread::kStartDepth);
}

}  // namespace
}  // namespace corvana
