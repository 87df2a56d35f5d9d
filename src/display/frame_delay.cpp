/*
 * Picks how long the display thread waits before the next picture, then sleeps through Wait.
 * WaitByDepth and WaitAdaptive look the wait up in the shared table delays_, rebuilt when the rate
 * or the method changes; WaitFixed uses no table and measures time since its own last call.
 */
#include "display/frame_delay.h"

#include <algorithm>
#include <utility>

namespace corvana {
namespace {

constexpr int kSlowestFastFps = 11;
constexpr int kFallbackInterval = 30;
constexpr int kFixedFallbackInterval = 30;
constexpr int kFixedBacklogCap = 10;
constexpr int kCatchUpWindowMs = 1000;

int Clamped(int queued) { return std::clamp(queued, 0, CDelay::kTableSize - 1); }

}  // namespace

CDelay::CDelay(Sleep sleep) : sleep_(std::move(sleep)) {}

int CDelay::NominalInterval(int fps) {
  return fps >= 1 && fps <= 30 ? 1000 / fps : kFallbackInterval;
}

CDelay::Table CDelay::BuildTableFast(int fps) {
  const int i = NominalInterval(fps);
  // At 25 fps i is 40 and j is 40 - 7 / 3 = 38, so the waits run from 43 ms with an empty queue,
  // through 40 ms at three pictures, to 9 ms at 18 and more.
  const int j = i - (i - 33) / 3;
  return {i + 3,  i + 2,  i + 1,  i,      i - 1,  i - 3,  i - 5,
          i - 7,  i - 9,  i - 11, i - 13, j - 13, j - 14, j - 15,
          j - 17, j - 20, j - 23, j - 26, j - 29, j - 29, j - 29};
}

CDelay::Table CDelay::BuildTableSlow(int fps) {
  const int i = NominalInterval(fps);
  const int j = i - (i - 33) / 3;
  Table table;
  table.fill(j - 35);
  const std::array<int, 6> head = {i - 8, i - 20, i - 25, i - 30, i - 30, i - 30};
  std::ranges::copy(head, table.begin());
  return table;
}

Milliseconds CDelay::WaitByDepth(int fps, int queued) {
  adaptiveFps_.reset();
  if (byDepthFps_ != fps) {
    delays_ = fps < kSlowestFastFps ? BuildTableSlow(fps) : BuildTableFast(fps);
    byDepthFps_ = fps;
  }
  return Wait(delays_[static_cast<size_t>(Clamped(queued))]);
}

Milliseconds CDelay::WaitAdaptive(int fps, int queued, int target, bool catchUp) {
  // Twenty queued pictures give 50 ms each. The table and its remembered rate stay as they are.
  if (catchUp) return Wait(queued > 0 ? kCatchUpWindowMs / queued : 0);
  byDepthFps_.reset();
  if (adaptiveFps_ != fps) {
    delays_ = BuildTableFast(fps);
    adaptiveFps_ = fps;
  }
  constexpr int kSteadyTarget = 5;
  // With target 8 and 6 queued the index is 3, the nominal interval.
  const int index = target <= kSteadyTarget ? Clamped(queued) : Clamped(queued + 5 - target);
  return Wait(delays_[static_cast<size_t>(index)]);
}

Milliseconds CDelay::WaitFixed(int fps, int queued) {
  int interval = kFixedFallbackInterval;
  // At 25 fps up to 49 queued pictures keep 40 ms, while 50 give 20 ms. The division by queued is
  // reached only with at least 2 * fps pictures, so never with zero.
  if (fps > 0) interval = 2 * fps > queued ? 1000 / fps : 1000 / queued;
  const Clock::TimePoint now = Clock::Now();
  if (lastTick_) {
    const auto elapsed = std::chrono::duration_cast<Milliseconds>(now - *lastTick_).count();
    interval = elapsed > interval ? 0 : interval - static_cast<int>(elapsed);
  } else {
    interval = 0;  // nothing was shown yet, so there is nothing to keep a distance from
  }
  const int backlog = std::min(queued, kFixedBacklogCap);
  if (backlog <= interval) interval -= backlog;
  const Milliseconds waited = Wait(interval);
  // Read again after the sleep, so the next call subtracts only the time spent since this wait
  // ended.
  lastTick_ = Clock::Now();
  return waited;
}

Milliseconds CDelay::Wait(int milliseconds) {
  const Milliseconds wait(milliseconds);
  if (milliseconds >= 1 && sleep_) sleep_(wait);
  return wait;
}

}  // namespace corvana
