#pragma once

#include <array>
#include <cstdint>

#include "foundation/records/fixed_text.h"

namespace corvana {

enum class DeviceType : uint32_t {
  NativeAudioServer = 100,
  RecorderPlayback = 1103,
  RtspCamera = 21000,
  GroupAudioServer = 50000,
};

enum class RtspTransport : uint32_t {
  Tcp = 2,   // RTP interleaved on the RTSP connection
  Http = 3,  // the same, tunnelled in HTTP
};

enum class CameraSdkKind : uint32_t { None = 0, HCNet = 1 };

// A device's configuration. Every device keeps a copy of its own and never changes it.
struct DeviceSettings {
  using Text = FixedText<128>;
  static constexpr size_t kStreamCount = 5;

  // Talk and listening through the camera maker's SDK.
  struct Sdk {
    bool enabled = false;
    CameraSdkKind kind = CameraSdkKind::None;
    bool listens = false;
    bool talks = false;
    Text host;
    uint16_t port = 0;
    Text user;
    Text password;
  };

  DeviceKey key;
  DeviceKey name;
  DeviceType type{};
  Text host;
  uint16_t port = 0;
  Text user;
  Text password;
  int32_t channelCount = 0;
  // RTSP paths; for native devices, port numbers as text.
  std::array<Text, kStreamCount> streamPaths;
  std::array<RtspTransport, kStreamCount> transports{};
  // The metadata stream is asked for when either holds text.
  std::array<Text, 2> metadataRequests;
  Sdk sdk;

  bool HasMetadataRequest() const {
    return !metadataRequests[0].Empty() || !metadataRequests[1].Empty();
  }
};

}  // namespace corvana
