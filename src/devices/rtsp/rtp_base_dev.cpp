#include "devices/rtsp/rtp_base_dev.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "foundation/text/strings.h"

namespace corvana {

// Answered on the host's thread; every other command is queued for the channel's thread.
const CRTPBaseDev::ImmediateEntry CRTPBaseDev::kImmediate[] = {
    {DEVCMD_SET_HOME_PRESET,
     [](CRTPBaseDev& d, const CommandRecord& c) {
       const Guard ptz(d.ptzLock_);
       return d.SetHomePreset(c.p2 != 0, c.p3 ? FromParam<const char>(c.p3) : nullptr);
     }},
    {DEVCMD_HOME_DWELL,
     [](CRTPBaseDev& d, const CommandRecord& c) {
       const Guard ptz(d.ptzLock_);
       d.SetHomeDwell(c.p2 != 0);
       return DeviceResult::Done;
     }},
    {DEVCMD_TALK_OPEN,
     [](CRTPBaseDev& d, const CommandRecord& c) {
       return d.TalkOpen(FromParam<void>(c.p2), FromParam<void>(c.p3));
     }},
    // The host's blocks are in the backchannel's codec already and go out as they are.
    {DEVCMD_TALK_DATA, [](CRTPBaseDev& d, const CommandRecord& c) { return d.SendHostAudio(c); }},
    {DEVCMD_AUDIO_DATA, [](CRTPBaseDev& d, const CommandRecord& c) { return d.SendHostAudio(c); }},
    {DEVCMD_TALK_CLOSE, [](CRTPBaseDev& d, const CommandRecord&) { return d.TalkClose(); }},
    {DEVCMD_TALK_FILE,
     [](CRTPBaseDev& d, const CommandRecord& c) {
       return c.p2 != 0 ? d.TalkFile(FromParam<const char>(c.p1)) : d.TalkFileStop();
     }},
    {DEVCMD_GET_TALK_FORMAT,
     [](CRTPBaseDev& d, const CommandRecord& c) { return d.GetTalkFormat(FromParam<void>(c.p2)); }},
};

// Executed on the channel's thread; other codes are answered with Failed.
const CRTPBaseDev::QueuedEntry CRTPBaseDev::kQueued[] = {
    {DEVCMD_CONNECT_VIDEO,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.ConnectVideo(c); }},
    // p1 set drops every user of the kind at once.
    {DEVCMD_DISCONNECT_VIDEO,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.DisconnectVideo(c.p1 != 0); }},
    {DEVCMD_CONNECT_AUDIO,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.ConnectAudio(c); }},
    {DEVCMD_DISCONNECT_AUDIO,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.DisconnectAudio(c.p1 != 0); }},
    {DEVCMD_SET_ROUTING, [](CRTPBaseDev& d, const QueuedCommand& c) { return d.SetRouting(c); }},
    {DEVCMD_DIGITAL_OUTPUT,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.SetDigitalOutput(c); }},
    {DEVCMD_PTZ,
     [](CRTPBaseDev& d, const QueuedCommand& c) {
       const Guard ptz(d.ptzLock_);
       return d.HandlePtz(static_cast<int32_t>(c.p1), TextParam(c.p2));
     }},
    {DEVCMD_PLAYBACK_CONNECT,
     [](CRTPBaseDev& d, const QueuedCommand& c) { return d.ConnectPlayback(c); }},
    {DEVCMD_PLAYBACK_DISCONNECT,
     [](CRTPBaseDev& d, const QueuedCommand&) { return d.DisconnectPlayback(); }},
    // p2 microphone talk on or off.
    {DEVCMD_TALK, [](CRTPBaseDev& d, const QueuedCommand& c) { return d.Talk(c.p2 != 0); }},
};

namespace {

// The moves that cancel a rest.
constexpr PtzCommandName kMoves[] = {"Left",      "LeftUp", "Up",       "RightUp", "Right",
                                     "RightDown", "Down",   "LeftDown", "Tele",    "Wide"};

bool IsMove(const PtzQuery& query) {
  return std::ranges::any_of(kMoves,
                             [&](PtzCommandName move) { return IsPtzCommand(query, move); });
}

}  // namespace

