/*
 * Turns parsed PTZ queries into the serial frames of three camera protocols and reads the cameras'
 * answers back into positions. In each Encode a stop wins over the command named beside it;
 * otherwise the command picks the frame's fixed bytes, the host's speed is scaled to the protocol,
 * and a checksum is added. A command that the protocol lacks gives no frame. Nothing is remembered
 * between calls: whether a WQRT-417ZM camera answered its initialisation, and which reply length
 * was awaited, come from the caller.
 */
#include "devices/ptz/serial_frames.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr int32_t kDefaultSpeed = 5;
// The host's speeds run from 1 to this; a protocol scales them to its own range.
constexpr int64_t kHostFastest = 10;

// These two lists decide how a speed is scaled. A command in neither gets speed 0 from PelcoSpeed
// and Spd3750Speed, so a new movement belongs here as well as in the protocol's rows.
constexpr PtzCommandName kPanTilt[] = {"Left",   "Right",    "Up",      "Down",
                                       "LeftUp", "LeftDown", "RightUp", "RightDown"};
constexpr PtzCommandName kZoomFocus[] = {"Tele", "Wide", "FocusIn", "FocusOut"};

bool IsOneOf(const PtzQuery& query, std::span<const PtzCommandName> names) {
  return std::ranges::any_of(names, [&](PtzCommandName name) { return IsPtzCommand(query, name); });
}

bool IsPanTilt(const PtzQuery& query) { return IsOneOf(query, kPanTilt); }
bool IsZoomOrFocus(const PtzQuery& query) { return IsOneOf(query, kZoomFocus); }

// Wide enough for any "Speed" times a protocol's factor.
int64_t SpeedOf(const PtzQuery& query) {
  // Zero or less becomes the default of 5. Nothing is capped here, so each protocol limits its own
  // scaled result.
  const int32_t speed = query.Number("Speed");
  return speed < 1 ? kDefaultSpeed : speed;
}

// The frames have one byte for the preset, so only the low 8 bits are kept: 300 goes out as 44.
uint8_t PresetOf(const PtzQuery& query) { return static_cast<uint8_t>(query.Number("PresetNo")); }

// Finds the row of the query's command in a protocol's table.
template <typename Row, size_t N>
const Row* FindRow(const Row (&rows)[N], const PtzQuery& query) {
  // The row points into a constant table and stays valid for the whole run.
  const auto row = std::ranges::find_if(
      rows, [&](const Row& candidate) { return IsPtzCommand(query, candidate.command); });
  return row == std::end(rows) ? nullptr : row;
}

// A data byte of a frame: zero, the command's speed or the preset number.
enum class Data : uint8_t { Zero, Speed, Preset };

// The speed fits its byte because PelcoSpeed and Spd3750Speed both end at 63.
uint8_t DataByte(Data data, int32_t speed, uint8_t preset) {
  switch (data) {
    case Data::Speed: return static_cast<uint8_t>(speed);
    case Data::Preset: return preset;
    case Data::Zero: break;
  }
  return 0;
}

}  // namespace

std::optional<PtzProtocol> FindPtzProtocol(std::string_view name) {
  // No name means the internal protocol, while an unknown name gives nothing, so the caller can
  // tell the two apart.
  if (name.empty()) return PtzProtocol::Internal;
  // The spellings come from PtzProtocolName alone, but a new protocol has to join this list too or
  // its name is not found.
  for (const PtzProtocol protocol :
       {PtzProtocol::Internal, PtzProtocol::PelcoD, PtzProtocol::Spd3750, PtzProtocol::Wqrt417zm}) {
    if (EqualsIgnoreCase(name, PtzProtocolName(protocol))) return protocol;
  }
  return std::nullopt;
}

std::string_view PtzProtocolName(PtzProtocol protocol) {
  switch (protocol) {
    case PtzProtocol::PelcoD: return "Pelco-D";
    case PtzProtocol::Spd3750: return "SPD-3750";
    case PtzProtocol::Wqrt417zm: return "WQRT-417ZM";
    case PtzProtocol::Internal: break;
  }
  return "Internal";
}

