#include "devices/native/morvexa_dev.h"

#include <algorithm>
#include <iterator>

#include "devices/native/internal_ptz.h"
#include "foundation/text/strings.h"
#include "kelvaro/kelvaro.h"

namespace corvana {

// Answered on the caller's thread; every other command is queued for the device's thread.
const CMorvexaDev::ImmediateEntry CMorvexaDev::kImmediate[] = {
    {DEVCMD_PTZ,
     [](CMorvexaDev& d, const CommandRecord& c) {
       if (c.p4 != 0) return d.QueuePtz(c);
       const Guard ptz(d.ptzLock_);
       return d.HandlePtz(static_cast<uint32_t>(c.p1), TextParam(c.p2), FromParam<int32_t>(c.p3));
     }},
    {DEVCMD_SET_HOME_PRESET,
     [](CMorvexaDev& d, const CommandRecord& c) {
       const Guard ptz(d.ptzLock_);
       return d.SetHomePreset(c.p2 != 0, FromParam<const char>(c.p3));
     }},
    {DEVCMD_HOME_DWELL,
     [](CMorvexaDev& d, const CommandRecord& c) {
       const Guard ptz(d.ptzLock_);
       d.SetHomeDwell(c.p2 != 0);
       return DeviceResult::Done;
     }},
    // Raw serial bytes need no PTZ lock: they are one message, and change no PTZ state.
    {DEVCMD_PTZ_RAW,
     [](CMorvexaDev& d, const CommandRecord& c) {
       const auto code = c.p4 != 0 ? native::PctlCode::SerialOther : native::PctlCode::SerialRs485;
       return d.SendPtzFrame(static_cast<uint32_t>(c.p1), FromParam<const uint8_t>(c.p2),
                             static_cast<uint32_t>(c.p3), static_cast<uint16_t>(code));
     }},
    {DEVCMD_TALK, [](CMorvexaDev& d, const CommandRecord& c) { return d.Talk(c.p2 != 0); }},
    {DEVCMD_TALK_OPEN,
     [](CMorvexaDev& d, const CommandRecord& c) {
       return d.TalkOpen(FromParam<uint32_t>(c.p2), FromParam<native::TalkFormat>(c.p3));
     }},
    {DEVCMD_TALK_DATA,
     [](CMorvexaDev& d, const CommandRecord& c) {
       return d.TalkData(FromParam<const uint8_t>(c.p3), static_cast<uint32_t>(c.p2));
     }},
    {DEVCMD_TALK_CLOSE, [](CMorvexaDev& d, const CommandRecord&) { return d.TalkClose(); }},
    {DEVCMD_AUDIO_DATA,
     [](CMorvexaDev& d, const CommandRecord& c) {
       return d.SendAudioPieces(static_cast<uint32_t>(c.p2), FromParam<const uint8_t>(c.p3));
     }},
    {DEVCMD_AUDIO_ON, [](CMorvexaDev& d, const CommandRecord&) { return d.AudioOn(); }},
    {DEVCMD_AUDIO_OFF, [](CMorvexaDev& d, const CommandRecord&) { return d.AudioOff(); }},
};

// Executed on the device's thread; other codes are answered with Failed.
const CMorvexaDev::QueuedEntry CMorvexaDev::kQueued[] = {
    {DEVCMD_CONNECT_VIDEO,
     [](CMorvexaDev& d, const QueuedCommand& c) { return d.ConnectLive(c.p1, c.p2, c.p3); }},
    {DEVCMD_DISCONNECT_VIDEO,
     [](CMorvexaDev& d, const QueuedCommand&) { return d.DisconnectLive(false); }},
    {DEVCMD_DIGITAL_OUTPUT,
     [](CMorvexaDev& d, const QueuedCommand& c) {
       return d.SetDigitalOutput(static_cast<uint32_t>(c.p2));
     }},
    {DEVCMD_PTZ,
     [](CMorvexaDev& d, const QueuedCommand& c) {
       const Guard ptz(d.ptzLock_);
       return d.HandlePtz(static_cast<uint32_t>(c.p1), TextParam(c.p2), FromParam<int32_t>(c.p3));
     }},
    {DEVCMD_PLAYBACK_CONNECT,
     [](CMorvexaDev& d, const QueuedCommand& c) { return d.ConnectPlayback(c.p1, c.p2, c.p3); }},
    {DEVCMD_PLAYBACK_DISCONNECT,
     [](CMorvexaDev& d, const QueuedCommand&) { return d.DisconnectPlayback(); }},
};

namespace {

using kelvaro::FourCC;

constexpr uint32_t kDigitalOutputTag = FourCC("DOUT");
constexpr uint32_t kSessionTypeTag = FourCC("STYP");

enum SessionTypeBit : uint32_t { kLiveBit = 1, kSessionBit = 2, kAudioBit = 4 };

ByteVector LittleEndian(uint32_t value) {
  ByteVector bytes;
  ByteWriter(bytes).U32LE(value);
  return bytes;
}

}  // namespace

CMorvexaDev::CMorvexaDev(DeviceOwner owner, const DeviceSettings& settings,
                         const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {
  Reset();
}

CMorvexaDev::~CMorvexaDev() {
  StopAndJoin();
  // A device deleted without its stop command still ends its session.
  DisconnectLive(true);
  // Without the PTZ lock, which a tour's last command may still need.
  tours_.JoinAll();
}

DeviceResult CMorvexaDev::ExecCommand(const CommandRecord& command) {
  const auto entry = std::ranges::find(kImmediate, command.code, &ImmediateEntry::code);
  if (entry != std::end(kImmediate)) return entry->run(*this, command);
  return CBaseDev::ExecCommand(command);
}

bool CMorvexaDev::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kIdleWait);
  if (!command) {
    CheckHomeReturn();
    return true;
  }
  if (command->code == DEVCMD_STOP) {
    Talk(false);
    DisconnectLive(true);
    return false;
  }
  const auto entry = std::ranges::find(kQueued, command->code, &QueuedEntry::code);
  const DeviceResult result =
      entry != std::end(kQueued) ? entry->run(*this, *command) : DeviceResult::Failed;
  ReportResult(*command, result);
  return true;
}

