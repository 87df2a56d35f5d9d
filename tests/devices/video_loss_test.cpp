#include "devices/video_loss.h"

#include <gtest/gtest.h>

namespace corvana {
namespace {

enum class Event { Frame, Idle };

struct Step {
  Event event;
  Milliseconds at;
  bool reported;  // a loss on Idle, a restore on Frame
};

TEST(VideoLoss, ReportsOneLossAfterTheTimeOutAndOneRestoreWithTheNextFrame) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing before the first frame", {{Event::Idle, 0ms, false}, {Event::Idle, 60s, false}}},
      {"loss when the time-out has passed, once",
       {{Event::Frame, 0ms, false},
        {Event::Idle, 9999ms, false},
        {Event::Idle, 10s, true},
        {Event::Idle, 30s, false}}},
      {"frames keep it away",
       {{Event::Frame, 0ms, false},
        {Event::Frame, 9s, false},
        {Event::Idle, 18s, false},
        {Event::Idle, 19s, true}}},
      {"one restore, then a new wait",
       {{Event::Frame, 0ms, false},
        {Event::Idle, 10s, true},
        {Event::Frame, 15s, true},
        {Event::Frame, 16s, false},
        {Event::Idle, 25s, false},
        {Event::Idle, 26s, true}}},
      {"a clock that goes back starts the wait again",
       {{Event::Frame, 100s, false},
        {Event::Idle, 50s, false},
        {Event::Idle, 59s, false},
        {Event::Idle, 60s, true}}},
  };
  const Clock::TimePoint origin{};
  for (const auto& [name, steps] : cases) {
    CChkVLoss watch;
    for (const Step& step : steps) {
      const Clock::TimePoint now = origin + step.at;
      const bool reported = step.event == Event::Frame ? watch.OnFrame(now) : watch.OnIdle(now);
      EXPECT_EQ(reported, step.reported) << name << " at " << step.at.count() << " ms";
    }
  }
}

TEST(VideoLoss, ResetForgetsTheLastFrameAndTheLoss) {
  const Clock::TimePoint origin{};
  CChkVLoss watch(5s);
  watch.OnFrame(origin);
  EXPECT_TRUE(watch.OnIdle(origin + 5s));
  watch.Reset();
  EXPECT_FALSE(watch.IsLost());
  EXPECT_FALSE(watch.OnIdle(origin + 60s));
  EXPECT_FALSE(watch.OnFrame(origin + 61s));
}

}  // namespace
}  // namespace corvana
