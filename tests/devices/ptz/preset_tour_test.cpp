/*
 * Drives preset tours against two fake devices and checks the commands sent, the rests between
 * them, the schedule and the ways a tour is stopped. A tour's thread calls RunTourCommand on its
 * owner, which stores each command with its time, while the test's thread polls copies of those
 * lists. Moving the clock forward lets rests of several seconds pass quickly. The keeper tests
 * hold the tour up inside its owner, once on the PTZ lock and once on a condition variable, to see
 * what a stop does meanwhile.
 */
#include "devices/ptz/preset_tour.h"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/wait.h"

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int32_t kChannel = 3;
constexpr std::string_view kHead =
    "Protocol=Pelco-D&Command=PresetMove&UseSoftwarePreset=0&Stop=0&Speed=5&Port=RS485&PresetNo=";

// A device that writes down the tour's commands, with the time on the clock when each came.
class TourOwner final : public IPresetTourOwner {
 public:
  void RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) override {
    // Set before the lock is tried, so that a test holding the lock can tell that the tour's
    // thread has come this far.
    entered_ = true;
    // On false the lock is not held, as when the tour is stopped while it waits, so the command is
    // dropped and there is nothing to unlock.
    if (!LockForTour(ptzLock_, tour)) return;
    // Takes over the lock that LockForTour has obtained and releases it on return, without locking
    // a second time.
    const Guard ptz(ptzLock_, std::adopt_lock);
    EXPECT_EQ(channel, kChannel);
    // The lists have a mutex of their own, so a test can read them while it holds the PTZ lock
    // itself.
    const std::lock_guard guard(mutex_);
    commands_.emplace_back(query);
    times_.push_back(Clock::Now());
  }

  std::vector<std::string> Commands() {
    const std::lock_guard guard(mutex_);
    return commands_;
  }
  std::vector<Clock::TimePoint> Times() {
    const std::lock_guard guard(mutex_);
    return times_;
  }
  CLock& PtzLock() { return ptzLock_; }
  bool Entered() const { return entered_; }

 private:
  CLock ptzLock_;
  std::atomic<bool> entered_ = false;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<Clock::TimePoint> times_;
};

CTokenList Query(std::string_view text) { return CTokenList::FromOptions(text); }

std::string Command(std::string_view preset) {
  return std::string(kHead).append(preset).append("&FromTourThread=1");
}

TEST(PresetTour, VisitsItsPresetsInTurnRestingAtLeastThreeSecondsAtEach) {
  TourOwner owner;
  CRTPPresetTourThread tour;
  // The second number of an item is its dwell in seconds. A dwell of 0, given or left out, still
  // rests three seconds, as the differences in time below show.
  ASSERT_TRUE(tour.Start(kChannel, Query("Protocol=Pelco-D&Port=RS485&TourList=1,5|2,0|3"), owner));
  EXPECT_EQ(tour.Name(), "CRTPPresetTourThread");
  EXPECT_EQ(tour.StepAt(0).dwell, 5);
  EXPECT_EQ(tour.StepAt(2).dwell, 0);
  ASSERT_TRUE(test::HurryUntil([&] { return owner.Commands().size() >= 4; }));
  tour.StopAndJoin();

  // The tour may have gone past four commands before it was stopped, so the first four are
  // compared. The fourth is preset 1 again, because the tour starts over after its last item.
  const auto commands = owner.Commands();
  EXPECT_THAT(std::vector(commands.begin(), commands.begin() + 4),
              ElementsAre(Command("1"), Command("2"), Command("3"), Command("1")));
  const auto times = owner.Times();
  EXPECT_GE(times[1] - times[0], 5s);
  EXPECT_GE(times[2] - times[1], 3s);
  EXPECT_GE(times[3] - times[2], 3s);
}

