/*
 * Fits the keep-alive interval to the camera's session timeout and places the first keep-alive at
 * random.
 */
#include "streaming/rtsp/keep_alive.h"

#include <algorithm>
#include <array>

#include "platform/random.h"

namespace corvana {

void KeepAliveSchedule::SetSessionTimeout(std::time_t seconds) {
  if (seconds <= 0) return;
  // The longest wait between two requests that the camera's session outlives.
  const std::time_t wait = std::max<std::time_t>(
      1, seconds > 2 * kTimeoutMargin ? seconds - kTimeoutMargin : seconds / 2);
  // Due asks for more than the interval, hence the second less: a timeout of 20 gives a wait of 15
  // and an interval of 14.
  interval_ = std::min(interval_, wait - 1);
  firstSpread_ = std::min(firstSpread_, wait);
}

void KeepAliveSchedule::Start(std::time_t now, uint32_t random) {
  // Dated back by one interval, so a remainder of 0 is due after one second.
  last_ = now - interval_ + static_cast<std::time_t>(random % firstSpread_);
}

uint32_t KeepAliveSpread() {
  std::array<uint8_t, sizeof(uint32_t)> bytes{};
  if (!platform::FillRandom(bytes)) return 0;
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace corvana