SerialLine SerialLineOf(const PtzQuery& query) {
  // A missing port counts as Other.
  return EqualsIgnoreCase(query.Value("Port"), "RS485") ? SerialLine::Rs485 : SerialLine::Other;
}

bool IsSoftwarePreset(const PtzQuery& query) {
  // A stop is no software preset, even when it names a preset command.
  return query.Value("UseSoftwarePreset") == "1" && !IsPtzStop(query) &&
         (IsPtzCommand(query, "PresetSet") || IsPtzCommand(query, "PresetMove"));
}

std::optional<PtzPosition> ReadSoftwarePreset(const PtzQuery& query) {
  // A software preset carries a position instead of a number: three values joined by commas, as
  // CPresetTour::StepAt writes them. Any other count gives nothing.
  const CStrList numbers(query.Value("PresetNo"), ",");
  if (numbers.size() != 3) return std::nullopt;
  return PtzPosition{ParseInt(numbers[0]), ParseInt(numbers[1]), ParseInt(numbers[2])};
}

// Pan and tilt at host speed 5 give 5 * 64 / 10 = 32, and 10 gives 64, capped to 63. Zoom and
// focus at 5 give 17 and at 10 give 34; their cap of 51 is first reached at 15, beyond the host's
// own range.
int32_t PelcoSpeed(const PtzQuery& query) {
  constexpr int64_t kPanTiltRange = 64;
  constexpr int64_t kZoomRange = 34;
  constexpr int64_t kFastestPanTilt = 63;
  constexpr int64_t kFastestZoom = 51;
  if (IsPanTilt(query)) {
    return static_cast<int32_t>(
        std::min(SpeedOf(query) * kPanTiltRange / kHostFastest, kFastestPanTilt));
  }
  if (IsZoomOrFocus(query)) {
    return static_cast<int32_t>(std::min(SpeedOf(query) * kZoomRange / kHostFastest, kFastestZoom));
  }
  return 0;
}

// Pan and tilt at host speed 5 give 16 + 32 = 48, and at 10 give 31 + 32 = 63, as the cap applies
// before the base is added. Zoom and focus speeds are not scaled, only limited to 8.
int32_t Spd3750Speed(const PtzQuery& query) {
  // Pan and tilt speeds count from 32 on this protocol.
  constexpr int64_t kPanTiltBase = 32;
  constexpr int64_t kPanTiltRange = 32;
  constexpr int64_t kFastestPanTilt = 31;
  constexpr int64_t kFastestZoom = 8;
  if (IsPanTilt(query)) {
    return static_cast<int32_t>(
        std::min(SpeedOf(query) * kPanTiltRange / kHostFastest, kFastestPanTilt) + kPanTiltBase);
  }
  if (IsZoomOrFocus(query)) {
    return static_cast<int32_t>(std::clamp<int64_t>(SpeedOf(query), 1, kFastestZoom));
  }
  return 0;
}

int32_t WqrtSpeed(const PtzQuery& query) {
  // The slow speeds are no multiple of the fast ones.
  constexpr int64_t kSlowSpeeds[] = {100, 500, 1500, 3000};
  constexpr int64_t kSpeedStep = 1000;
  // The field is signed: a faster speed would read as a move the other way.
  constexpr int64_t kFastestPanTilt = std::numeric_limits<int16_t>::max();
  constexpr int64_t kFastestZoom = 8;
  const int64_t speed = SpeedOf(query);
  if (IsPanTilt(query)) {
    // SpeedOf never gives less than 1, so the index starts at 0. Speed 4 gives 3000, 5 gives 5000,
    // and from 33 on the result stays at 32767.
    if (speed <= static_cast<int64_t>(std::size(kSlowSpeeds))) {
      return static_cast<int32_t>(kSlowSpeeds[speed - 1]);
    }
    return static_cast<int32_t>(std::min(speed * kSpeedStep, kFastestPanTilt));
  }
  // Focus is left out because this protocol has no focus command: Encode finds no row for one.
  if (IsPtzCommand(query, "Tele") || IsPtzCommand(query, "Wide")) {
    return static_cast<int32_t>(std::min(speed, kFastestZoom));
  }
  return 0;
}

