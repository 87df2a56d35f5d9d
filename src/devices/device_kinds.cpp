#include "devices/device_kinds.h"

#include <algorithm>

#include "devices/audio/group_audio_server.h"
#include "devices/native/morvexa_audio_server.h"
#include "devices/recorder/recorder_playback.h"
#include "devices/rtsp/rtp_dev.h"

namespace corvana {
namespace {

// Group audio servers are made by a command of their own, not by the create command.
constexpr DeviceKind kBuiltInKinds[] = {
    {DeviceType::NativeAudioServer, &MakeNativeAudioServer},
    {DeviceType::RecorderPlayback, &MakeRecorderPlayback},
    {DeviceType::RtspCamera, &MakeRtspCamera, &StampRtspCameraRouting, &ConfigureRtspCameraEvents},
};

}  // namespace

const DeviceKind* DeviceKinds::Find(DeviceType type) const {
  const auto found = std::ranges::find(devices, type, &DeviceKind::type);
  return found == devices.end() ? nullptr : &*found;
}

DeviceKinds BuiltInDeviceKinds() { return {kBuiltInKinds, &MakeGroupAudioServer}; }

}  // namespace corvana
