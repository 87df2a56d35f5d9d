#include "streaming/rtp/frame_rate.h"

#include <gmock/gmock.h>

namespace corvana {
namespace {

using namespace std::chrono_literals;
using Gap = CFps::Gap;

constexpr auto kFormat = MediaFormatCode::H264;

// Feeds frames at a steady pace, starting on a whole second.
class SteadyStream {
 public:
  explicit SteadyStream(CFps& fps, Milliseconds start = 0ms)
      : fps_(fps), now_(Clock::WallTime{} + 1'700'000'000s + start) {}

  void Frames(int count, Milliseconds interval, bool key = false) {
    for (int i = 0; i < count; ++i) {
      fps_.OnFrame(key, now_, kFormat, 1920, 1080, {});
      now_ += interval;
    }
  }
  void Wait(Milliseconds gap) { now_ += gap; }

 private:
  CFps& fps_;
  Clock::WallTime now_;
};

CFps Enabled() {
  CFps fps;
  fps.Reset(true);
  return fps;
}

TEST(FrameRate, SteadyStreamGivesItsRateAndIntervalAfterFourWholeSeconds) {
  CFps fps = Enabled();
  SteadyStream stream(fps);
  stream.Frames(25 * 5, 40ms);  // the first second warms up, three more are added
  EXPECT_FALSE(fps.GetStats());
  EXPECT_EQ(fps.LastSecondCount(), 25u);
  stream.Frames(1, 40ms);  // the fifth second's first frame adds the fourth
  const auto stats = fps.GetStats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->averageFps, 25u);
  EXPECT_EQ(stats->largestFps, 25u);
  EXPECT_EQ(stats->largestIntervalMs, 300u);  // the key gap until a key frame comes
}

TEST(FrameRate, KeyFramesSetTheGapAndLongGapsStartAfresh) {
  CFps fps = Enabled();
  SteadyStream stream(fps);
  stream.Frames(1, 40ms, true);
  stream.Frames(24 * 6, 40ms);
  stream.Frames(1, 40ms, true);
  stream.Frames(25 * 21, 40ms);
  ASSERT_TRUE(fps.GetStats());
  // The default key gap was reported at first, and an interval up to 700 ms never falls.
  EXPECT_EQ(fps.ReportedInterval(), Gap{300});

  stream.Wait(1460ms);  // a 1,500 ms gap is counted, its second's gap kept as 0
  stream.Frames(25, 40ms);
  EXPECT_TRUE(fps.GetStats());

  stream.Wait(2001ms);
  stream.Frames(1, 40ms);
  EXPECT_FALSE(fps.GetStats());
  EXPECT_EQ(fps.LastSecondCount(), 30u);
}

TEST(FrameRate, ReportedIntervalFallsOnlyAfterAMinuteOfLowerReadings) {
  const struct {
    uint32_t start;
    uint32_t after60;
    uint32_t after61;
  } cases[] = {{900, 900, 40}, {650, 650, 650}};
  for (const auto& c : cases) {
    CFps fps = Enabled();
    for (size_t i = 0; i < CFps::kRingSeconds; ++i) fps.AddSecond(25, Gap{c.start});
    ASSERT_EQ(fps.ReportedInterval(), Gap{c.start});
    // Until the last long gap leaves the ring, the ring's gap is still the reported one.
    for (size_t i = 0; i < CFps::kRingSeconds - 1; ++i) fps.AddSecond(25, Gap{20});
    for (int i = 0; i < 60; ++i) fps.AddSecond(25, Gap{i % 2 ? 40u : 30u});
    EXPECT_EQ(fps.ReportedInterval().count(), c.after60) << c.start;
    fps.AddSecond(25, Gap{30});
    EXPECT_EQ(fps.ReportedInterval().count(), c.after61) << c.start;
  }
}

TEST(FrameRate, RingAveragesRoundedAndForgetsAfterTwentySeconds) {
  CFps fps = Enabled();
  const uint32_t counts[] = {10, 11, 11, 11};
  for (const uint32_t count : counts) fps.AddSecond(count, Gap{1500});
  EXPECT_EQ(fps.AverageFps(), 11u);  // 43 / 4 = 10.75
  EXPECT_EQ(fps.MaxFps(), 11u);
  EXPECT_EQ(fps.ReportedInterval(), Gap{0});  // gaps above a second are kept as 0
  for (int i = 0; i < 20; ++i) fps.AddSecond(5, Gap{100});
  EXPECT_EQ(fps.MaxFps(), 5u);
  fps.AddSecond(0, Gap{100});
  EXPECT_FALSE(fps.GetStats());
}

TEST(FrameRate, ChangeOfStreamStartsAfresh) {
  const uint8_t sps[] = {0x67, 0x42, 0x00, 0x1e};
  const uint8_t otherSps[] = {0x67, 0x42, 0x00, 0x1f};
  const struct {
    const char* what;
    uint16_t width;
    std::span<const uint8_t> sps;
    bool reset;
  } cases[] = {
      {"same stream", 1920, sps, false},
      {"new size", 1280, sps, true},
      {"SPS differing in one byte", 1920, otherSps, true},
      {"no SPS given", 1920, {}, false},
  };
  for (const auto& c : cases) {
    CFps fps = Enabled();
    auto now = Clock::WallTime{} + 1'700'000'000s;
    for (int i = 0; i < 25 * 6; ++i, now += 40ms) {
      fps.OnFrame(false, now, kFormat, 1920, 1080, sps);
    }
    ASSERT_TRUE(fps.GetStats()) << c.what;
    fps.OnFrame(false, now, kFormat, c.width, 1080, c.sps);
    EXPECT_EQ(!fps.GetStats(), c.reset) << c.what;
  }
}

TEST(FrameRate, DisabledMeasureCountsNothing) {
  CFps fps;
  SteadyStream stream(fps);
  stream.Frames(25 * 8, 40ms);
  EXPECT_FALSE(fps.GetStats());
  EXPECT_EQ(fps.LastSecondCount(), 30u);
}

}  // namespace
}  // namespace corvana