// Writes the highest digit first, in capitals: the shifts are 12, 8, 4 and 0, so 9000 becomes
// "2328".
void WqrtHex4(uint16_t value, std::span<uint8_t, 4> out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (size_t index = 0; index < out.size(); ++index) {
    out[index] = static_cast<uint8_t>(kDigits[(value >> (12 - 4 * index)) & 0xF]);
  }
}

// Keeps the low 8 bits of the sum as two hexadecimal characters. WqrtHex4 writes four, of which
// the first two are "0" here and are dropped.
void WqrtChecksum(ByteView bytes, std::span<uint8_t, 2> out) {
  uint32_t sum = 0;
  for (const uint8_t byte : bytes) sum += byte;
  std::array<uint8_t, 4> text{};
  WqrtHex4(static_cast<uint16_t>(sum & 0xFF), text);
  out[0] = text[2];
  out[1] = text[3];
}

namespace pelco_d {
namespace {

constexpr uint8_t kSync = 0xFF;
constexpr uint8_t kAddress = 0x01;

// Just the four bytes that differ between commands; Append adds the sync byte, the address and the
// checksum.
struct Frame {
  uint8_t command1;
  uint8_t command2;
  Data data1;
  Data data2;
};

struct Row {
  PtzCommandName command;
  Frame first;
  // Zoom and focus moves follow the speed with the move itself.
  std::optional<Frame> second;
};

// The pan speed goes into the first data byte and the tilt speed into the second. A diagonal joins
// the bits of its two directions: Left 0x04 and Up 0x08 make LeftUp 0x0C.
constexpr Row kRows[] = {
    {"Left", {0x00, 0x04, Data::Speed, Data::Zero}, {}},
    {"Right", {0x00, 0x02, Data::Speed, Data::Zero}, {}},
    {"Up", {0x00, 0x08, Data::Zero, Data::Speed}, {}},
    {"Down", {0x00, 0x10, Data::Zero, Data::Speed}, {}},
    {"LeftUp", {0x00, 0x0C, Data::Speed, Data::Speed}, {}},
    {"LeftDown", {0x00, 0x14, Data::Speed, Data::Speed}, {}},
    {"RightUp", {0x00, 0x0A, Data::Speed, Data::Speed}, {}},
    {"RightDown", {0x00, 0x12, Data::Speed, Data::Speed}, {}},
    {"Tele", {0x00, 0x25, Data::Zero, Data::Speed}, Frame{0x00, 0x20, Data::Zero, Data::Zero}},
    {"Wide", {0x00, 0x25, Data::Zero, Data::Speed}, Frame{0x00, 0x40, Data::Zero, Data::Zero}},
    {"FocusIn", {0x00, 0x27, Data::Zero, Data::Speed}, Frame{0x01, 0x00, Data::Zero, Data::Zero}},
    {"FocusOut", {0x00, 0x27, Data::Zero, Data::Speed}, Frame{0x00, 0x80, Data::Zero, Data::Zero}},
    {"IrisOpen", {0x02, 0x00, Data::Zero, Data::Zero}, {}},
    {"IrisClose", {0x04, 0x00, Data::Zero, Data::Zero}, {}},
    {"PresetSet", {0x00, 0x03, Data::Zero, Data::Preset}, {}},
    {"PresetMove", {0x00, 0x07, Data::Zero, Data::Preset}, {}},
};

constexpr Frame kStop = {0x00, 0x00, Data::Zero, Data::Zero};

// The query and set commands of each axis, in PtzAxis order.
constexpr uint8_t kQueryCommands[] = {0x51, 0x53, 0x55};
// Both arrays are indexed by the axis without a check, so a new axis needs an entry in each.
constexpr uint8_t kSetCommands[] = {0x4B, 0x4D, 0x4F};

void Append(ByteVector& bytes, uint8_t command1, uint8_t command2, uint8_t data1, uint8_t data2) {
  // The sum wraps at 256 and leaves out the sync byte. Left at host speed 5 has speed 0x20 and
  // goes out as FF 01 00 04 20 00 25.
  const auto checksum = static_cast<uint8_t>(kAddress + command1 + command2 + data1 + data2);
  ByteWriter(bytes).U8(kSync).U8(kAddress).U8(command1).U8(command2).U8(data1).U8(data2).U8(
      checksum);
}

void Append(ByteVector& bytes, const Frame& frame, int32_t speed, uint8_t preset) {
  Append(bytes, frame.command1, frame.command2, DataByte(frame.data1, speed, preset),
         DataByte(frame.data2, speed, preset));
}

}  // namespace

std::optional<ByteVector> Encode(const PtzQuery& query) {
  ByteVector bytes;
  // Looked at before the table, since a stop query may still name its movement and would otherwise
  // send that movement again.
  if (IsPtzStop(query)) {
    Append(bytes, kStop, 0, 0);
    return bytes;
  }
  const Row* row = FindRow(kRows, query);
  if (!row) return std::nullopt;
  const int32_t speed = PelcoSpeed(query);
  const uint8_t preset = PresetOf(query);
  Append(bytes, row->first, speed, preset);
  // Both frames go out in one buffer, speed first. Tele at host speed 5 gives FF 01 00 25 00 11
  // 37, then FF 01 00 20 00 00 21.
  if (row->second) Append(bytes, *row->second, speed, preset);
  return bytes;
}

ByteVector QueryPosition(PtzAxis axis) {
  ByteVector bytes;
  Append(bytes, 0x00, kQueryCommands[static_cast<size_t>(axis)], 0x00, 0x00);
  return bytes;
}

ByteVector SetPosition(PtzAxis axis, int32_t position) {
  ByteVector bytes;
  // The low 16 bits go out, high byte first: 300 becomes 0x01, 0x2C.
  const auto value = static_cast<uint16_t>(position);
  Append(bytes, 0x00, kSetCommands[static_cast<size_t>(axis)], static_cast<uint8_t>(value >> 8),
         static_cast<uint8_t>(value));
  return bytes;
}

}  // namespace pelco_d

