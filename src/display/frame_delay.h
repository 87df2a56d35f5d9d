#pragma once

// The waits between pictures on the display thread. A table gives the wait for each number of
// pictures still queued: the nominal interval when a few are queued, more when the queue runs low
// and less as it fills, so the queue drifts back to its depth without visible jumps.
//
// Only the display thread uses a CDelay.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/threads/clock.h"

namespace corvana {

class CDelay {
 public:
  static constexpr int kTableSize = 21;
  using Table = std::array<int, kTableSize>;
  using Sleep = std::function<void(Milliseconds)>;

  // The sleep of every wait; without one, the waits only choose.
  explicit CDelay(Sleep sleep = {});
  virtual ~CDelay() = default;
  CDelay(const CDelay&) = delete;
  CDelay& operator=(const CDelay&) = delete;

  // The nominal interval of the rate in ms; rates outside 1..30 are paced as 30 ms.
  static int NominalInterval(int fps);
  // For 11 fps and more: d[3] is the nominal interval.
  static Table BuildTableFast(int fps);
  // For slower streams, whose pictures are fewer and so held back less.
  static Table BuildTableSlow(int fps);

  // Each returns the wait it chose; a wait below 1 ms does not sleep.
  Milliseconds WaitByDepth(int fps, int queued);
  // Aims at a queue of target - 2 pictures; a catch-up plays the backlog within about a second.
  Milliseconds WaitAdaptive(int fps, int queued, int target, bool catchUp);
  // The stream's own interval, shortened by the time since the last picture and by the backlog.
  Milliseconds WaitFixed(int fps, int queued);

  const Table& Delays() const { return delays_; }

 private:
  Milliseconds Wait(int milliseconds);

  Sleep sleep_;
  Table delays_{};
  // The rate the table was built for by each wait; nothing once the other one has built it.
  std::optional<int> byDepthFps_;
  std::optional<int> adaptiveFps_;
  std::optional<Clock::TimePoint> lastTick_;
};

}  // namespace corvana
