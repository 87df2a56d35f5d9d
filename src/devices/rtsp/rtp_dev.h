#pragma once

#include <memory>
#include <vector>

#include "devices/command_entry.h"
#include "devices/rtsp/rtp_base_dev.h"
#include "foundation/threads/base_dev.h"

namespace corvana {

class CCamSDKBase;

// An RTSP camera: one channel device for each channel of its settings. It routes each command to
// a channel, answering PTZ, talk and playback commands at once through the channel that serves
// them, and queues the connects for its own thread, which starts the channel and passes them on.
// When its settings ask for a camera SDK, the SDK takes over listening or talk, or both.
//
// ExecCommand runs on the host's thread under the manager's bucket lock; OnThreadRun on the
// camera's own thread.
class CRTPDev : public CBaseDev {
 public:
  // How long the thread waits for a command before it looks at its stop flag again.
  static constexpr Milliseconds kCommandWait = 1000ms;
  static constexpr int kStopRounds = 100;
  static constexpr Milliseconds kStopPause = 100ms;

  // The channels pass the camera's gate to the host.
  CRTPDev(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~CRTPDev() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;
  // The channels' too, since they are the ones that hand over the camera's records.
  HostCallbacks ExchangeCallbacks(const HostCallbacks& callbacks) override;

  // The channel of the index; null outside the settings' channels.
  CRTPBaseDev* Channel(uint64_t index) const;

 protected:
  bool OnThreadRun() override;

 private:
  using ImmediateEntry = DeviceCommandEntry<CRTPDev, DeviceResult, const CommandRecord&>;
  using QueuedEntry = DeviceCommandEntry<CRTPDev, void, const CommandRecord&>;
  static const ImmediateEntry kImmediate[];
  static const QueuedEntry kQueued[];

  // At once through the first channel that streams to somebody; a home preset goes to them all.
  DeviceResult RouteToActiveChild(const CommandRecord& command);
  DeviceResult RouteToFirstChannel(const CommandRecord& command);
  // Start the channel of p3 when needed and post the command to it; only a video connect takes
  // its stream index along.
  DeviceResult ConnectVideoRoute(const CommandRecord& command) {
    return RouteToChannel(command, true);
  }
  DeviceResult ConnectAudioRoute(const CommandRecord& command) {
    return RouteToChannel(command, false);
  }
  DeviceResult SetRoutingRoute(const CommandRecord& command) {
    return RouteToChannel(command, false);
  }
  DeviceResult RouteToChannel(const CommandRecord& command, bool withStream);
  // Posts the command to the channel of p3 when its thread runs.
  void PassToRunningChannel(const CommandRecord& command);
  DeviceResult SetVideoLossTimeout(const CommandRecord& command);
  DeviceResult StopAllChannels();

  // Listening and talk through the camera SDK where it serves them, else through the channels.
  DeviceResult Listen(const CommandRecord& command);
  DeviceResult Talk(const CommandRecord& command);
  void ListenLater(const CommandRecord& command);
  void TalkLater(const CommandRecord& command);
  bool SdkListens() const;
  bool SdkTalks() const;
  bool TalkThroughSdk(const CommandRecord& command);

  std::vector<std::unique_ptr<CRTPGenericDev>> channels_;
  // Bound to the first channel, so it goes first.
  std::unique_ptr<CCamSDKBase> sdk_;
};

// The device kind's entries in the manager's table.
std::unique_ptr<CBaseDev> MakeRtspCamera(DeviceOwner owner, const DeviceSettings& settings,
                                         const HostCallbacks& callbacks);
// Gives the camera's first channel the video ids of a listening or talk command.
void StampRtspCameraRouting(CBaseDev& device, RoutingIds ids);
// Gives the camera's channel the ONVIF event configuration of its next sessions.
bool ConfigureRtspCameraEvents(CBaseDev& device, uint64_t channel, const OnvifEventConfig& config);

}  // namespace corvana
