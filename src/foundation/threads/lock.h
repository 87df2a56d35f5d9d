#pragma once

#include <mutex>

namespace corvana {

// A lock that the thread holding it may enter again. Hold it through a Guard.
class CLock {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class [[nodiscard]] Guard {
 public:
  explicit Guard(CLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Guard() { lock_.Unlock(); }

  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CLock& lock_;
};

}  // namespace corvana
