/*
 * Fills a span with random bytes from the kernel.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace corvana::platform {

bool FillRandom(std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = getrandom(bytes.data(), bytes.size(), 0);
    if (count < 0 && errno != EINTR) return false;
    // getrandom may deliver fewer bytes than asked; the loop continues with the rest.
    if (count > 0) bytes = bytes.subspan(static_cast<size_t>(count));
  }
  return true;
}

}  // namespace corvana::platform
