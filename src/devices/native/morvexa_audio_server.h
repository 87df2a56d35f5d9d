#pragma once

#include <memory>

#include "devices/native/morvexa_dev.h"
#include "foundation/threads/base_dev.h"

namespace corvana {

// The device that the manager makes for a native recording server: it owns the server's one
// native device and passes listening, talk and playback-session commands on to it. Live video and
// PTZ work on the native device itself, so the server drops them.
//
// ExecCommand runs on the manager's caller under its bucket lock; OnThreadRun on the server's own
// thread, which starts the device's thread when a command needs it.
class CMorvexaAudioServer : public CBaseDev {
 public:
  // How long the thread waits for a command before it looks at its stop flag again.
  static constexpr Milliseconds kCommandWait = 1000ms;
  static constexpr int kStopRounds = 100;
  static constexpr Milliseconds kStopPause = 100ms;

  CMorvexaAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                      const HostCallbacks& callbacks);
  ~CMorvexaAudioServer() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;
  // The device's too, since it is the one that hands over the server's records.
  HostCallbacks ExchangeCallbacks(const HostCallbacks& callbacks) override;

  // None when the settings have no channel.
  CMorvexaDev* NativeDevice() const { return device_.get(); }

 protected:
  bool OnThreadRun() override;

 private:
  DeviceResult PassTalk(const CommandRecord& command);
  DeviceResult PassPlayback(const CommandRecord& command);
  bool EnsureDeviceThread();
  bool IsChannel(uint64_t channel) const;
  void StopDevice();

  const std::unique_ptr<CMorvexaDev> device_;
};

// The device kind's entry in the manager's table.
std::unique_ptr<CBaseDev> MakeNativeAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                                const HostCallbacks& callbacks);

}  // namespace corvana
