#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/recorder/stream_frame.h"
#include "foundation/containers/bytes.h"

namespace corvana::test {

// One frame of a recorder's reply, as the test writes it.
struct TestFrame {
  uint32_t type = 1;
  uint32_t channel = 0;
  std::string payload;
  bool last = false;
  StreamTime time{.year = 2024, .month = 5, .day = 6, .hour = 7, .minute = 8, .second = 9};
  uint32_t codec = 1;
  std::array<uint32_t, 4> params{};
  std::optional<uint32_t> statedLength;  // the payload's own size when none
};

inline std::string Encode(const TestFrame& frame) {
  ByteVector bytes;
  ByteWriter writer(bytes);
  writer.U32LE(0xA5A5A5A5).U32LE(frame.type).U32LE(frame.channel).Zeros(8);
  writer.U32LE(frame.statedLength.value_or(static_cast<uint32_t>(frame.payload.size())));
  writer.U32LE(frame.last ? 1 : 0);
  const StreamTime& t = frame.time;
  for (const uint16_t field :
       {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, t.sequence}) {
    writer.U16LE(field);
  }
  writer.Zeros(8).U32LE(frame.codec);
  for (const uint32_t param : frame.params) writer.U32LE(param);
  writer.Bytes(AsBytes(frame.payload));
  return std::string(AsText(bytes));
}

// A video frame of the channel at the rate; key frames mark byte 56.
inline TestFrame Video(uint32_t channel, uint16_t fps, std::string payload = "frame",
                       bool key = false) {
  TestFrame frame{.channel = channel, .payload = std::move(payload)};
  frame.params = {key ? 1u : 0u, fps, 0, 0};
  return frame;
}

inline TestFrame Last(TestFrame frame) {
  frame.last = true;
  return frame;
}

}  // namespace corvana::test
