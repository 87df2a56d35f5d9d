#include "foundation/threads/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace corvana {
namespace {

std::atomic<Clock::Duration::rep> g_advance = 0;

Clock::Duration Advanced() { return Clock::Duration(g_advance.load(std::memory_order_relaxed)); }

}  // namespace

Clock::TimePoint Clock::Now() { return std::chrono::steady_clock::now() + Advanced(); }

Clock::WallTime Clock::WallNow() {
  return std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now() +
                                                          Advanced());
}

std::time_t Clock::WallSeconds() { return std::chrono::system_clock::to_time_t(WallNow()); }

void Clock::Sleep(Duration duration) {
  const TimePoint end = Now() + duration;
  for (Duration left = duration; left > Duration::zero(); left = end - Now()) {
    // Windows sleeps in whole milliseconds and would spin through a fraction of one.
    std::this_thread::sleep_for(std::chrono::ceil<Milliseconds>(std::min(left, kWaitSlice)));
  }
}

void Clock::Advance(Duration duration) { g_advance += duration.count(); }

}  // namespace corvana