namespace spd3750 {
namespace {

constexpr uint8_t kStart = 0xA0;
constexpr uint8_t kAddress = 0x01;
constexpr uint8_t kEnd = 0xAF;

// The two fixed bytes are named by their index in the finished frame, counted from 0; the four
// data bytes follow them.
struct Row {
  PtzCommandName command;
  uint8_t byte3;
  uint8_t byte4;
  Data data[4];
};

// Each data byte has its own use: pan speed or preset in the first, tilt speed in the second, zoom
// or focus speed in the third. Speed and move share one frame, so no second one is needed as in
// Pelco-D.
constexpr Row kRows[] = {
    {"Left", 0x00, 0x04, {Data::Speed, Data::Zero, Data::Zero, Data::Zero}},
    {"Right", 0x00, 0x02, {Data::Speed, Data::Zero, Data::Zero, Data::Zero}},
    {"Up", 0x00, 0x08, {Data::Zero, Data::Speed, Data::Zero, Data::Zero}},
    {"Down", 0x00, 0x10, {Data::Zero, Data::Speed, Data::Zero, Data::Zero}},
    {"LeftUp", 0x00, 0x0C, {Data::Speed, Data::Speed, Data::Zero, Data::Zero}},
    {"LeftDown", 0x00, 0x14, {Data::Speed, Data::Speed, Data::Zero, Data::Zero}},
    {"RightUp", 0x00, 0x0A, {Data::Speed, Data::Speed, Data::Zero, Data::Zero}},
    {"RightDown", 0x00, 0x12, {Data::Speed, Data::Speed, Data::Zero, Data::Zero}},
    {"Tele", 0x00, 0x20, {Data::Zero, Data::Zero, Data::Speed, Data::Zero}},
    {"Wide", 0x00, 0x40, {Data::Zero, Data::Zero, Data::Speed, Data::Zero}},
    {"FocusIn", 0x02, 0x00, {Data::Zero, Data::Zero, Data::Speed, Data::Zero}},
    {"FocusOut", 0x01, 0x00, {Data::Zero, Data::Zero, Data::Speed, Data::Zero}},
    {"PresetSet", 0x00, 0x03, {Data::Preset, Data::Zero, Data::Zero, Data::Zero}},
    {"PresetMove", 0x00, 0x07, {Data::Preset, Data::Zero, Data::Zero, Data::Zero}},
};

// Has no name because Encode picks it by the stop flag, not through FindRow.
constexpr Row kStop = {"", 0x00, 0x00, {Data::Zero, Data::Zero, Data::Zero, Data::Zero}};

ByteVector Frame(const Row& row, int32_t speed, uint8_t preset) {
  ByteVector bytes;
  ByteWriter writer(bytes);
  writer.U8(kStart).U8(kAddress).U8(0x00).U8(row.byte3).U8(row.byte4);
  for (const Data data : row.data) writer.U8(DataByte(data, speed, preset));
  writer.U8(kEnd);
  uint32_t sum = 0;
  // Sums from the address to the last data byte, without the start and end bytes.
  for (size_t index = 1; index <= 8; ++index) sum += bytes[index];
  // The checksum comes after the end byte and is the complement of the sum. Left at host speed 5
  // sums to 0x35, so the frame is A0 01 00 00 04 30 00 00 00 AF CA.
  writer.U8(0xFF - (sum & 0xFF));
  return bytes;
}

}  // namespace

std::optional<ByteVector> Encode(const PtzQuery& query) {
  if (IsPtzStop(query)) return Frame(kStop, 0, 0);
  const Row* row = FindRow(kRows, query);
  if (!row) return std::nullopt;
  return Frame(*row, Spd3750Speed(query), PresetOf(query));
}

}  // namespace spd3750

