#include "devices/rtsp/rtp_dev.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "devices/sdk/cam_sdk_hikvision.h"
#include "devices/video_loss.h"

namespace corvana {

// Answered on the host's thread; every other command is queued for the camera's thread.
const CRTPDev::ImmediateEntry CRTPDev::kImmediate[] = {
    {DEVCMD_SET_VIDEO_LOSS_TIMEOUT,
     [](CRTPDev& d, const CommandRecord& c) { return d.SetVideoLossTimeout(c); }},
    {DEVCMD_CONNECT_AUDIO, [](CRTPDev& d, const CommandRecord& c) { return d.Listen(c); }},
    {DEVCMD_DISCONNECT_AUDIO, [](CRTPDev& d, const CommandRecord& c) { return d.Listen(c); }},
    {DEVCMD_TALK, [](CRTPDev& d, const CommandRecord& c) { return d.Talk(c); }},
    {DEVCMD_PTZ, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_SET_HOME_PRESET,
     [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_HOME_DWELL, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_TALK_OPEN, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_TALK_DATA, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_TALK_CLOSE, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_TALK_FILE, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_AUDIO_DATA, [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_GET_TALK_FORMAT,
     [](CRTPDev& d, const CommandRecord& c) { return d.RouteToActiveChild(c); }},
    {DEVCMD_PLAYBACK_CONNECT,
     [](CRTPDev& d, const CommandRecord& c) { return d.RouteToFirstChannel(c); }},
    {DEVCMD_PLAYBACK_DISCONNECT,
     [](CRTPDev& d, const CommandRecord& c) { return d.RouteToFirstChannel(c); }},
};

// What the camera's thread does with each command; other codes are dropped, and no result is
// reported.
const CRTPDev::QueuedEntry CRTPDev::kQueued[] = {
    {DEVCMD_CONNECT_VIDEO, [](CRTPDev& d, const CommandRecord& c) { d.ConnectVideoRoute(c); }},
    {DEVCMD_DISCONNECT_VIDEO,
     [](CRTPDev& d, const CommandRecord& c) { d.PassToRunningChannel(c); }},
    {DEVCMD_CONNECT_AUDIO, [](CRTPDev& d, const CommandRecord& c) { d.ListenLater(c); }},
    {DEVCMD_DISCONNECT_AUDIO, [](CRTPDev& d, const CommandRecord& c) { d.ListenLater(c); }},
    {DEVCMD_SET_ROUTING, [](CRTPDev& d, const CommandRecord& c) { d.SetRoutingRoute(c); }},
    {DEVCMD_DIGITAL_OUTPUT, [](CRTPDev& d, const CommandRecord& c) { d.RouteToActiveChild(c); }},
    {DEVCMD_TALK, [](CRTPDev& d, const CommandRecord& c) { d.TalkLater(c); }},
};

CRTPDev::CRTPDev(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {
  if (settings.type != DeviceType::RtspCamera) return;
  for (int32_t index = 0; index < settings.channelCount; ++index) {
    channels_.push_back(std::make_unique<CRTPGenericDev>(Owner(), settings, callbacks));
  }
  if (settings.sdk.enabled && settings.sdk.kind == CameraSdkKind::HCNet && !channels_.empty()) {
    sdk_ = std::make_unique<CCamSDKHIKVISION>(*channels_.front());
    // Without its library the camera runs on, and the SDK does nothing.
    sdk_->Init();
  }
}

CRTPDev::~CRTPDev() {
  StopAndJoin();
  if (sdk_) sdk_->Uninit();
}

HostCallbacks CRTPDev::ExchangeCallbacks(const HostCallbacks& callbacks) {
  for (const auto& channel : channels_) channel->ExchangeCallbacks(callbacks);
  return CBaseDev::ExchangeCallbacks(callbacks);
}

CRTPBaseDev* CRTPDev::Channel(uint64_t index) const {
  return index < channels_.size() ? channels_[index].get() : nullptr;
}

DeviceResult CRTPDev::ExecCommand(const CommandRecord& command) {
  const auto entry = std::ranges::find(kImmediate, command.code, &ImmediateEntry::code);
  if (entry != std::end(kImmediate)) return entry->run(*this, command);
  return CBaseDev::ExecCommand(command);
}

bool CRTPDev::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kCommandWait);
  if (!command) return true;
  if (command->code == DEVCMD_STOP) {
    StopAllChannels();
    return false;
  }
  const auto entry = std::ranges::find(kQueued, command->code, &QueuedEntry::code);
  if (entry != std::end(kQueued)) entry->run(*this, *command);
  return true;
}

DeviceResult CRTPDev::RouteToActiveChild(const CommandRecord& command) {
  if (channels_.empty()) return DeviceResult::Unsupported;
  if (command.code == DEVCMD_SET_HOME_PRESET) {
    DeviceResult result = DeviceResult::Unreachable;
    for (const auto& channel : channels_) result = channel->ExecCommand(command);
    return result;
  }
  for (const auto& channel : channels_) {
    if (channel->IsThreadRunning() && channel->HasUsers()) return channel->ExecCommand(command);
  }
  return DeviceResult::Unreachable;
}

DeviceResult CRTPDev::RouteToFirstChannel(const CommandRecord& command) {
  CRTPBaseDev* channel = Channel(0);
  if (!channel) return DeviceResult::Unreachable;
  if (!channel->IsThreadRunning()) channel->PostCommand(Settings().key.View(), DEVCMD_START);
  return channel->ExecCommand(command);
}

DeviceResult CRTPDev::RouteToChannel(const CommandRecord& command, bool withStream) {
  if (command.p3 >= static_cast<uint64_t>(std::max(Settings().channelCount, 0))) {
    return DeviceResult::Unsupported;
  }
  CRTPBaseDev* channel = Channel(command.p3);
  if (!channel) return DeviceResult::Unreachable;
  const std::string_view key = Settings().key.View();
  if (!channel->IsThreadRunning()) channel->PostCommand(key, DEVCMD_START);
  return channel->PostCommand(key, command.code, command.p1, command.p2, command.p3,
                              withStream ? command.p4 : 0);
}

void CRTPDev::PassToRunningChannel(const CommandRecord& command) {
  CRTPBaseDev* channel = Channel(command.p3);
  if (channel && channel->IsThreadRunning()) {
    channel->PostCommand(Settings().key.View(), command.code, command.p1, command.p2, command.p3);
  }
}

DeviceResult CRTPDev::SetVideoLossTimeout(const CommandRecord& command) {
  if (channels_.empty()) return DeviceResult::Unreachable;
  // A negative number of seconds stands for a time-out that never passes.
  corvana::SetVideoLossTimeout(Seconds(static_cast<uint32_t>(command.p1)));
  return DeviceResult::Done;
}

DeviceResult CRTPDev::StopAllChannels() {
  if (channels_.empty()) return DeviceResult::Unsupported;
  for (const auto& channel : channels_) {
    if (channel->IsThreadRunning()) channel->PostCommand(Settings().key.View(), DEVCMD_STOP);
  }
  for (int round = 0; round < kStopRounds; ++round) {
    if (std::ranges::none_of(channels_, [](const auto& c) { return c->IsThreadRunning(); })) break;
    std::this_thread::sleep_for(kStopPause);
  }
  return DeviceResult::Done;
}

bool CRTPDev::SdkListens() const { return sdk_ && Settings().sdk.listens; }

bool CRTPDev::SdkTalks() const { return sdk_ && Settings().sdk.talks; }

DeviceResult CRTPDev::Listen(const CommandRecord& command) {
  if (!SdkListens() || sdk_->ShouldDefer(command, command.code)) {
    return CBaseDev::ExecCommand(command);
  }
  return DoneIf(command.code == DEVCMD_CONNECT_AUDIO ? sdk_->Open() : sdk_->Close());
}

DeviceResult CRTPDev::Talk(const CommandRecord& command) {
  if (!SdkTalks()) return RouteToActiveChild(command);
  if (sdk_->ShouldDefer(command, command.code)) return CBaseDev::ExecCommand(command);
  return DoneIf(TalkThroughSdk(command));
}

void CRTPDev::ListenLater(const CommandRecord& command) {
  const bool on = command.code == DEVCMD_CONNECT_AUDIO;
  if (SdkListens() && sdk_->ShouldDefer(command, command.code)) {
    if (on) {
      sdk_->Open();
    } else {
      sdk_->Close();
    }
  } else if (on) {
    ConnectAudioRoute(command);
  } else {
    PassToRunningChannel(command);
  }
}

void CRTPDev::TalkLater(const CommandRecord& command) {
  if (SdkTalks() && sdk_->ShouldDefer(command, command.code)) TalkThroughSdk(command);
}

bool CRTPDev::TalkThroughSdk(const CommandRecord& command) {
  return command.p2 != 0 ? sdk_->OpenAsync() : sdk_->CloseAsync();
}

std::unique_ptr<CBaseDev> MakeRtspCamera(DeviceOwner owner, const DeviceSettings& settings,
                                         const HostCallbacks& callbacks) {
  return std::make_unique<CRTPDev>(std::move(owner), settings, callbacks);
}

void StampRtspCameraRouting(CBaseDev& device, RoutingIds ids) {
  if (CRTPBaseDev* channel = static_cast<CRTPDev&>(device).Channel(0)) {
    channel->StampVideoRoute(ids);
  }
}

bool ConfigureRtspCameraEvents(CBaseDev& device, uint64_t channel, const OnvifEventConfig& config) {
  CRTPBaseDev* target = static_cast<CRTPDev&>(device).Channel(channel);
  if (!target) return false;
  target->SetOnvifEventConfig(config);
  return true;
}

}  // namespace corvana
