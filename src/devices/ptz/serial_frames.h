#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devices/ptz/ptz_query.h"
#include "foundation/containers/bytes.h"

namespace corvana {

// The frames of the serial PTZ protocols that a native server relays to its cameras, and the
// camera replies that come back through it. Every function here reads a PTZ query and gives bytes;
// sending them, and waiting for replies, is the business of CSerialPtz.

// The protocols that a query's "Protocol" names; Internal is the server's own codes.
enum class PtzProtocol : uint8_t { Internal, PelcoD, Spd3750, Wqrt417zm };

// Empty names Internal; nullopt for a name outside the four. Letter case does not count.
std::optional<PtzProtocol> FindPtzProtocol(std::string_view name);
std::string_view PtzProtocolName(PtzProtocol protocol);

// The camera's serial line, as the code of the server message that carries a frame to it.
enum class SerialLine : uint16_t { Rs485 = 0x7000, Other = 0x7001 };
SerialLine SerialLineOf(const PtzQuery& query);

enum class PtzAxis : uint8_t { Pan, Tilt, Zoom };

// A software preset: the camera's position in its own units, -1 for an axis not known. Laid out as
// the three int32_t that a host hands in to receive one.
struct PtzPosition {
  int32_t pan = -1;
  int32_t tilt = -1;
  int32_t zoom = -1;

  bool Complete() const { return pan >= 0 && tilt >= 0 && zoom >= 0; }
  bool operator==(const PtzPosition&) const = default;
};
static_assert(sizeof(PtzPosition) == 3 * sizeof(int32_t));

// A preset set or moved to by its position: "UseSoftwarePreset=1", and not a stop.
bool IsSoftwarePreset(const PtzQuery& query);
// "PresetNo" of a software preset: pan, tilt and zoom; nullopt unless exactly three numbers.
std::optional<PtzPosition> ReadSoftwarePreset(const PtzQuery& query);

// Each protocol's speed of the query's command: a "Speed" from 1 up, 5 when below 1.
int32_t PelcoSpeed(const PtzQuery& query);
int32_t Spd3750Speed(const PtzQuery& query);
int32_t WqrtSpeed(const PtzQuery& query);

// The text fields of a WQRT-417ZM frame: a number as "%04X" of its low 16 bits, and a checksum as
// "%02X" of the bytes' sum.
void WqrtHex4(uint16_t value, std::span<uint8_t, 4> out);
void WqrtChecksum(ByteView bytes, std::span<uint8_t, 2> out);

namespace pelco_d {

// The message of a command that needs no reply (a camera preset for "PresetSet" and
// "PresetMove"); nullopt for a command that the protocol lacks.
std::optional<ByteVector> Encode(const PtzQuery& query);
ByteVector QueryPosition(PtzAxis axis);
ByteVector SetPosition(PtzAxis axis, int32_t position);

}  // namespace pelco_d

namespace spd3750 {

// nullopt for a command that the protocol lacks.
std::optional<ByteVector> Encode(const PtzQuery& query);

}  // namespace spd3750

namespace wqrt {

// A camera that answered the initialisation takes its zoom commands in another form.
ByteVector Initialise();
// The message of a move or a stop; nullopt for every other command, presets included.
std::optional<ByteVector> Encode(const PtzQuery& query, bool initAnswered);
ByteVector PanTiltStop();
ByteVector PanTiltQuery();
ByteVector PanTiltSet(int32_t pan, int32_t tilt);
ByteVector ZoomQuery(bool initAnswered);
ByteVector ZoomSet(bool initAnswered, int32_t zoom);
ByteVector ZoomCommit();

// The reply lengths that a query waits for.
inline constexpr int32_t kInitialiseReply = 5;
inline constexpr int32_t kPositionReply = 15;
inline constexpr int32_t kShortZoomReply = 12;

}  // namespace wqrt

// What the receiving side knows when it reads collected serial bytes.
struct SerialReplyContext {
  bool wqrt = false;  // the last PTZ command was WQRT-417ZM's
  bool initAnswered = false;
  int32_t expectedLength = 0;
};

// What a recognised reply reports.
struct SerialReply {
  std::optional<int32_t> pan;
  std::optional<int32_t> tilt;
  std::optional<int32_t> zoom;
  bool initAnswer = false;

  bool operator==(const SerialReply&) const = default;
};

// nullopt for bytes that are no reply of a query: they are the camera's own serial data.
std::optional<SerialReply> ReadSerialReply(ByteView bytes, const SerialReplyContext& context);

}  // namespace corvana
