#pragma once

#include <functional>

#include "foundation/threads/clock.h"

namespace corvana::test {

// Generous, since it is only ever used up by a test that fails.
inline constexpr Milliseconds kPatience = 30s;

// Polls until the condition holds; false when it has not within the limit of real time.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                             Milliseconds limit = kPatience);

// The same, while the Clock moves on by a step at every poll, to get through a protocol's timer.
[[nodiscard]] bool HurryUntil(const std::function<bool()>& condition, Milliseconds step = 200ms);

}  // namespace corvana::test
