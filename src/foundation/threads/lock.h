#pragma once

#include <chrono>
#include <mutex>

namespace corvana {

// A lock that the thread holding it may enter again. Hold it through a Guard.
class CLock {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // For a waiter that must be able to give up; a Guard adopts the lock once it is held.
  bool TryLockFor(std::chrono::milliseconds limit) { return mutex_.try_lock_for(limit); }

 private:
  std::recursive_timed_mutex mutex_;
};

class [[nodiscard]] Guard {
 public:
  explicit Guard(CLock& lock) : lock_(lock) { lock_.Lock(); }
  // Of a lock that the thread has taken already.
  Guard(CLock& lock, std::adopt_lock_t) : lock_(lock) {}
  ~Guard() { lock_.Unlock(); }

  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CLock& lock_;
};

}  // namespace corvana
