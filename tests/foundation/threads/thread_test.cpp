#include "foundation/threads/thread.h"

#include <gmock/gmock.h>

#include <future>
#include <stdexcept>

#include "support/wait.h"

namespace corvana {
namespace {

using enum ThreadEventCode;
using testing::ElementsAre;

// A thread whose steps are answered by a function and written down.
class ScriptedThread : public CThread {
 public:
  explicit ScriptedThread(std::function<bool(CThread&, ThreadEventCode)> answer)
      : answer_(std::move(answer)) {
    SetEventCallback(
        [](CThread* thread, ThreadEventCode code, void* context) -> int {
          auto& self = *static_cast<ScriptedThread*>(context);
          self.events.push_back(code);
          return self.answer_(*thread, code);
        },
        this);
  }
  ~ScriptedThread() override { StopAndJoin(); }

  std::vector<ThreadEventCode> events;

 private:
  std::function<bool(CThread&, ThreadEventCode)> answer_;
};

TEST(Thread, RunsItsStepsInOrderWhicheverSaysNo) {
  const std::pair<ThreadEventCode, std::vector<ThreadEventCode>> cases[] = {
      {BeforeStart, {BeforeStart}},
      {Init, {BeforeStart, Init, Ended, Exit}},
      {Step, {BeforeStart, Init, Step, Ended, Exit}},
  };
  for (const auto& [refusing, expected] : cases) {
    ScriptedThread thread([no = refusing](CThread&, ThreadEventCode code) { return code != no; });
    EXPECT_EQ(thread.Start(), refusing != BeforeStart);
    ASSERT_TRUE(thread.WaitForStop(30s));
    EXPECT_EQ(thread.events, expected);
    EXPECT_EQ(thread.Name(), "");
  }
}

TEST(Thread, StopInterruptsAPauseAndTheObjectStartsAgain) {
  std::atomic<bool> pausing = false;
  ScriptedThread thread([&](CThread& self, ThreadEventCode code) {
    if (code == Step) {
      pausing = true;
      EXPECT_FALSE(self.Pause(1h));
    }
    return true;
  });
  for (int round = 0; round < 2; ++round) {
    thread.events.clear();
    ASSERT_TRUE(thread.Start("worker"));
    ASSERT_TRUE(test::WaitUntil([&] { return pausing.exchange(false); }));
    EXPECT_FALSE(thread.Start("second"));
    EXPECT_FALSE(thread.WaitForStop(0s));

    thread.RequestStop();
    ASSERT_TRUE(thread.WaitForStop(30s));
    EXPECT_THAT(thread.events, ElementsAre(BeforeStart, Init, Step, Stopped, Exit));
    EXPECT_EQ(thread.Name(), "worker");
  }
}

TEST(Thread, AThrowingStepEndsOnlyTheThread) {
  ScriptedThread thread([](CThread&, ThreadEventCode code) {
    return code == Step ? throw std::runtime_error("step") : true;
  });
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitForStop(30s));
  EXPECT_THAT(thread.events, ElementsAre(BeforeStart, Init, Step, Ended, Exit));
}

TEST(Clock, ALongSleepCanBeHurried) {
  const auto sleep = std::async(std::launch::async, Clock::Sleep, 1h);
  EXPECT_TRUE(
      test::HurryUntil([&] { return sleep.wait_for(0s) == std::future_status::ready; }, 20min));
}

}  // namespace
}  // namespace corvana
