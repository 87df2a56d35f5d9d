#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/text/tokens.h"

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

struct PtzFrame {
  PctlCode code{};
  ByteVector payload;

  bool operator==(const PtzFrame&) const = default;
};

// Whether the query stops the movement that it names.
bool IsPtzStop(const CTokenList& query);
// "Command" against a fixed word, without regard to case.
bool IsPtzCommand(const CTokenList& query, std::string_view command);

// The frame of a query in the server's own codes; none for a command that they do not have.
std::optional<PtzFrame> EncodeInternalPtz(const CTokenList& query);

// The payload of a "PCTL" control message: the 1-based channel and the code before the bytes.
ByteVector BuildPctlMessage(uint32_t channel, PctlCode code, ByteView payload);

}  // namespace corvana::native
