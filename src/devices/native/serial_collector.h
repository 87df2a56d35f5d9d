#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/containers/bytes.h"
#include "platform/lock.h"

namespace corvana {

// Gathers the serial bytes that a camera sends back through the server until a reply is whole.
// A PTZ command that asks the camera something says how long the answer will be; without such a
// wish every message is a reply of its own. The receive thread adds; a PTZ command sets the wish.
class CSerialCollector {
 public:
  static constexpr size_t kCapacity = 1024;

  struct Collected {
    // Buffers that filled up before a reply was whole, to be delivered as they are.
    std::vector<ByteVector> full;
    // The reply, once no longer one is awaited, with the length that was awaited.
    std::optional<ByteVector> reply;
    int32_t expected = 0;
  };

  // Drops what was gathered and waits for a reply of the length; 0 takes each message alone.
  void Expect(int32_t length);
  // Adds the bytes of one message. Whatever it hands out is no longer gathered.
  Collected Add(ByteView bytes);
  void Reset() { Expect(0); }

 private:
  mutable CPlainLock mutex_;
  ByteVector bytes_ GUARDED_BY(mutex_);
  int32_t expected_ GUARDED_BY(mutex_) = 0;
};

}  // namespace corvana
