#pragma once

#include <cstdint>
#include <ctime>

namespace corvana {

// When a playing session's keep-alive is due: 1 to 51 seconds after the first video frame, then
// every 31 seconds while frames arrive, and never while they do not. A camera whose session times
// out sooner than that gets each keep-alive before its timeout ends. The receiver's thread.
class KeepAliveSchedule {
 public:
  static constexpr std::time_t kInterval = 30;  // due once more than this has passed
  static constexpr uint32_t kFirstSpread = 51;
  // A keep-alive goes out this long before a short session timeout ends, or halfway through a
  // timeout shorter than twice this.
  static constexpr std::time_t kTimeoutMargin = 5;

  bool Started() const { return last_ != 0; }
  // The timeout, in seconds, that the camera's Session header names. Before Start.
  void SetSessionTimeout(std::time_t seconds);
  // At the first video frame, with the time in seconds; the random value spreads the first
  // keep-alives of sessions that started together.
  void Start(std::time_t now, uint32_t random);
  bool Due(std::time_t now) const { return Started() && now - last_ > interval_; }
  // The keep-alive was handed on.
  void Sent(std::time_t now) { last_ = now; }

  // At each video frame, with the time in seconds: starts the schedule at the first, spread by the
  // random value, and hands a keep-alive that is due to post. False when post refused it; the next
  // frame tries again.
  template <typename Post>
  bool OnFrame(std::time_t now, uint32_t random, Post post) {
    if (!Started()) Start(now, random);
    if (!Due(now)) return true;
    if (!post()) return false;
    Sent(now);
    return true;
  }

 private:
  std::time_t last_ = 0;  // 0 until the first frame
  std::time_t interval_ = kInterval;
  std::time_t firstSpread_ = kFirstSpread;
};

// A random value to spread first keep-alives by; 0 without a random source, when every session's
// first keep-alive simply comes at the same point.
uint32_t KeepAliveSpread();

}  // namespace corvana
