#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/threads/clock.h"

namespace corvana {

// A counting semaphore that ignores releases beyond its maximum. While it is closed, as it is at
// first, nothing waits on it. Any thread.
class Semaphore {
 public:
  static constexpr Milliseconds kForever = Milliseconds::max();

  void Open(uint32_t maximum);
  void Close();

  void Release();
  // Takes one count; false when none came in time.
  bool Acquire(Milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t count_ = 0;
  uint32_t maximum_ = 0;
};

}  // namespace corvana