CRTPBaseDev::CRTPBaseDev(DeviceOwner owner, const DeviceSettings& settings,
                         const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {}

CRTPBaseDev::~CRTPBaseDev() { StopThreads(); }

CRTPGenericDev::~CRTPGenericDev() { StopThreads(); }

void CRTPBaseDev::StopThreads() {
  StopAndJoin();
  // A tour's moves call the hooks of the most derived channel, and so do the talk's sources.
  tours_.JoinAll();
  {
    const PlainGuard talk(talkMutex_);
    EndTalk();
  }
  // A channel deleted without its stop command still ends its stream's threads.
  StopRtspWorker();
  live_.StopAndJoin();
}

DeviceResult CRTPBaseDev::ExecCommand(const CommandRecord& command) {
  if (command.code == DEVCMD_PTZ) {
    if (command.p4 == 0) {
      const Guard ptz(ptzLock_);
      return HandlePtz(static_cast<int32_t>(command.p1), TextParam(command.p2));
    }
    return QueueWithTextCopy(command);
  }
  const auto entry = std::ranges::find(kImmediate, command.code, &ImmediateEntry::code);
  if (entry != std::end(kImmediate)) return entry->run(*this, command);
  return CBaseDev::ExecCommand(command);
}

bool CRTPBaseDev::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kIdleWait);
  if (!command) {
    CheckHomeReturn();
    CheckWavTalk();
    return true;
  }
  if (command->code == DEVCMD_STOP) {
    DisconnectVideo(true);
    DisconnectAudio(true);
    return false;
  }
  const auto entry = std::ranges::find(kQueued, command->code, &QueuedEntry::code);
  const DeviceResult result =
      entry != std::end(kQueued) ? entry->run(*this, *command) : DeviceResult::Failed;
  ReportResult(*command, result);
  return true;
}

void CRTPBaseDev::StampVideoRoute(RoutingIds ids) {
  const Guard state(stateLock_);
  state_.video = ids;
}

int32_t CRTPBaseDev::VideoUsers() const {
  const Guard state(stateLock_);
  return state_.videoUsers;
}

int32_t CRTPBaseDev::AudioUsers() const {
  const Guard state(stateLock_);
  return state_.audioUsers;
}

LiveRoute CRTPBaseDev::Route() const {
  const Guard state(stateLock_);
  return {state_.videoUsers, state_.audioUsers, state_.video, state_.audio, state_.pathIndex};
}

std::optional<std::string> CRTPBaseDev::BuildStreamUrl() {
  int32_t pathIndex = -1;
  {
    const Guard state(stateLock_);
    pathIndex = state_.pathIndex;
  }
  return GetStreamUrl(Settings(), pathIndex);
}

SessionChoice CRTPBaseDev::Session() const {
  const Guard state(stateLock_);
  return {
      state_.pathIndex,
      {state_.video.route, static_cast<uint32_t>(state_.video.id),
       static_cast<uint32_t>(state_.connectParameter), static_cast<uint32_t>(state_.pathIndex)}};
}

void CRTPBaseDev::RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) {
  if (!LockForTour(ptzLock_, tour)) return;
  const Guard ptz(ptzLock_, std::adopt_lock);
  HandlePtz(channel, query);
}

void CRTPBaseDev::OnBackchannelReady() {
  bool wished = false;
  bool talking = false;
  {
    const Guard state(stateLock_);
    wished = std::exchange(state_.talkWish, false);
    talking = state_.talking != TalkSource::None;
  }
  if (wished) PostCommand(Settings().key.View(), DEVCMD_TALK, 0, 1);
  // A session that opened again while a talk ran has no backchannel set up yet; without one the
  // talk's audio would go nowhere.
  if (talking) OpenTalkChannel();
}

