/*
 * Cuts the serial bytes of successive messages into replies of an awaited length, with the bytes
 * and that length under one lock.
 */
#include "devices/native/serial_collector.h"

#include <algorithm>
#include <utility>

namespace corvana {

void CSerialCollector::Expect(int32_t length) {
  const PlainGuard guard(mutex_);
  bytes_.clear();
  expected_ = length;
}

CSerialCollector::Collected CSerialCollector::Add(ByteView bytes) {
  const PlainGuard guard(mutex_);
  Collected collected;
  while (!bytes.empty()) {
    // A full buffer goes out as it is, so that nothing beyond it is lost.
    if (bytes_.size() == kCapacity) collected.full.push_back(std::exchange(bytes_, {}));
    // At least 1, since a full buffer was just emptied, so each round moves forward.
    const size_t room = std::min(bytes.size(), kCapacity - bytes_.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(room));
    bytes = bytes.subspan(room);
  }
  if (expected_ >= 1 && bytes_.size() < static_cast<size_t>(expected_)) return collected;
  // The wish is used up with its reply: later messages stand alone until Expect is called again.
  collected.expected = std::exchange(expected_, 0);
  collected.reply = std::exchange(bytes_, {});
  return collected;
}

}  // namespace corvana
