/*
 * Cuts one timed receive into slices of at most kStopSlice and returns the first count that is not
 * 0, or 0 once stopped or out of time.
 */
#include "streaming/rtsp/stoppable_receive.h"

#include <algorithm>
#include <chrono>

namespace corvana {

IoCount ReceiveUnlessStopped(ByteStream& connection, std::span<uint8_t> buffer, RecvFlag flag,
                             const StopFlag& stop, Milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
    const IoCount count = connection.ReceiveSome(buffer, flag, std::clamp(left, 0ms, kStopSlice));
    // The time left was taken before the receive, so a remainder within one slice was the last:
    // 1200 ms runs as about 500, 500 and 200.
    if (count != 0 || stop || left <= kStopSlice) return count;
  }
}

}  // namespace corvana
