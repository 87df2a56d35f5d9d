#include "devices/ptz/serial_ptz.h"

namespace corvana {
namespace {

// How often a command looks for the camera's answer before it gives up.
constexpr int kPelcoPositionPolls = 40;
constexpr int kWqrtInitialisePolls = 10;
constexpr int kWqrtPositionPolls = 30;
constexpr int kWqrtAcknowledgePolls = 20;

// Pauses between the messages of a sequence, which the cameras need to take each one.
constexpr Milliseconds kPelcoQueryPause = 500ms;
constexpr Milliseconds kPelcoPanPause = 2000ms;
constexpr Milliseconds kPelcoTiltPause = 500ms;
constexpr Milliseconds kWqrtZoomLead = 200ms;
constexpr Milliseconds kWqrtZoomCommitPause = 800ms;
constexpr Milliseconds kWqrtZoomRepeatPause = 300ms;
constexpr Milliseconds kWqrtShortZoomLead = 800ms;

}  // namespace

DeviceResult CSerialPtz::Run(PtzProtocol protocol, int32_t channel, const PtzQuery& query,
                             PtzPosition* out) {
  const Guard ptz(link_.PtzLock());
  SetLastProtocol(protocol);
  // The home return counts from a stop or a preset move; any other command is a move.
  const std::time_t now = Clock::WallSeconds();
  link_.SetRestTime(IsPtzStop(query) || IsPtzCommand(query, "PresetMove") ? now : 0);
  switch (protocol) {
    case PtzProtocol::PelcoD: return PtzPelcoD(channel, query, out);
    case PtzProtocol::Spd3750: return PtzSpd3750(channel, query);
    case PtzProtocol::Wqrt417zm: return RunWqrt(channel, query, out);
    case PtzProtocol::Internal: break;
  }
  return DeviceResult::Failed;
}

bool CSerialPtz::OnSerialReply(ByteView bytes, int32_t expectedLength) {
  const bool wqrt = lastProtocol_ == PtzProtocol::Wqrt417zm;
  const auto reply = ReadSerialReply(bytes, {wqrt, initAnswered_, expectedLength});
  if (!reply) {
    // A WQRT-417ZM camera acknowledges a command with bytes of its own.
    if (wqrt) acknowledged_ = true;
    return false;
  }
  if (reply->pan) pan_ = *reply->pan;
  if (reply->tilt) tilt_ = *reply->tilt;
  if (reply->zoom) zoom_ = *reply->zoom;
  if (reply->initAnswer) initAnswered_ = true;
  return true;
}

void CSerialPtz::Reset() {
  ForgetPosition();
  initSent_ = false;
  initAnswered_ = false;
  acknowledged_ = false;
}

DeviceResult CSerialPtz::PtzPelcoD(int32_t channel, const PtzQuery& query, PtzPosition* out) {
  const SerialLine line = SerialLineOf(query);
  if (IsSoftwarePreset(query)) {
    return IsPtzCommand(query, "PresetSet") ? PelcoPresetSet(channel, line, out)
                                            : PelcoPresetMove(channel, line, query);
  }
  const auto bytes = pelco_d::Encode(query);
  if (!bytes) return DeviceResult::Failed;
  return DoneIf(Send(channel, line, *bytes));
}

DeviceResult CSerialPtz::PtzSpd3750(int32_t channel, const PtzQuery& query) {
  const auto bytes = spd3750::Encode(query);
  if (!bytes) return DeviceResult::Failed;
  return DoneIf(Send(channel, SerialLineOf(query), *bytes));
}

DeviceResult CSerialPtz::RunWqrt(int32_t channel, const PtzQuery& query, PtzPosition* out) {
  if (!initSent_) InitialiseWqrt(channel, SerialLineOf(query));
  acknowledged_ = false;
  if (PtzWqrt(channel, query, out) != DeviceResult::Done) return DeviceResult::Failed;
  // The camera takes its time over a command; the next one waits for its acknowledgement, which
  // some cameras never send.
  if (!IsPtzCommand(query, "PresetSet"))
    PollUntil([this] { return acknowledged_.load(); }, kWqrtAcknowledgePolls);
  return DeviceResult::Done;
}

void CSerialPtz::InitialiseWqrt(int32_t channel, SerialLine line) {
  initAnswered_ = false;
  link_.ExpectReply(wqrt::kInitialiseReply);
  Send(channel, line, wqrt::Initialise());
  // A camera that does not answer takes the older form of the zoom commands.
  PollUntil([this] { return initAnswered_.load(); }, kWqrtInitialisePolls);
  initSent_ = true;
}

DeviceResult CSerialPtz::PtzWqrt(int32_t channel, const PtzQuery& query, PtzPosition* out) {
  const SerialLine line = SerialLineOf(query);
  if (IsSoftwarePreset(query)) {
    return IsPtzCommand(query, "PresetSet") ? WqrtPresetSet(channel, line, out)
                                            : WqrtPresetMove(channel, line, query);
  }
  const auto bytes = wqrt::Encode(query, initAnswered_);
  if (!bytes) return DeviceResult::Failed;
  return DoneIf(Send(channel, line, *bytes));
}

DeviceResult CSerialPtz::PelcoPresetSet(int32_t channel, SerialLine line, PtzPosition* out) {
  ForgetPosition();
  Send(channel, line, pelco_d::QueryPosition(PtzAxis::Pan));
  Clock::Sleep(kPelcoQueryPause);
  Send(channel, line, pelco_d::QueryPosition(PtzAxis::Tilt));
  Clock::Sleep(kPelcoQueryPause);
  Send(channel, line, pelco_d::QueryPosition(PtzAxis::Zoom));
  if (!PollUntil([this] { return Position().Complete(); }, kPelcoPositionPolls)) {
    return DeviceResult::Failed;
  }
  if (out) *out = Position();
  return DeviceResult::Done;
}

DeviceResult CSerialPtz::PelcoPresetMove(int32_t channel, SerialLine line, const PtzQuery& query) {
  const auto preset = ReadSoftwarePreset(query);
  if (!preset) return DeviceResult::Failed;
  // A move that could not be sent is no move: the rest is not sent either.
  if (preset->pan >= 0) {
    if (!Send(channel, line, pelco_d::SetPosition(PtzAxis::Pan, preset->pan))) {
      return DeviceResult::Failed;
    }
    Clock::Sleep(kPelcoPanPause);
  }
  if (preset->tilt >= 0) {
    if (!Send(channel, line, pelco_d::SetPosition(PtzAxis::Tilt, preset->tilt))) {
      return DeviceResult::Failed;
    }
    Clock::Sleep(kPelcoTiltPause);
  }
  if (preset->zoom >= 0) {
    return DoneIf(Send(channel, line, pelco_d::SetPosition(PtzAxis::Zoom, preset->zoom)));
  }
  return DeviceResult::Done;
}

DeviceResult CSerialPtz::WqrtPresetSet(int32_t channel, SerialLine line, PtzPosition* out) {
  ForgetPosition();
  link_.ExpectReply(wqrt::kPositionReply);
  Send(channel, line, wqrt::PanTiltQuery());
  if (!PollUntil([this] { return pan_ >= 0 && tilt_ >= 0; }, kWqrtPositionPolls)) {
    return DeviceResult::Failed;
  }
  const bool answered = initAnswered_;
  link_.ExpectReply(answered ? wqrt::kPositionReply : wqrt::kShortZoomReply);
  Send(channel, line, wqrt::ZoomQuery(answered));
  if (!PollUntil([this] { return zoom_ >= 0; }, kWqrtPositionPolls)) return DeviceResult::Failed;
  if (out) *out = Position();
  return DeviceResult::Done;
}

DeviceResult CSerialPtz::WqrtPresetMove(int32_t channel, SerialLine line, const PtzQuery& query) {
  const auto preset = ReadSoftwarePreset(query);
  if (!preset) return DeviceResult::Failed;
  if (preset->pan >= 0 && preset->tilt >= 0) {
    if (!Send(channel, line, wqrt::PanTiltStop()) ||
        !Send(channel, line, wqrt::PanTiltSet(preset->pan, preset->tilt))) {
      return DeviceResult::Failed;
    }
  }
  if (preset->zoom < 0) return DeviceResult::Done;
  const auto sendAfter = [&](Milliseconds pause, ByteView bytes) {
    Clock::Sleep(pause);
    return Send(channel, line, bytes);
  };
  if (!initAnswered_) {
    return DoneIf(sendAfter(kWqrtShortZoomLead, wqrt::ZoomSet(false, preset->zoom)));
  }
  // The camera takes a zoom position only once it is committed, and not always the first time.
  const ByteVector set = wqrt::ZoomSet(true, preset->zoom);
  const ByteVector commit = wqrt::ZoomCommit();
  return DoneIf(sendAfter(kWqrtZoomLead, set) && sendAfter(kWqrtZoomCommitPause, commit) &&
                sendAfter(kWqrtZoomRepeatPause, set) && sendAfter(kWqrtZoomRepeatPause, commit));
}

bool CSerialPtz::PollUntil(const std::function<bool()>& condition, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (condition()) return true;
    Clock::Sleep(kPollInterval);
  }
  return condition();
}

void CSerialPtz::ForgetPosition() {
  pan_ = -1;
  tilt_ = -1;
  zoom_ = -1;
}

PtzPosition CSerialPtz::Position() const { return {pan_, tilt_, zoom_}; }

}  // namespace corvana