namespace wqrt {
namespace {

constexpr uint8_t kStart = 0xA0;
constexpr uint8_t kEnd = 0xA5;
// The lengths count the whole frame, from the start byte to the end byte. Here that is start,
// length, 9 bytes of content, 2 of checksum and the end: 14. A change to a frame's layout must
// change its length too.
constexpr uint8_t kFrameLength = 0x0E;
constexpr uint8_t kSetLength = 0x13;
constexpr uint8_t kQueryLength = 0x06;
constexpr uint8_t kMove = '4';
constexpr uint8_t kSet = '5';
constexpr uint8_t kQuery = 0x40;
// The speed of a move to a position, 9,000.
constexpr std::string_view kSetSpeed = "2328";

using Content = std::array<uint8_t, 9>;

// The direction of each axis: -1, 1, or 0 for an axis that stays.
struct Row {
  PtzCommandName command;
  int8_t pan;
  int8_t tilt;
};

// Left and up are the negative directions, and AppendSpeed multiplies the speed by them.
constexpr Row kRows[] = {
    {"Left", -1, 0},    {"Right", 1, 0},     {"Up", 0, -1},      {"Down", 0, 1},
    {"LeftUp", -1, -1}, {"LeftDown", -1, 1}, {"RightUp", 1, -1}, {"RightDown", 1, 1},
};

// The zoom commands of a camera that answered the initialisation, and of one that did not. The
// speed and the position go into the bytes that the indexes name.
struct ZoomForm {
  Content tele;
  Content wide;
  Content stop;
  Content query;
  Content set;
  // Without a place for it the speed is dropped, and the zoom command goes out as the table has
  // it.
  std::optional<size_t> speedAt;
  // The place of the high byte; the low byte goes into the next one.
  size_t positionAt;
  bool setChecksum;  // the set's last byte sums its position
};

constexpr ZoomForm kAnswered = {
    {0x48, 0x09, 0x01, 0xC5, 0x5F, 0x02, 0x00, 0x00, 0x26},
    {0x48, 0x09, 0x01, 0xC5, 0x5F, 0x04, 0x00, 0x00, 0x28},
    {0x48, 0x09, 0x01, 0xC5, 0x5F, 0x0C, 0x00, 0x00, 0x30},
    {0x48, 0x09, 0x01, 0xC5, 0x36, 0x00, 0x00, 0x00, 0xFB},
    {0x48, 0x09, 0x01, 0xC5, 0x49, 0x00, 0x00, 0x00, 0x00},
    std::nullopt,
    5,
    true,
};

// The speed and the position's low byte both use index 6, but in different commands, so they never
// meet.
constexpr ZoomForm kUnanswered = {
    {0x48, 0x06, 0x01, 0xA0, 0x11, 0x00, 0x00, 0x00, 0xAF},
    {0x48, 0x06, 0x01, 0xA0, 0x11, 0x01, 0x00, 0x00, 0xAF},
    {0x48, 0x06, 0x01, 0xA0, 0x10, 0x00, 0x00, 0x00, 0xAF},
    {0x48, 0x06, 0x01, 0xA0, 0x82, 0x00, 0x00, 0x00, 0xAF},
    {0x48, 0x06, 0x01, 0xA0, 0x12, 0x00, 0x00, 0x00, 0xAF},
    6,
    5,
    false,
};

constexpr Content kInitialise = {0x48, 0x09, 0x01, 0xC5, 0x8D, 0x00, 0x00, 0x00, 0x52};
constexpr Content kZoomCommit = {0x48, 0x09, 0x01, 0xC5, 0x4D, 0x00, 0x00, 0x00, 0x12};
constexpr uint8_t kSetChecksumBase = 0x0E;

// ReadSerialReply chooses the zoom reply it accepts by the same flag, so a query and its reply
// must be handled with the same value.
const ZoomForm& FormOf(bool initAnswered) { return initAnswered ? kAnswered : kUnanswered; }

// Ends a frame: the checksum characters of everything so far, and the end byte.
void Close(ByteVector& bytes) {
  // Taken before anything is appended, so it covers the start byte, the length and the content but
  // not itself or the end byte.
  std::array<uint8_t, 2> checksum{};
  WqrtChecksum(bytes, checksum);
  ByteWriter(bytes).Bytes(checksum).U8(kEnd);
}

ByteVector Frame(const Content& content) {
  ByteVector bytes;
  ByteWriter(bytes).U8(kStart).U8(kFrameLength).Bytes(content);
  Close(bytes);
  return bytes;
}

void AppendNumber(ByteVector& bytes, int32_t value) {
  std::array<uint8_t, 4> text{};
  // A negative number goes out as 16-bit two's complement: -3000 is written "F448".
  WqrtHex4(static_cast<uint16_t>(value), text);
  ByteWriter(bytes).Bytes(text);
}

// A field of an axis that moves at the signed speed, or four zero bytes for one that stays.
void AppendSpeed(ByteVector& bytes, int8_t direction, int32_t speed) {
  if (direction == 0) {
    ByteWriter(bytes).Zeros(4);
  } else {
    AppendNumber(bytes, direction * speed);
  }
}

}  // namespace

ByteVector Initialise() { return Frame(kInitialise); }

std::optional<ByteVector> Encode(const PtzQuery& query, bool initAnswered) {
  const ZoomForm& form = FormOf(initAnswered);
  const bool tele = IsPtzCommand(query, "Tele");
  const bool zoom = tele || IsPtzCommand(query, "Wide");
  // A stop always yields a frame: the zoom stop for Tele and Wide, the pan and tilt stop for any
  // other command, even an unknown one.
  if (IsPtzStop(query)) return zoom ? Frame(form.stop) : PanTiltStop();
  if (zoom) {
    // A copy, since the speed is written into it and the table is constant.
    Content content = tele ? form.tele : form.wide;
    if (form.speedAt) content[*form.speedAt] = static_cast<uint8_t>(WqrtSpeed(query));
    return Frame(content);
  }
  const Row* row = FindRow(kRows, query);
  if (!row) return std::nullopt;
  const int32_t speed = WqrtSpeed(query);
  ByteVector bytes;
  // Left at host speed 4 gives A0 0E, the move byte, "F448" for pan, four zero bytes for tilt, the
  // checksum "C8" and A5, which makes the 14 bytes that the length byte states.
  ByteWriter(bytes).U8(kStart).U8(kFrameLength).U8(kMove);
  AppendSpeed(bytes, row->pan, speed);
  AppendSpeed(bytes, row->tilt, speed);
  Close(bytes);
  return bytes;
}

ByteVector PanTiltStop() {
  // The same layout as a move in which both axes stay: the move byte and eight zeros.
  Content content{};
  content[0] = kMove;
  return Frame(content);
}

ByteVector PanTiltQuery() {
  ByteVector bytes;
  // A0 + 06 + 40 sums to E6, so the whole frame is A0 06 40 "E6" A5, six bytes long.
  ByteWriter(bytes).U8(kStart).U8(kQueryLength).U8(kQuery);
  Close(bytes);
  return bytes;
}

ByteVector PanTiltSet(int32_t pan, int32_t tilt) {
  ByteVector bytes;
  ByteWriter(bytes).U8(kStart).U8(kSetLength).U8(kSet);
  // Positions go out as 16-bit text. One that was read as 65436 is written "FF9C" again, the same
  // as -100.
  AppendNumber(bytes, pan);
  AppendNumber(bytes, tilt);
  ByteWriter(bytes).Bytes(AsBytes(kSetSpeed)).U8(0x00);
  Close(bytes);
  return bytes;
}

ByteVector ZoomQuery(bool initAnswered) { return Frame(FormOf(initAnswered).query); }

ByteVector ZoomSet(bool initAnswered, int32_t zoom) {
  const ZoomForm& form = FormOf(initAnswered);
  Content content = form.set;
  const auto high = static_cast<uint8_t>(zoom >> 8);
  const auto low = static_cast<uint8_t>(zoom);
  content[form.positionAt] = high;
  content[form.positionAt + 1] = low;
  // This sum belongs to the content and is separate from the frame's checksum, which Frame adds
  // afterwards and which covers it. Zoom 300 gives 0x01 + 0x2C + 0x0E = 0x3B.
  if (form.setChecksum) content.back() = static_cast<uint8_t>(high + low + kSetChecksumBase);
  return Frame(content);
}

ByteVector ZoomCommit() { return Frame(kZoomCommit); }

}  // namespace wqrt