std::optional<std::string> CRTPBaseDev::GetStreamUrl(const DeviceSettings& settings,
                                                     int32_t pathIndex) const {
  if (pathIndex < 0 || static_cast<size_t>(pathIndex) >= settings.streamPaths.size()) {
    return std::nullopt;
  }
  return FormatString("rtsp://%s:%hu/%s", settings.host.CStr(), settings.port,
                      settings.streamPaths[static_cast<size_t>(pathIndex)].CStr());
}

DeviceResult CRTPBaseDev::SendHostAudio(const CommandRecord& command) {
  if (command.p3 != 0 && command.p2 != 0) {
    SendTalkData(ByteView(FromParam<const uint8_t>(command.p3), command.p2));
  }
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::SetDigitalOutput(const CommandRecord&) {
  return DoneIf(live_.IsRunning());
}

DeviceResult CRTPBaseDev::Connect(Users users, const CommandRecord& command) {
  bool first = false;
  {
    const Guard state(stateLock_);
    (users == Users::Video ? state_.video : state_.audio) = RoutingIds::Unpack(command.p1);
    state_.connectParameter = static_cast<int32_t>(command.p2);
    state_.pathIndex = static_cast<int32_t>(command.p3);
    state_.streamIndex = static_cast<uint32_t>(command.p4);
    first = state_.videoUsers < 1 && state_.audioUsers < 1;
  }
  if (first && !StartStream()) return DeviceResult::Failed;
  const Guard state(stateLock_);
  ++(users == Users::Video ? state_.videoUsers : state_.audioUsers);
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::Disconnect(Users users, bool force) {
  {
    const Guard state(stateLock_);
    int32_t& count = users == Users::Video ? state_.videoUsers : state_.audioUsers;
    --count;
    if (count < 0 || (count >= 1 && force)) count = 0;
    if (state_.videoUsers > 0 || state_.audioUsers > 0) return DeviceResult::Done;
    // The worker gives up an open under way; records that arrive now are freed undelivered.
    if (worker_) worker_->SetClosing();
  }
  tours_.RequestStop();
  live_.RequestStop();
  EndStream();
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::SetRouting(const CommandRecord& command) {
  {
    const Guard state(stateLock_);
    const RoutingIds ids = RoutingIds::Unpack(command.p1);
    state_.video = ids;
    state_.audio = ids;
    state_.connectParameter = static_cast<int32_t>(command.p2);
    state_.pathIndex = static_cast<int32_t>(command.p3);
  }
  if (worker_) worker_->RefreshRoute();
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::ConnectPlayback(const CommandRecord& command) {
  {
    const Guard state(stateLock_);
    state_.video = RoutingIds::Unpack(command.p1);
    state_.connectParameter = static_cast<int32_t>(command.p2);
    state_.pathIndex = static_cast<int32_t>(command.p3);
  }
  if (!live_.Start(*this)) return DeviceResult::Failed;
  if (OnStreamOpen()) return DeviceResult::Done;
  live_.RequestStop();
  EndStream();
  return DeviceResult::Failed;
}

DeviceResult CRTPBaseDev::DisconnectPlayback() {
  live_.RequestStop();
  EndStream(CRTPLive::kPlaybackStopLimit);
  return DeviceResult::Done;
}

bool CRTPBaseDev::StartStream() {
  if (!live_.Start(*this)) return false;
  if (StartRtspWorker() && OnStreamOpen()) return true;
  live_.RequestStop();
  EndStream();
  return false;
}

void CRTPBaseDev::EndStream(Seconds liveStopLimit) {
  tours_.Stop();
  {
    // No talk starts on a stream that is going; the one that runs closes its backchannel first.
    const PlainGuard talk(talkMutex_);
    {
      const Guard state(stateLock_);
      if (worker_) worker_->SetClosing();
    }
    EndTalk();
  }
  OnStreamClose();
  StopRtspWorker();
  live_.Stop(liveStopLimit);
  Reset();
}

void CRTPBaseDev::SetOnvifEventConfig(const OnvifEventConfig& config) {
  const Guard state(stateLock_);
  sessionOptions_.events = config;
}

bool CRTPBaseDev::StartRtspWorker() {
  if (worker_) return true;
  RtspSessionOptions options;
  {
    const Guard state(stateLock_);
    options = sessionOptions_;
  }
  auto worker = std::make_unique<CRTPRTSP>(*this, Owner(), Settings(), Callbacks(), options);
  const std::string name = worker->WorkerName();
  uint32_t stream = 0;
  {
    const Guard state(stateLock_);
    stream = state_.streamIndex;
    worker_ = std::move(worker);
  }
  if (worker_->PostCommand(name, DEVCMD_START) == DeviceResult::Done &&
      worker_->PostCommand(name, DEVCMD_CONNECT_VIDEO, stream) == DeviceResult::Done) {
    return true;
  }
  StopRtspWorker();
  return false;
}

void CRTPBaseDev::StopRtspWorker() {
  std::unique_ptr<CRTPRTSP> worker;
  {
    const Guard state(stateLock_);
    worker = std::move(worker_);
  }
  if (!worker) return;
  worker->SetClosing();
  worker->PostCommand(worker->WorkerName(), DEVCMD_STOP);
  // A worker that did not end in time is waited for by its destructor.
  worker->WaitForStop(CRTPRTSP::kStopLimit);
}

void CRTPBaseDev::Reset() {
  const Guard state(stateLock_);
  state_ = {};
}

DeviceResult CRTPBaseDev::HandlePtz(int32_t channel, std::string_view query) {
  const PtzQuery tokens = ReadPtzQuery(query);
  if (const auto result = HandleTourCommand(channel, tokens)) return *result;
  const std::string_view protocol = tokens.Value("Protocol");
  if (!protocol.empty() && !EqualsIgnoreCase(protocol, "Internal")) {
    return DeviceResult::Unsupported;
  }
  if (!BeginPtz()) return DeviceResult::Failed;
  return TrackPtzActivity(tokens);
}

DeviceResult CRTPBaseDev::TrackPtzActivity(const PtzQuery& query) {
  const std::time_t now = Clock::WallSeconds();
  if (IsPtzStop(query) || IsPtzCommand(query, "PresetMove")) {
    home_.OnRest(now);
  } else if (IsMove(query) || IsPtzCommand(query, "PresetSet")) {
    home_.OnMove();
  } else {
    return DeviceResult::Failed;
  }
  return DoneIf(SendPtz(query));
}

std::optional<DeviceResult> CRTPBaseDev::HandleTourCommand(int32_t channel, const PtzQuery& query) {
  if (IsPtzCommand(query, "PresetTourStart")) {
    // A start without items leaves a running tour alone.
    if (!CStrList(query.Value("TourList"), "|").empty()) {
      tours_.Start(std::make_unique<CRTPPresetTourThread>(), channel, query, *this);
    }
    return DeviceResult::Done;
  }
  if (IsPtzCommand(query, "PresetTourStop")) {
    tours_.Stop();
    return DeviceResult::Done;
  }
  if (!IsFromPtzTour(query)) tours_.Stop();
  return std::nullopt;
}

DeviceResult CRTPBaseDev::SetHomePreset(bool on, const char* query) {
  return home_.Configure(on, query, CHomeReturn::Port::Omitted, Clock::WallSeconds());
}

void CRTPBaseDev::SetHomeDwell(bool off) { home_.Switch(off, Clock::WallSeconds()); }

void CRTPBaseDev::CheckHomeReturn() {
  int32_t channel = -1;
  {
    // The return waits for the channel's first live connect.
    const Guard state(stateLock_);
    if (state_.video.id < 0) return;
    channel = state_.connectParameter;
  }
  // A tour keeps the camera moving.
  if (tours_.HasTour()) return;
  const Guard ptz(ptzLock_);
  if (!home_.IsDue(Clock::WallSeconds())) return;
  const std::string command = home_.Command();
  HandlePtz(channel, command);
  home_.Returned();
}

}  // namespace corvana
