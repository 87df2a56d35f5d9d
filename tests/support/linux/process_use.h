#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "foundation/threads/clock.h"

namespace corvana::test {

// What the process holds at one moment, for the tests that check that the library gives back
// everything that it took.
struct ProcessUse {
  int threads = 0;
  int descriptors = 0;
  size_t heapBytes = 0;  // allocated and not yet freed, as the allocator counts them
  size_t residentBytes = 0;
};

ProcessUse MeasureProcess();

// "threads 12, descriptors 30, heap 4.1 MiB, resident 80.2 MiB"
std::string Describe(const ProcessUse& use);

// Whether the process comes back, within the limit, to the threads and descriptors that it held
// before and to its heap within the margin. A thread that was joined is counted for a moment
// after, until the system has finished with it. Either way it says what was measured.
testing::AssertionResult ComesBackTo(const ProcessUse& before, size_t heapMargin,
                                     Milliseconds limit = 5s);

}  // namespace corvana::test