TEST(PresetTour, MovesToSoftwarePresetsByTheirPositions) {
  TourOwner owner;
  CPresetTourThread tour;
  ASSERT_TRUE(tour.Start(
      kChannel, Query("Protocol=WQRT-417ZM&UseSoftwarePreset=1&TourList=100,200,3,10|7"), owner));
  EXPECT_EQ(tour.Name(), "CPresetTourThread");
  // In a software tour the first three numbers of an item are the position and the fourth is the
  // dwell, so 100,200,3,10 moves to 100,200,3 and rests for 10.
  const CPresetTour::Step first = tour.StepAt(0);
  EXPECT_EQ(first.command,
            "Protocol=WQRT-417ZM&Command=PresetMove&UseSoftwarePreset=1&Stop=0&Speed=5&Port=&"
            "PresetNo=100,200,3&FromTourThread=1");
  EXPECT_EQ(first.dwell, 10);
  // Missing fields are empty.
  EXPECT_THAT(tour.StepAt(1).command, testing::HasSubstr("&PresetNo=7,,&"));
}

TEST(PresetTour, NeedsAnItem) {
  TourOwner owner;
  CRTPPresetTourThread tour;
  // A list made of separators alone yields no item to visit, so the start is refused and no thread
  // is left running.
  EXPECT_FALSE(tour.Start(kChannel, Query("TourList=||"), owner));
  EXPECT_FALSE(tour.IsRunning());
}

TEST(PresetTour, RunsOnlyInsideItsSchedule) {
  // Declared before the tours, so it is destroyed after them and their threads never call an owner
  // that is gone.
  TourOwner owner;
  CRTPPresetTourThread outside;
  // Hours of the day end at 23, so no time falls into this range and the tour runs without sending
  // anything.
  ASSERT_TRUE(outside.Start(kChannel, Query("TourList=1|2&TourSchedule=24:00:00-25:00:00"), owner));
  // Five seconds pass on the clock, with a short real sleep after each so that the tour's thread
  // gets a chance to wake and look at its schedule.
  for (int second = 0; second < 5; ++second) {
    Clock::Advance(1s);
    std::this_thread::sleep_for(20ms);
  }
  outside.StopAndJoin();
  EXPECT_THAT(owner.Commands(), IsEmpty());

  CRTPPresetTourThread inside;
  ASSERT_TRUE(inside.Start(
      kChannel, Query("TourList=1|2&TourSchedule=24:00:00-25:00:00|00:00:00-23:59:59"), owner));
  ASSERT_TRUE(test::WaitUntil([&] { return !owner.Commands().empty(); }));
}

struct ScheduleCase {
  std::string_view schedule;
  std::string_view time;
  bool allows;
};

TEST(PresetTourSchedule, ComparesTimesAsText) {
  // Both ends of a range count as inside, and one matching range of several is enough. Text order
  // decides: 8:00:00 sorts after 09:00:00 because 8 is greater than 0, so that range refuses. A
  // range across midnight allows neither 23:00:00, which is past 06:00:00, nor 01:00:00, which is
  // before 22:00:00. An empty schedule allows everything, while an entry without an end allows
  // nothing.
  const ScheduleCase cases[] = {
      {"", "03:00:00", true},
      {"08:00:00-18:00:00", "08:00:00", true},
      {"08:00:00-18:00:00", "18:00:00", true},
      {"08:00:00-18:00:00", "18:00:01", false},
      {"08:00:00-18:00:00", "07:59:59", false},
      {"22:00:00-06:00:00", "23:00:00", false},
      {"22:00:00-06:00:00", "01:00:00", false},
      {"08:00:00", "09:00:00", false},
      {"8:00:00-18:00:00", "09:00:00", false},
      {"01:00:00-02:00:00|08:00:00-18:00:00", "09:00:00", true},
  };
  for (const ScheduleCase& test : cases) {
    EXPECT_EQ(TourScheduleAllows(CStrList(test.schedule, "|"), test.time), test.allows)
        << test.schedule << " at " << test.time;
  }
  // The comparison as text works only if every field has two digits, hence 09:05:07 for 9, 5 and
  // 7.
  SYSTEMTIME time{};
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 7;
  EXPECT_EQ(TourTimeOfDay(time), "09:05:07");
}

