#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/lock.h"

namespace corvana {

// What the lock-guarded containers share. They hold plain pointers: an item comes in and goes out
// as an owning Handle, and one that is refused stays in the caller's handle. An item that the
// container discards goes to the release callback, under the container's lock, or without one to
// the handle's deleter.
template <typename T, typename Deleter = std::default_delete<T>>
class CBaseDS {
 public:
  using Handle = std::unique_ptr<T, Deleter>;
  // The key is empty for a queue's items.
  using ReleaseCallback = std::function<void(std::string_view key, Handle item)>;

  static constexpr uint32_t kUnbounded = 100'000'000;

  CBaseDS(const CBaseDS&) = delete;
  CBaseDS& operator=(const CBaseDS&) = delete;

  void SetCapacity(uint32_t capacity) {
    const Guard guard(lock_);
    capacity_ = capacity;
  }

  void SetReleaseCallback(ReleaseCallback release) {
    const Guard guard(lock_);
    release_ = std::move(release);
  }

  // A Guard on it keeps other threads out across several operations.
  CLock& Lock() const RETURN_CAPABILITY(lock_) { return lock_; }

 protected:
  CBaseDS() = default;
  ~CBaseDS() = default;

  void Discard(std::string_view key, T* item) REQUIRES(lock_) {
    Handle handle(item);
    if (handle && release_) release_(key, std::move(handle));
  }

  mutable CLock lock_;
  uint32_t capacity_ GUARDED_BY(lock_) = kUnbounded;
  ReleaseCallback release_ GUARDED_BY(lock_);
};

}  // namespace corvana
