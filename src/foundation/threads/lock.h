#pragma once

#include <mutex>

namespace corvana {

// A lock that the thread holding it may enter again. Hold it through a Guard.
class CLock {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // For a waiter that must be able to give up; a Guard adopts the lock once it is held.
  bool TryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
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
