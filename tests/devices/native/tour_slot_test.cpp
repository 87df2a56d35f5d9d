#include "devices/native/tour_slot.h"

#include <gtest/gtest.h>

#include <atomic>

#include "foundation/threads/lock.h"
#include "support/wait.h"

namespace corvana {
namespace {

// A tour whose every step is a PTZ command: it takes the owner's PTZ lock.
class LockingTour final : public CThread {
 public:
  explicit LockingTour(CLock& ptzLock) : ptzLock_(ptzLock) {}
  ~LockingTour() override { StopAndJoin(); }

  std::atomic<int> steps = 0;

 protected:
  bool OnThreadRun() override {
    const Guard ptz(ptzLock_);
    ++steps;
    Pause(10ms);
    return true;
  }

 private:
  CLock& ptzLock_;
};

TEST(TourSlot, StopsATourThatWaitsForThePtzLockWithoutWaitingForItAndKeepsItUntilItEnds) {
  CLock ptzLock;
  CTourSlot slot;
  EXPECT_EQ(slot.Stop(2s), 1);  // no tour

  auto tour = std::make_unique<LockingTour>(ptzLock);
  LockingTour& running = *tour;
  ASSERT_TRUE(tour->Start("CPresetTourThread"));
  slot.Put(std::move(tour));
  ASSERT_TRUE(test::WaitUntil([&] { return running.steps > 0; }));
  {
    // A host command stops the tour while it holds the lock that the tour's step waits for.
    const Guard ptz(ptzLock);
    Clock::Sleep(50ms);
    EXPECT_EQ(slot.Stop(0s), 0);
    EXPECT_FALSE(slot.IsOccupied());
    EXPECT_TRUE(running.IsRunning());
  }
  ASSERT_TRUE(test::WaitUntil([&] { return !running.IsRunning(); }));
  slot.DropEnded();
  EXPECT_TRUE(slot.TakeAll().empty());
}

TEST(TourSlot, HandsOverEveryTourForItsOwnerToWaitFor) {
  CLock ptzLock;
  CTourSlot slot;
  for (int index = 0; index < 2; ++index) {
    auto tour = std::make_unique<LockingTour>(ptzLock);
    ASSERT_TRUE(tour->Start("CPresetTourThread"));
    slot.Put(std::move(tour));
  }
  std::vector<std::unique_ptr<CThread>> tours = slot.TakeAll();
  EXPECT_FALSE(slot.IsOccupied());
  ASSERT_EQ(tours.size(), 2u);
  for (const auto& tour : tours) tour->StopAndJoin();
  for (const auto& tour : tours) EXPECT_FALSE(tour->IsRunning());
}

}  // namespace
}  // namespace corvana
