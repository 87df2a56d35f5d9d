#include "support/wait.h"

#include <thread>

namespace corvana::test {

bool WaitUntil(const std::function<bool()>& condition, Milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

bool HurryUntil(const std::function<bool()>& condition, Milliseconds step) {
  return WaitUntil([&] {
    if (condition()) return true;
    Clock::Advance(step);
    return false;
  });
}

}  // namespace corvana::test
