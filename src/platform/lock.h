#pragma once

#include <mutex>

// The locks, and what each one guards, as clang's thread-safety analysis reads them: a member
// GUARDED_BY a lock is touched only while it is held, a function that REQUIRES one is called only
// with it held, and ACQUIRED_BEFORE gives the order in which two locks are taken. The clang preset
// builds with -Wthread-safety; under other compilers the attributes are empty.
#if defined(__clang__)
#define CORVANA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define CORVANA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(name) CORVANA_THREAD_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY CORVANA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(lock) CORVANA_THREAD_ATTRIBUTE(guarded_by(lock))
#define PT_GUARDED_BY(lock) CORVANA_THREAD_ATTRIBUTE(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) CORVANA_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) CORVANA_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) CORVANA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) CORVANA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CORVANA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CORVANA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) CORVANA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) CORVANA_THREAD_ATTRIBUTE(lock_returned(lock))
// Only with a line that says why the analysis cannot follow the function.
#define NO_THREAD_SAFETY_ANALYSIS CORVANA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace corvana {

// A lock that the thread holding it may enter again. Hold it through a Guard.
class CAPABILITY("mutex") CLock {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // For a waiter that must be able to give up; a Guard adopts the lock once it is held.
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// A lock that no code enters twice: a second entry on one thread waits for ever. Where nothing
// re-enters, this is what a member takes.
class CAPABILITY("mutex") CPlainLock {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a lock for its own lifetime.
template <typename Lockable>
class [[nodiscard]] SCOPED_CAPABILITY BasicGuard {
 public:
  explicit BasicGuard(Lockable& lock) ACQUIRE(lock) : lock_(lock) { lock_.Lock(); }
  // Of a lock that the thread has taken already.
  BasicGuard(Lockable& lock, std::adopt_lock_t) REQUIRES(lock) : lock_(lock) {}
  ~BasicGuard() RELEASE() { lock_.Unlock(); }

  BasicGuard(const BasicGuard&) = delete;
  BasicGuard& operator=(const BasicGuard&) = delete;

 private:
  Lockable& lock_;
};

using Guard = BasicGuard<CLock>;
using PlainGuard = BasicGuard<CPlainLock>;

}  // namespace corvana
