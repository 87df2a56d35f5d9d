#pragma once

#include <cstddef>
#include <functional>

namespace corvana::test {

// A stack as small as a host's thread may give us; standard threads have much larger ones on Linux.
inline constexpr size_t kSmallStack = size_t{1} << 20;

// Runs the body on a new thread with a stack of that size and waits for it. False when no such
// thread could be made.
[[nodiscard]] bool RunWithStack(size_t stackBytes, const std::function<void()>& body);

}  // namespace corvana::test
