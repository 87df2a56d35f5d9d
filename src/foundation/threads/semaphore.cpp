#include "foundation/threads/semaphore.h"

namespace corvana {

void Semaphore::Open(uint32_t maximum) {
  const std::lock_guard guard(mutex_);
  count_ = 0;
  maximum_ = maximum;
  changed_.notify_all();
}

void Semaphore::Close() { Open(0); }

void Semaphore::Release() {
  const std::lock_guard guard(mutex_);
  if (count_ == maximum_) return;
  ++count_;
  changed_.notify_one();
}

bool Semaphore::Acquire(Milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto decided = [this] { return count_ > 0 || maximum_ == 0; };
  if (timeout == kForever) {
    changed_.wait(lock, decided);
  } else {
    changed_.wait_for(lock, timeout, decided);
  }
  if (count_ == 0) return false;
  --count_;
  return true;
}

}  // namespace corvana
