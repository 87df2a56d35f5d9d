#pragma once

#include <cstdint>

#include "devices/native/native_session.h"
#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/base_dev.h"

namespace corvana {

// The ids of the live connect that a native device's records carry.
struct NativeRoute {
  uint32_t route = 0;    // stamped into events
  int32_t id = -1;       // stamped into every record; -1 before the first connect
  int32_t channel = -1;  // the server's channel, 0-based
  int32_t stream = -1;   // the stream path whose text is the session's port
};

// What the receive and live threads of a native device need of it. The device sets the route and
// opens the session before it starts them, and stops them before it clears either.
class INativeChannel {
 public:
  // The device whose names the records carry and through which the host is called.
  virtual CBaseDev& Device() = 0;
  virtual NativeRoute Route() const = 0;
  virtual NativeSession& Session() = 0;
  // The live thread's queue, which the receive thread fills.
  virtual FrameQueue& Frames() = 0;
  // A whole serial reply, offered to the PTZ query that waits for it; true when it was taken.
  virtual bool TakeSerialReply(ByteView reply, int32_t expected) = 0;

 protected:
  ~INativeChannel() = default;
};

}  // namespace corvana
