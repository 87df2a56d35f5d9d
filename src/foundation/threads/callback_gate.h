#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace corvana {

// Stands between threads and the callbacks that they call, so that the callbacks' owner can be sure
// that no call is under way or will begin. Any thread.
class CallbackGate {
 public:
  // Held for the length of one call. False when the gate is closed.
  class [[nodiscard]] Pass {
   public:
    explicit Pass(CallbackGate& gate);
    ~Pass();

    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    explicit operator bool() const { return ticket_ != 0; }

   private:
    CallbackGate& gate_;
    uint64_t ticket_ = 0;
  };

  // Waits for the calls that other threads have begun so far.
  void Drain();
  // Refuses further calls, then drains.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  std::map<uint64_t, std::thread::id> inside_;
  uint64_t lastTicket_ = 0;
  bool closed_ = false;
};

}  // namespace corvana
