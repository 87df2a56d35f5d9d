#pragma once

#include <cstdint>
#include <optional>

#include "foundation/threads/clock.h"

namespace corvana {

inline constexpr Seconds kDefaultVideoLossTimeout = 10s;

// The state of a stream's video that a video-loss record reports.
enum class VideoState : uint32_t { Restored = 0, Lost = 1 };

// How long a stream may go without frames before its live thread reports a video loss. One value
// for the whole process: the device manager sets it and every live thread takes it up at its next
// step. Any thread.
Seconds VideoLossTimeout();
void SetVideoLossTimeout(Seconds timeout);

// Watches one stream for frames that stop coming: a loss once the time-out has passed without a
// frame, then a restore with the next frame. Nothing is lost before the first frame. The times are
// the caller's, so the rule runs without a clock. It belongs to its live thread.
class CChkVLoss {
 public:
  explicit CChkVLoss(Seconds timeout = kDefaultVideoLossTimeout) : timeout_(timeout) {}

  // Back to a stream that has shown no frame yet.
  void Reset();

  // A frame came at the time. True when it ends a loss that was reported, so the owner now reports
  // the video as restored.
  bool OnFrame(Clock::TimePoint now);
  // No frame came. True when the loss begins at the time, so the owner now reports it.
  bool OnIdle(Clock::TimePoint now);

  Seconds Timeout() const { return timeout_; }
  void SetTimeout(Seconds timeout) { timeout_ = timeout; }
  bool IsLost() const { return lost_; }

 private:
  std::optional<Clock::TimePoint> lastFrame_;
  bool lost_ = false;
  Seconds timeout_;
};

}  // namespace corvana
