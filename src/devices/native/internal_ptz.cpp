#include "devices/native/internal_ptz.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

namespace corvana::native {
namespace {

// One byte of a payload: nothing, the signed speed, its negation, the fixed 1, or the preset.
enum class Byte : uint8_t { Zero, Speed, Reverse, One, Preset };

// Pan, tilt and zoom speeds travel together in 4 bytes; every other code has 1.
struct InternalEntry {
  PtzCommandName command;
  PctlCode code;
  std::array<Byte, 4> payload;
};

constexpr size_t PayloadSize(PctlCode code) { return code == PctlCode::PanTiltZoom ? 4 : 1; }

using enum Byte;
constexpr InternalEntry kInternal[] = {
    {"Left", PctlCode::PanTiltZoom, {Reverse, Zero, Zero, Zero}},
    {"Right", PctlCode::PanTiltZoom, {Speed, Zero, Zero, Zero}},
    {"Up", PctlCode::PanTiltZoom, {Zero, Speed, Zero, Zero}},
    {"Down", PctlCode::PanTiltZoom, {Zero, Reverse, Zero, Zero}},
    {"LeftUp", PctlCode::PanTiltZoom, {Reverse, Speed, Zero, Zero}},
    {"LeftDown", PctlCode::PanTiltZoom, {Reverse, Reverse, Zero, Zero}},
    {"RightUp", PctlCode::PanTiltZoom, {Speed, Speed, Zero, Zero}},
    {"RightDown", PctlCode::PanTiltZoom, {Speed, Reverse, Zero, Zero}},
    {"Tele", PctlCode::PanTiltZoom, {Zero, Zero, Speed, Zero}},
    {"Wide", PctlCode::PanTiltZoom, {Zero, Zero, Reverse, Zero}},
    {"FocusIn", PctlCode::Focus, {Speed, Zero, Zero, Zero}},
    {"FocusOut", PctlCode::Focus, {Reverse, Zero, Zero, Zero}},
    {"WiperOn", PctlCode::WiperOn, {One, Zero, Zero, Zero}},
    {"WiperOff", PctlCode::WiperOff, {One, Zero, Zero, Zero}},
    {"PresetSet", PctlCode::PresetSet, {Preset, Zero, Zero, Zero}},
    {"PresetMove", PctlCode::PresetMove, {Preset, Zero, Zero, Zero}},
};

constexpr size_t kPctlHeaderSize = 4;
constexpr int kSlowest = 1;
constexpr int kFastest = 10;
constexpr int kDefaultSpeed = 5;
constexpr int kLargestSignedSpeed = 127;

// Speeds 1 to 10 across the signed byte; anything else is the middle speed.
int8_t SignedSpeed(const PtzQuery& query) {
  int speed = query.Number("Speed");
  if (speed < kSlowest || speed > kFastest) speed = kDefaultSpeed;
  return static_cast<int8_t>(speed * kLargestSignedSpeed / kFastest);
}

uint8_t ByteOf(Byte byte, int8_t speed, const PtzQuery& query) {
  switch (byte) {
    case Zero: return 0;
    case Speed: return static_cast<uint8_t>(speed);
    case Reverse: return static_cast<uint8_t>(-speed);
    case One: return 1;
    case Preset: return static_cast<uint8_t>(query.Number("PresetNo"));
  }
  return 0;
}

const InternalEntry* Find(const PtzQuery& query) {
  const auto found = std::ranges::find_if(
      kInternal, [&](const InternalEntry& entry) { return IsPtzCommand(query, entry.command); });
  return found == std::end(kInternal) ? nullptr : &*found;
}

}  // namespace

std::optional<PctlFrame> EncodeInternalPtz(const PtzQuery& query) {
  const InternalEntry* entry = Find(query);
  if (IsPtzStop(query)) {
    // The pan, tilt and zoom moves stop together; anything else stops as a focus move.
    if (entry && entry->code == PctlCode::PanTiltZoom) {
      return PctlFrame{PctlCode::PanTiltZoom, ByteVector(PayloadSize(PctlCode::PanTiltZoom))};
    }
    return PctlFrame{PctlCode::Focus, ByteVector(PayloadSize(PctlCode::Focus))};
  }
  if (!entry) return std::nullopt;
  const int8_t speed = SignedSpeed(query);
  PctlFrame frame{entry->code, {}};
  for (const Byte byte : std::span(entry->payload).first(PayloadSize(entry->code))) {
    frame.payload.push_back(ByteOf(byte, speed, query));
  }
  return frame;
}

ByteVector PctlFrame::Bytes(uint32_t channel) const {
  ByteVector message;
  message.reserve(kPctlHeaderSize + payload.size());
  ByteWriter(message).U16LE(channel + 1).U16LE(static_cast<uint32_t>(code));
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

}  // namespace corvana::native
