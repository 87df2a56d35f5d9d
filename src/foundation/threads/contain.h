#pragma once

namespace corvana {

// Runs the action where an exception must go no further, because it would end the host's process:
// at the root of a thread, or on the way out to C code. False when it threw.
template <typename Action>
bool Contain(Action&& action) noexcept {
  try {
    action();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace corvana