int32_t CMorvexaDev::LiveUsers() const {
  const Guard users(usersLock_);
  return users_.live;
}

int32_t CMorvexaDev::SessionUsers() const {
  const Guard users(usersLock_);
  return users_.session;
}

int32_t CMorvexaDev::AudioUsers() const {
  const Guard users(usersLock_);
  return users_.audio;
}

NativeRoute CMorvexaDev::Route() const {
  const Guard users(usersLock_);
  return route_;
}

// A stream path of a native device holds the server's port as decimal text.
std::optional<uint32_t> CMorvexaDev::PortOf(int32_t stream) const {
  const auto& paths = Settings().streamPaths;
  if (stream < 0 || static_cast<size_t>(stream) >= paths.size()) return std::nullopt;
  return static_cast<uint32_t>(ParseInt(paths[static_cast<size_t>(stream)].View()));
}

std::shared_ptr<CNativeSession> CMorvexaDev::CurrentSession() const {
  const std::lock_guard guard(sessionMutex_);
  return session_;
}

// Runs on the device's thread, as the disconnect does, so that sessions open and close in turn.
// Neither holds the users lock while it waits for a thread that takes it.
DeviceResult CMorvexaDev::ConnectLive(uint64_t p1, uint64_t p2, uint64_t p3) {
  NativeRoute route;
  {
    const Guard users(usersLock_);
    if (users_.live >= 1) {
      ++users_.live;
      return DeviceResult::Done;
    }
    // A playback session holds the threads; it stays as it is.
    if (live_.IsRunning()) return DeviceResult::Failed;
    const RoutingIds ids = RoutingIds::Unpack(p1);
    route_ = {ids.route, ids.id, static_cast<int32_t>(p2), static_cast<int32_t>(p3)};
    route = route_;
  }
  const auto port = PortOf(route.stream);
  if (!port || !live_.Start(*this, cmd_)) {
    Reset();
    return DeviceResult::Failed;
  }
  std::shared_ptr<CNativeSession> session = CNativeSession::Open(
      {Settings().host.Str(), *port, static_cast<uint8_t>(route.channel + 1), address_.Str(),
       Settings().user.Str(), Settings().password.Str(), kelvaro::SessionMode::Live});
  const bool opened = session != nullptr;
  {
    const Guard users(usersLock_);
    const std::lock_guard guard(sessionMutex_);
    // An audio session that was open gives way; talk and audio go on the live session.
    session_ = std::move(session);
    users_.audioSession = false;
  }
  if (opened && cmd_.Start(*this)) {
    const Guard users(usersLock_);
    ++users_.live;
    ++users_.session;
    return DeviceResult::Done;
  }
  StopSessionThreads();
  Reset();
  return DeviceResult::Failed;
}