namespace {

// A Pelco-D reply: the sync byte, the address, a zero, the reply's code, and the position as a
// 16-bit number.
constexpr size_t kPelcoReplyZeroAt = 2;
constexpr size_t kPelcoReplyCodeAt = 3;
// Each reply code is the axis's query command plus 8: 0x51 is answered by 0x59, 0x53 by 0x5B and
// 0x55 by 0x5D.
constexpr uint8_t kPelcoPanReply = 0x59;
constexpr uint8_t kPelcoTiltReply = 0x5B;
constexpr uint8_t kPelcoZoomReply = 0x5D;

// The WQRT-417ZM replies, known by how they begin. Pan and tilt come as four hexadecimal digits
// each, a zoom as a 16-bit number.
constexpr uint8_t kWqrtInitialiseAnswer[] = {0xA0, 0x0F, 0x68, 0xC5, 0x8D};
constexpr uint8_t kWqrtPanTiltReply[] = {0xA0, 0x0F, 0x60};
constexpr size_t kWqrtPanAt = 4;
constexpr size_t kWqrtTiltAt = 8;
constexpr size_t kWqrtHexDigits = 4;
constexpr uint8_t kWqrtZoomReply[] = {0xA0, 0x0F, 0x68, 0xC5, 0x36};
constexpr size_t kWqrtZoomAt = 7;
constexpr uint8_t kWqrtShortZoomReply[] = {0xA0, 0x0C, 0x68, 0xA0, 0x82};
constexpr size_t kWqrtShortZoomAt = 5;

bool StartsWith(ByteView bytes, ByteView prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The 16-bit number at the place, when the bytes reach that far.
std::optional<int32_t> NumberAt(ByteView bytes, size_t at) {
  if (bytes.size() < at + 2) return std::nullopt;
  // High byte first: 0x01, 0x2C reads as 300. The result is never negative.
  return bytes[at] << 8 | bytes[at + 1];
}

// Four characters of hexadecimal text, read as far as they are digits.
int32_t HexNumber(ByteView text) {
  // Stops at the first character that is no digit and keeps what it has: "12G4" reads as 0x12, and
  // text without a leading digit as 0.
  int32_t value = 0;
  for (const uint8_t character : text) {
    int32_t digit = 0;
    if (character >= '0' && character <= '9') {
      digit = character - '0';
    } else if (character >= 'A' && character <= 'F') {
      digit = character - 'A' + 10;
    } else if (character >= 'a' && character <= 'f') {
      digit = character - 'a' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::optional<SerialReply> ReadPelcoPosition(ByteView bytes) {
  ByteReader reader(bytes);
  reader.Skip(kPelcoReplyCodeAt);
  const uint8_t code = reader.U8();
  const int32_t position = reader.U16BE();
  // One check covers all the reads above: a reply shorter than six bytes gives nothing.
  if (!reader.Ok()) return std::nullopt;
  SerialReply reply;
  switch (code) {
    case kPelcoPanReply: reply.pan = position; return reply;
    case kPelcoTiltReply: reply.tilt = position; return reply;
    case kPelcoZoomReply: reply.zoom = position; return reply;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<SerialReply> ReadSerialReply(ByteView bytes, const SerialReplyContext& context) {
  // A Pelco-D camera answers a position query whatever the last command was.
  if (bytes.size() > kPelcoReplyZeroAt && bytes[0] == pelco_d::kSync &&
      bytes[kPelcoReplyZeroAt] == 0x00) {
    // Final even when the code is unknown. No WQRT-417ZM reply is lost by that, since those begin
    // with 0xA0.
    return ReadPelcoPosition(bytes);
  }
  if (!context.wqrt) return std::nullopt;
  SerialReply reply;
  // Counts only until the camera has answered once. A longer awaited length is accepted here,
  // while the position replies below need an exact one.
  if (!context.initAnswered && context.expectedLength >= wqrt::kInitialiseReply &&
      StartsWith(bytes, kWqrtInitialiseAnswer)) {
    reply.initAnswer = true;
    return reply;
  }
  // Read whether or not the initialisation was answered. The zoom reply below can await the same
  // length, so the third byte tells them apart: 0x60 here, 0x68 there.
  if (context.expectedLength == wqrt::kPositionReply && StartsWith(bytes, kWqrtPanTiltReply) &&
      bytes.size() >= kWqrtTiltAt + kWqrtHexDigits) {
    reply.pan = HexNumber(bytes.subspan(kWqrtPanAt, kWqrtHexDigits));
    reply.tilt = HexNumber(bytes.subspan(kWqrtTiltAt, kWqrtHexDigits));
    return reply;
  }
  if (context.initAnswered && context.expectedLength == wqrt::kPositionReply &&
      StartsWith(bytes, kWqrtZoomReply)) {
    // A reply with the right beginning but too short for its number falls through to the end and
    // gives nothing.
    if (const auto zoom = NumberAt(bytes, kWqrtZoomAt)) {
      reply.zoom = zoom;
      return reply;
    }
  }
  // The short zoom form belongs to cameras that did not answer the initialisation, whose query
  // FormOf takes from kUnanswered.
  if (!context.initAnswered && context.expectedLength == wqrt::kShortZoomReply &&
      StartsWith(bytes, kWqrtShortZoomReply)) {
    if (const auto zoom = NumberAt(bytes, kWqrtShortZoomAt)) {
      reply.zoom = zoom;
      return reply;
    }
  }
  return std::nullopt;
}

}  // namespace corvana
