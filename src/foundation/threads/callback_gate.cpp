#include "foundation/threads/callback_gate.h"

#include <algorithm>

namespace corvana {

CallbackGate::Pass::Pass(CallbackGate& gate) : gate_(gate) {
  const std::lock_guard guard(gate_.mutex_);
  if (gate_.closed_) return;
  ticket_ = ++gate_.lastTicket_;
  gate_.inside_.emplace(ticket_, std::this_thread::get_id());
}

CallbackGate::Pass::~Pass() {
  const std::lock_guard guard(gate_.mutex_);
  gate_.inside_.erase(ticket_);
  gate_.left_.notify_all();
}

void CallbackGate::Drain() {
  std::unique_lock lock(mutex_);
  const uint64_t last = lastTicket_;
  const auto self = std::this_thread::get_id();
  left_.wait(lock, [&] {
    return std::all_of(inside_.begin(), inside_.upper_bound(last),
                       [&](const auto& call) { return call.second == self; });
  });
}

void CallbackGate::Close() {
  {
    const std::lock_guard guard(mutex_);
    closed_ = true;
  }
  Drain();
}

}  // namespace corvana
