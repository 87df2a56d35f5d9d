#include "streaming/rtsp/keep_alive.h"

#include <algorithm>

namespace corvana {

void KeepAliveSchedule::SetSessionTimeout(std::time_t seconds) {
  if (seconds <= 0) return;
  // The longest wait between two requests that the camera's session outlives.
  const std::time_t wait = std::max<std::time_t>(
      1, seconds > 2 * kTimeoutMargin ? seconds - kTimeoutMargin : seconds / 2);
  interval_ = std::min(interval_, wait - 1);
  firstSpread_ = std::min(firstSpread_, wait);
}

void KeepAliveSchedule::Start(std::time_t now, uint32_t random) {
  last_ = now - interval_ + static_cast<std::time_t>(random % firstSpread_);
}

}  // namespace corvana
