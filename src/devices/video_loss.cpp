#include "devices/video_loss.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace corvana {
namespace {

std::atomic<uint32_t> g_videoLossSeconds = static_cast<uint32_t>(kDefaultVideoLossTimeout.count());

}  // namespace

Seconds VideoLossTimeout() { return Seconds(g_videoLossSeconds.load(std::memory_order_relaxed)); }

void SetVideoLossTimeout(Seconds timeout) {
  g_videoLossSeconds.store(static_cast<uint32_t>(timeout.count()), std::memory_order_relaxed);
}

void CChkVLoss::Reset() {
  lastFrame_.reset();
  lost_ = false;
}

bool CChkVLoss::OnFrame(Clock::TimePoint now) {
  lastFrame_ = now;
  return std::exchange(lost_, false);
}

bool CChkVLoss::OnIdle(Clock::TimePoint now) {
  if (lost_ || !lastFrame_) return false;
  // A clock that went back starts the wait again from its new reading.
  if (now < *lastFrame_) lastFrame_ = now;
  lost_ = now - *lastFrame_ >= timeout_;
  return lost_;
}

}  // namespace corvana
