#pragma once

#include <chrono>
#include <ctime>

namespace corvana {

using namespace std::chrono_literals;

using Milliseconds = std::chrono::milliseconds;
using Seconds = std::chrono::seconds;

// The one clock behind protocol timers and long waits, so that a test can hurry them. Socket
// time-outs and stop budgets guard against real delays and stay on real time. Any thread.
class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  // A wait looks at the clock this often, to notice that it was hurried.
  static constexpr Duration kWaitSlice = 50ms;

  static TimePoint Now();
  static WallTime WallNow();
  // Seconds since 1970.
  static std::time_t WallSeconds();

  static void Sleep(Duration duration);

  // Moves both readings forward, for the whole library and for good.
  static void Advance(Duration duration);
};

}  // namespace corvana
