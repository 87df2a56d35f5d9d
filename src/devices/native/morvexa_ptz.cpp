// The PTZ side of the native device: the dispatcher, the server's own codes, the serial
// protocols with the camera's replies, the "PCTL" message that carries every PTZ byte, tours and
// the home return.

#include <memory>
#include <mutex>
#include <utility>

#include "devices/native/internal_ptz.h"
#include "devices/native/morvexa_dev.h"

namespace corvana {
namespace {

constexpr uint32_t kPtzControlTag = kelvaro::FourCC("PCTL");

}  // namespace

DeviceResult CMorvexaDev::QueuePtz(const CommandRecord& command) {
  return QueueWithTextCopy(command);
}

DeviceResult CMorvexaDev::HandlePtz(uint32_t channel, std::string_view query, int32_t* positions) {
  const PtzQuery tokens = ReadPtzQuery(query);
  if (IsPtzCommand(tokens, "PresetTourStart")) return StartTourCommand(channel, tokens);
  if (IsPtzCommand(tokens, "PresetTourStop")) return StopTourCommand();
  // Whatever the host asks for itself ends a running tour.
  if (!IsFromPtzTour(tokens)) StopTour();

  const auto protocol = FindPtzProtocol(tokens.Value("Protocol"));
  if (!protocol) return DeviceResult::Failed;
  if (*protocol == PtzProtocol::Internal) {
    serial_.SetLastProtocol(PtzProtocol::Internal);
    return PtzInternal(channel, tokens);
  }
  return PtzSerial(*protocol, channel, tokens, positions);
}

DeviceResult CMorvexaDev::PtzInternal(uint32_t channel, const PtzQuery& tokens) {
  // A stop and a preset move start the rest that the home return counts from; any other
  // command ends it.
  const std::time_t now = Clock::WallSeconds();
  if (IsPtzStop(tokens)) {
    home_.OnRest(now);
  } else {
    home_.OnMove();
  }
  const auto frame = native::EncodeInternalPtz(tokens);
  if (!frame) return DeviceResult::Failed;
  if (!IsPtzStop(tokens) && IsPtzCommand(tokens, "PresetMove")) home_.OnRest(now);
  return SendPtzFrame(channel, frame->payload.data(), static_cast<uint32_t>(frame->payload.size()),
                      static_cast<uint16_t>(frame->code));
}

DeviceResult CMorvexaDev::PtzSerial(PtzProtocol protocol, uint32_t channel, const PtzQuery& tokens,
                                    int32_t* positions) {
  // Only a software "PresetSet" reports a position.
  PtzPosition position;
  const DeviceResult result =
      serial_.Run(protocol, static_cast<int32_t>(channel), tokens, positions ? &position : nullptr);
  if (positions && result == DeviceResult::Done && position.Complete()) {
    positions[0] = position.pan;
    positions[1] = position.tilt;
    positions[2] = position.zoom;
  }
  return result;
}

bool CMorvexaDev::TakeSerialReply(ByteView reply, int32_t expected) {
  return serial_.OnSerialReply(reply, expected);
}

bool CMorvexaDev::SendSerial(int32_t channel, SerialLine line, ByteView bytes) {
  return SendPtzFrame(static_cast<uint32_t>(channel), bytes.data(),
                      static_cast<uint32_t>(bytes.size()),
                      static_cast<uint16_t>(line)) == DeviceResult::Done;
}

void CMorvexaDev::ExpectReply(int32_t length) { cmd_.Collector().Expect(length); }

void CMorvexaDev::SetRestTime(std::time_t restSince) {
  if (restSince != 0) {
    home_.OnRest(restSince);
  } else {
    home_.OnMove();
  }
}

DeviceResult CMorvexaDev::StartTourCommand(uint32_t channel, const PtzQuery& tokens) {
  // A start without items leaves a running tour alone.
  if (!CStrList(tokens.Value("TourList"), "|").empty()) {
    tours_.Start(std::make_unique<CPresetTourThread>(), static_cast<int32_t>(channel), tokens,
                 *this);
  }
  return DeviceResult::Done;
}

DeviceResult CMorvexaDev::StopTourCommand() { return DoneIf(StopTour() != 0); }

int CMorvexaDev::StopTour() {
  // A tour still inside a long command is kept until it ends, and waited for at the device's end.
  return tours_.Stop() == CTourKeeper::Stopped::StillEnding ? 0 : 1;
}

void CMorvexaDev::RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) {
  if (!LockForTour(ptzLock_, tour)) return;
  const Guard ptz(ptzLock_, std::adopt_lock);
  HandlePtz(static_cast<uint32_t>(channel), query, nullptr);
}

DeviceResult CMorvexaDev::SendPtzFrame(uint32_t channel, const uint8_t* bytes, uint32_t count,
                                       uint16_t code) {
  if (!bytes || count == 0 || count > native::kLargestPctlPayload) return DeviceResult::Failed;
  const auto session = CurrentSession();
  if (!live_.IsRunning() || !session) return DeviceResult::Failed;
  const native::PctlFrame frame{static_cast<native::PctlCode>(code),
                                ByteVector(bytes, bytes + count)};
  const ByteVector message = frame.Bytes(channel);
  return DoneIf(session->Get().SendControl(kPtzControlTag, message.data(),
                                           static_cast<uint32_t>(message.size())) == 0);
}

DeviceResult CMorvexaDev::SetHomePreset(bool on, const char* query) {
  return home_.Configure(on, query, CHomeReturn::Port::Kept, Clock::WallSeconds());
}

void CMorvexaDev::SetHomeDwell(bool off) { home_.Switch(off, Clock::WallSeconds()); }

void CMorvexaDev::CheckHomeReturn() {
  // The return waits for the device's first live connect, on whose channel it moves.
  const NativeRoute route = Route();
  if (route.id < 0) return;
  const Guard ptz(ptzLock_);
  if (tours_.HasTour() || !home_.IsDue(Clock::WallSeconds())) return;
  const std::string command = home_.Command();
  HandlePtz(static_cast<uint32_t>(route.channel), command, nullptr);
  home_.Returned();
}

// The next session starts without positions, and initialises a WQRT-417ZM camera again.
void CMorvexaDev::ResetPtz() {
  StopTour();
  serial_.Reset();
}

std::string CMorvexaDev::ProtocolName() const {
  return std::string(PtzProtocolName(serial_.LastProtocol()));
}

}  // namespace corvana