TEST(TourKeeper, StopsATourThatWaitsForTheLockThatTheStopperHolds) {
  TourOwner owner;
  CTourKeeper keeper;
  // Held to the end of the test, so the tour's command can't get the lock and Stop has to succeed
  // while its caller still owns it.
  const Guard ptz(owner.PtzLock());
  ASSERT_TRUE(keeper.Start(std::make_unique<CRTPPresetTourThread>(), kChannel,
                           Query("TourList=1|2"), owner));
  ASSERT_TRUE(test::WaitUntil([&] { return owner.Entered(); }));
  EXPECT_EQ(keeper.Stop(), CTourKeeper::Stopped::Ended);
  EXPECT_EQ(keeper.Stop(), CTourKeeper::Stopped::NoTour);
  EXPECT_THAT(owner.Commands(), IsEmpty());
}

TEST(TourKeeper, StartsOneTourInPlaceOfTheOther) {
  TourOwner owner;
  CTourKeeper keeper;
  ASSERT_TRUE(
      keeper.Start(std::make_unique<CRTPPresetTourThread>(), kChannel, Query("TourList=1"), owner));
  ASSERT_TRUE(test::WaitUntil([&] { return owner.Commands().size() == 1; }));
  ASSERT_TRUE(
      keeper.Start(std::make_unique<CRTPPresetTourThread>(), kChannel, Query("TourList=2"), owner));
  ASSERT_TRUE(test::WaitUntil([&] { return owner.Commands().size() == 2; }));
  EXPECT_EQ(owner.Commands()[1],
            "Protocol=&Command=PresetMove&UseSoftwarePreset=0&Stop=0&"
            "Speed=5&Port=&PresetNo=2&FromTourThread=1");
  EXPECT_TRUE(keeper.HasTour());
  // A start that fails has already ended the tour before it, so the keeper is left with none.
  EXPECT_FALSE(
      keeper.Start(std::make_unique<CRTPPresetTourThread>(), kChannel, Query("TourList="), owner));
  EXPECT_FALSE(keeper.HasTour());
}

// A device whose PTZ command takes longer than a tour's stop may wait.
class SlowOwner final : public IPresetTourOwner {
 public:
  void RunTourCommand(const CThread&, int32_t, std::string_view) override {
    running_ = true;
    std::unique_lock lock(mutex_);
    // Blocks the tour's thread whatever the tour is told meanwhile. Once set, release_ stays set,
    // so later commands pass straight through.
    released_.wait(lock, [&] { return release_; });
    running_ = false;
  }
  void Release() {
    {
      const std::lock_guard guard(mutex_);
      // Changed under the mutex, or the notification could fall between the waiter's check and its
      // sleep and be lost.
      release_ = true;
    }
    released_.notify_all();
  }
  bool Running() const { return running_; }

 private:
  std::atomic<bool> running_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

TEST(TourKeeper, KeepsATourStuckInACommandUntilItHasEnded) {
  SlowOwner owner;
  // Held by pointer, so that the test chooses the moment at which the keeper is destroyed.
  auto keeper = std::make_unique<CTourKeeper>();
  ASSERT_TRUE(keeper->Start(std::make_unique<CRTPPresetTourThread>(), kChannel, Query("TourList=1"),
                            owner));
  ASSERT_TRUE(test::WaitUntil([&] { return owner.Running(); }));
  // The stop gives up waiting but the thread still runs inside the owner. The keeper no longer
  // counts it as its tour, yet has to hold on to it until it ends.
  EXPECT_EQ(keeper->Stop(), CTourKeeper::Stopped::StillEnding);
  EXPECT_FALSE(keeper->HasTour());
  // Started before the keeper is destroyed, because the destruction blocks this thread until
  // somebody else releases the command.
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    owner.Release();
  });
  // Going, the keeper waits for the tour, which ends once its command is done.
  keeper.reset();
  EXPECT_FALSE(owner.Running());
  releaser.join();
}

}  // namespace
}  // namespace corvana
