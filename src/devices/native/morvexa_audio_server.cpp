/*
 * Stands between the manager and the one native device of a recording server. Talk and
 * playback-session codes go to the device at once on the caller's thread; other codes go to the
 * base class. The server's own thread takes commands from its queue and posts the audio ones to
 * the device, starting the device's thread first where the command opens something. Stopping runs
 * the same way: the server's thread tells the device to stop, waits a limited time and then ends
 * itself.
 */
#include "devices/native/morvexa_audio_server.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace corvana {
namespace {

// What the server passes on at once to its device, while that device has a session for it.
constexpr DeviceCommandCode kTalkCodes[] = {DEVCMD_TALK, DEVCMD_TALK_OPEN, DEVCMD_TALK_DATA,
                                            DEVCMD_TALK_CLOSE, DEVCMD_AUDIO_DATA};
constexpr DeviceCommandCode kPlaybackCodes[] = {DEVCMD_PLAYBACK_CONNECT,
                                                DEVCMD_PLAYBACK_DISCONNECT};
// Commands from here on are the device's own unless the server lists them.
constexpr uint32_t kFirstTalkCode = DEVCMD_TALK;

bool IsIn(std::span<const DeviceCommandCode> codes, DeviceCommandCode code) {
  return std::ranges::find(codes, code) != codes.end();
}

}  // namespace

// The parameter has been moved into the base by the time the device is made, so the device's owner
// comes from Owner(). With a channel count below 1, device_ stays null, and every use must check
// it.
CMorvexaAudioServer::CMorvexaAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                         const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks),
      device_(settings.channelCount >= 1
                  ? std::make_unique<CMorvexaDev>(Owner(), settings, callbacks)
                  : nullptr) {}

// The thread uses device_, so it has to end before the members are destroyed.
CMorvexaAudioServer::~CMorvexaAudioServer() { StopAndJoin(); }

DeviceResult CMorvexaAudioServer::ExecCommand(const CommandRecord& command) {
  if (command.code < kFirstTalkCode) return CBaseDev::ExecCommand(command);
  if (IsIn(kTalkCodes, command.code)) return PassTalk(command);
  if (IsIn(kPlaybackCodes, command.code)) return PassPlayback(command);
  return CBaseDev::ExecCommand(command);
}

HostCallbacks CMorvexaAudioServer::ExchangeCallbacks(const HostCallbacks& callbacks) {
  if (device_) device_->ExchangeCallbacks(callbacks);
  return CBaseDev::ExchangeCallbacks(callbacks);
}

// Talk never starts the device. It needs a running thread and at least one session or audio user,
// so zero session users with one audio user still passes.
DeviceResult CMorvexaAudioServer::PassTalk(const CommandRecord& command) {
  if (Settings().channelCount < 1) return DeviceResult::Unsupported;
  if (!device_ || !device_->IsThreadRunning()) return DeviceResult::Unreachable;
  if (device_->SessionUsers() < 1 && device_->AudioUsers() < 1) return DeviceResult::Unreachable;
  return device_->ExecCommand(command);
}

// The device lists both playback codes as queued, so they are carried out on its thread, which is
// started here if it is not running.
DeviceResult CMorvexaAudioServer::PassPlayback(const CommandRecord& command) {
  if (!device_) return DeviceResult::Unreachable;
  EnsureDeviceThread();
  return device_->ExecCommand(command);
}

// Callers test device_ first, because it is dereferenced here without a check.
bool CMorvexaAudioServer::EnsureDeviceThread() {
  if (device_->IsThreadRunning()) return true;
  return device_->PostCommand(Settings().name.View(), DEVCMD_START) == DeviceResult::Done;
}

// Channels are 0-based, so a count of 4 admits 0 to 3. A negative count is raised to 0 before the
// cast, which would otherwise turn it into a huge limit.
bool CMorvexaAudioServer::IsChannel(uint64_t channel) const {
  return channel < static_cast<uint64_t>(std::max(Settings().channelCount, 0));
}

bool CMorvexaAudioServer::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kCommandWait);
  if (!command) return true;
  const std::string_view name = Settings().name.View();
  switch (command->code) {
    case DEVCMD_STOP: StopDevice(); return false;
    case DEVCMD_CONNECT_AUDIO:
      // The channel is tested first, so that a wrong one does not start the device's thread.
      if (IsChannel(command->p3) && device_ && EnsureDeviceThread()) {
        device_->PostCommand(name, command->code, command->p1, command->p2, command->p3);
      }
      break;
    case DEVCMD_DISCONNECT_AUDIO:
      // Disconnecting does not start a stopped device, which would have nothing to disconnect.
      if (IsChannel(command->p3) && device_ && device_->IsThreadRunning()) {
        device_->PostCommand(name, command->code, command->p1, command->p2, command->p3);
      }
      break;
    case DEVCMD_AUDIO_ON:
      if (device_ && EnsureDeviceThread()) device_->PostCommand(name, command->code);
      break;
    case DEVCMD_AUDIO_OFF:
      if (device_ && device_->IsThreadRunning()) device_->PostCommand(name, command->code);
      break;
    default: break;  // live video and PTZ belong to the device itself
  }
  return true;
}

// Waits up to 100 rounds of 100 ms, about 10 seconds, and returns even if the device's thread is
// still running then.
void CMorvexaAudioServer::StopDevice() {
  if (!device_ || !device_->IsThreadRunning()) return;
  device_->PostCommand(Settings().name.View(), DEVCMD_STOP);
  for (int round = 0; round < kStopRounds && device_->IsThreadRunning(); ++round) {
    std::this_thread::sleep_for(kStopPause);
  }
}

std::unique_ptr<CBaseDev> MakeNativeAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                                const HostCallbacks& callbacks) {
  return std::make_unique<CMorvexaAudioServer>(std::move(owner), settings, callbacks);
}

}  // namespace corvana
