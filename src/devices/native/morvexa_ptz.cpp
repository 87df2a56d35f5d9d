// The PTZ side of the native device: the dispatcher, the server's own codes, the "PCTL" message
// that carries every PTZ byte, tours and the home return.

#include <algorithm>

#include "devices/native/internal_ptz.h"
#include "devices/native/morvexa_dev.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr uint32_t kPtzControlTag = kelvaro::FourCC("PCTL");

// The serial protocols whose frames the server relays to the camera's line.
constexpr std::string_view kSerialProtocols[] = {"Pelco-D", "SPD-3750", "WQRT-417ZM"};
constexpr std::string_view kInternal = "Internal";

}  // namespace

DeviceResult CMorvexaDev::QueuePtz(const CommandRecord& command) {
  // The query is the caller's only for this call, so the queued command keeps a copy.
  MediaBuffer query(AsBytes(TextParam(command.p2)));
  const uint64_t text = ToParam(query.Data());
  return QueueCommand(command.code, command.p1, text, command.p3, command.p4, std::move(query))
             ? DeviceResult::Done
             : DeviceResult::Unreachable;
}

DeviceResult CMorvexaDev::HandlePtz(uint32_t channel, std::string_view query, int32_t* positions) {
  const CTokenList tokens = CTokenList::FromOptions(query);
  if (native::IsPtzCommand(tokens, "PresetTourStart")) return StartTourCommand(channel, tokens);
  if (native::IsPtzCommand(tokens, "PresetTourStop")) return StopTourCommand();
  // Whatever the host asks for itself ends a running tour.
  if (!EqualsIgnoreCase(tokens.Value("FromTourThread"), "1")) StopTour();

  const std::string_view protocol = tokens.Value("Protocol");
  if (protocol.empty() || EqualsIgnoreCase(protocol, kInternal)) {
    protocol_ = kInternal;
    return PtzInternal(channel, tokens);
  }
  const auto serial = std::ranges::find_if(
      kSerialProtocols, [&](std::string_view name) { return EqualsIgnoreCase(protocol, name); });
  if (serial == std::end(kSerialProtocols)) return DeviceResult::Failed;
  protocol_ = *serial;
  return PtzSerial(*serial, channel, tokens, positions);
}

DeviceResult CMorvexaDev::PtzInternal(uint32_t channel, const CTokenList& tokens) {
  // A stop and a preset move start the rest that the home return counts from; any other
  // command ends it.
  const std::time_t now = Clock::WallSeconds();
  if (native::IsPtzStop(tokens)) {
    home_.OnRest(now);
  } else {
    home_.OnMove();
  }
  const auto frame = native::EncodeInternalPtz(tokens);
  if (!frame) return DeviceResult::Failed;
  if (!native::IsPtzStop(tokens) && native::IsPtzCommand(tokens, "PresetMove")) home_.OnRest(now);
  return SendPtzFrame(channel, frame->payload.data(), static_cast<uint32_t>(frame->payload.size()),
                      static_cast<uint16_t>(frame->code));
}

// Where a serial protocol's encoder turns the query into frames for SendPtzFrame, with the code
// that "Port" chooses. This build has no serial encoders, so the command is refused.
DeviceResult CMorvexaDev::PtzSerial(std::string_view, uint32_t, const CTokenList&, int32_t*) {
  return DeviceResult::Failed;
}

// Where a serial protocol takes the camera's answer to its query. Without serial encoders no
// query is asked, so every reply goes to the host as serial data.
bool CMorvexaDev::TakeSerialReply(ByteView, int32_t) { return false; }

// Where a preset tour starts on the tokens' "TourList", and stops. This build has no tour
// thread, so both commands are refused.
DeviceResult CMorvexaDev::StartTourCommand(uint32_t, const CTokenList&) {
  return DeviceResult::Failed;
}

DeviceResult CMorvexaDev::StopTourCommand() { return DeviceResult::Failed; }

int CMorvexaDev::StopTour() { return tours_.Stop(kTourStopLimit); }

void CMorvexaDev::EndTours() {
  std::vector<std::unique_ptr<CThread>> tours;
  {
    const Guard ptz(ptzLock_);
    tours_.Stop(kTourStopLimit);
    tours = tours_.TakeAll();
  }
  // Without the PTZ lock, which the tours' last commands may need.
  for (const auto& tour : tours) tour->StopAndJoin();
}

DeviceResult CMorvexaDev::SendPtzFrame(uint32_t channel, const uint8_t* bytes, uint32_t count,
                                       uint16_t code) {
  if (!bytes || count == 0 || count > native::kLargestPctlPayload) return DeviceResult::Failed;
  const auto session = CurrentSession();
  if (!live_.IsRunning() || !session) return DeviceResult::Failed;
  const ByteVector message = native::BuildPctlMessage(channel, static_cast<native::PctlCode>(code),
                                                      ByteView(bytes, count));
  return DoneIf(session->Get().SendControl(kPtzControlTag, message.data(),
                                           static_cast<uint32_t>(message.size())) == 0);
}

DeviceResult CMorvexaDev::SetHomePreset(bool on, const char* query) {
  if (!on) {
    home_.Forget();
    return DeviceResult::Done;
  }
  if (!query) return DeviceResult::Failed;
  const CTokenList tokens = CTokenList::FromOptions(query);
  const int32_t dwell = std::max(tokens.Number("HomeDwell"), CHomeReturn::kShortestDwell);
  home_.Set(FormatString("Protocol=%s&Command=PresetMove&UseSoftwarePreset=%d&PresetNo=%s&Stop=0&"
                         "Speed=5&Port=%s&HomeDwell=%d",
                         std::string(tokens.Value("Protocol")).c_str(),
                         tokens.Number("UseSoftwarePreset"),
                         std::string(tokens.Value("PresetNo")).c_str(),
                         std::string(tokens.Value("Port")).c_str(), dwell),
            dwell, Clock::WallSeconds());
  return DeviceResult::Done;
}

void CMorvexaDev::SetHomeDwell(bool off) {
  if (off) {
    home_.Suspend();
  } else {
    home_.Resume(Clock::WallSeconds());
  }
}

void CMorvexaDev::CheckHomeReturn() {
  // The return waits for the device's first live connect, on whose channel it moves.
  const NativeRoute route = Route();
  if (route.id < 0) return;
  const Guard ptz(ptzLock_);
  if (tours_.IsOccupied() || !home_.IsDue(Clock::WallSeconds())) return;
  const std::string command = home_.Command();
  HandlePtz(static_cast<uint32_t>(route.channel), command, nullptr);
  home_.Returned();
}

void CMorvexaDev::ResetPtz() { StopTour(); }

std::string CMorvexaDev::ProtocolName() const {
  const Guard ptz(ptzLock_);
  return protocol_;
}

}  // namespace corvana
