#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "devices/ptz/ptz_query.h"
#include "foundation/containers/bytes.h"

// The server's own PTZ codes, and the control message that carries every PTZ byte to the server.
namespace corvana::native {

enum class PctlCode : uint16_t {
  PresetSet = 0x1020,
  PresetMove = 0x1021,
  Focus = 0x2001,
  PanTiltZoom = 0x2002,
  WiperOn = 0x4001,
  WiperOff = 0x4002,
  SerialRs485 = 0x7000,
  SerialOther = 0x7001,
};

inline constexpr size_t kLargestPctlPayload = 1024;

// The payload of a "PCTL" control message: the 1-based channel and the code before the bytes.
struct PctlFrame {
  PctlCode code{};
  ByteVector payload;

  // The message for the PTZ command's 0-based channel.
  ByteVector Bytes(uint32_t channel) const;

  bool operator==(const PctlFrame&) const = default;
};

// The frame of a query in the server's own codes; none for a command that they do not have.
std::optional<PctlFrame> EncodeInternalPtz(const PtzQuery& query);

}  // namespace corvana::native
