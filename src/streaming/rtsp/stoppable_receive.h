#pragma once

#include <span>

#include "foundation/net/secure_sock.h"
#include "streaming/rtsp/base_rtsp.h"

namespace corvana {

// A reply wait looks at the stop flag this often, so that a mute camera cannot hold up the
// session worker's stop.
inline constexpr Milliseconds kStopSlice = 500ms;

// ReceiveSome within the time-out, given up with 0 once the stop flag is set.
IoCount ReceiveUnlessStopped(ByteStream& connection, std::span<uint8_t> buffer, RecvFlag flag,
                             const StopFlag& stop, Milliseconds timeout);

}  // namespace corvana