DeviceResult CMorvexaDev::DisconnectLive(bool forced) {
  bool tellServer = false;
  {
    const Guard users(usersLock_);
    --users_.live;
    --users_.session;
    if (users_.live < 0 || (users_.live > 0 && forced)) users_.live = 0;
    if (users_.live > 0) return DeviceResult::Done;
    users_.session = 0;
    // The server keeps the session's audio going while it has audio users.
    tellServer = users_.audio < 1;
  }
  {
    const Guard ptz(ptzLock_);
    StopTour();
  }
  {
    // Talk ends with the live session, and the server hears of it with the rest.
    const Guard users(usersLock_);
    EndAudio();
    if (tellServer) SendSessionType(SessionTypeMask(users_));
  }
  StopSessionThreads();
  Reset();
  return DeviceResult::Done;
}

bool CMorvexaDev::SendSessionType(uint32_t mask) {
  const auto session = CurrentSession();
  if (!session) return false;
  const ByteVector bytes = LittleEndian(mask);
  return session->Get().SendControl(kSessionTypeTag, bytes.data(),
                                    static_cast<uint32_t>(bytes.size())) == 0;
}

uint32_t CMorvexaDev::SessionTypeMask(const Users& users) const {
  uint32_t mask = 0;
  if (users.live > 0) mask |= kLiveBit;
  if (users.session > 0) mask |= kSessionBit;
  if (users.audioActive) mask |= kAudioBit;
  return mask;
}

void CMorvexaDev::StopSessionThreads() {
  cmd_.RequestStop();
  live_.RequestStop();
  // A thread that does not end in time is waited for before its session closes.
  if (!cmd_.WaitForStop(kThreadStopLimit)) cmd_.StopAndJoin();
  if (!live_.WaitForStop(kThreadStopLimit)) live_.StopAndJoin();
}

DeviceResult CMorvexaDev::SetDigitalOutput(uint32_t value) {
  const auto session = CurrentSession();
  if (!live_.IsRunning() || !session) return DeviceResult::Failed;
  const ByteVector bytes = LittleEndian(value);
  return DoneIf(session->Get().SendControl(kDigitalOutputTag, bytes.data(),
                                           static_cast<uint32_t>(bytes.size())) == 0);
}

void CMorvexaDev::Reset() {
  std::shared_ptr<CNativeSession> closing;
  {
    const Guard users(usersLock_);
    StopMicrophone();
    audioBatch_.Clear();
    route_ = {};
    users_ = {};
    const std::lock_guard guard(sessionMutex_);
    closing = std::move(session_);
  }
  // Closes here unless a PTZ command still sends on it; then it closes after that send.
  closing.reset();
  const Guard ptz(ptzLock_);
  ResetPtz();
}

}  // namespace corvana
