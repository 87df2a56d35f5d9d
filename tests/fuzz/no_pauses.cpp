// Linked into every fuzz target. A reader that has not seen all it needs pauses before it looks
// again, so that a real peer's next segment can arrive; the fuzz peers' bytes arrive at the next
// look, so the pause would only slow the runs down. Every pause of the process returns at once.

#include <ctime>

extern "C" int nanosleep(const struct timespec* /*duration*/, struct timespec* /*left*/) {
  return 0;
}
