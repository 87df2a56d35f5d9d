#pragma once

#include <memory>
#include <span>

#include "devices/group_audio.h"
#include "foundation/records/command_record.h"
#include "foundation/records/device_settings.h"
#include "foundation/records/host_callbacks.h"
#include "foundation/threads/base_dev.h"
#include "streaming/rtp/onvif_events.h"

namespace corvana {

// Makes a device of one kind. It starts no thread: the first command forwarded to it does.
using DeviceMaker = std::unique_ptr<CBaseDev> (*)(DeviceOwner owner, const DeviceSettings& settings,
                                                  const HostCallbacks& callbacks);
// Hands the ids of a listening or talk command to the device, which stamps them into what it
// delivers; called just before the command is forwarded to it.
using RoutingStamp = void (*)(CBaseDev& device, RoutingIds ids);
// Gives one channel of the device the ONVIF notifications that its sessions report as events;
// false when the device has no such channel.
using EventConfigurer = bool (*)(CBaseDev& device, uint64_t channel,
                                 const OnvifEventConfig& config);

struct DeviceKind {
  DeviceType type{};
  DeviceMaker make = nullptr;  // none: this build cannot make the kind
  RoutingStamp stampRouting = nullptr;
  EventConfigurer configureEvents = nullptr;  // none: the kind reads no ONVIF events
};

// A group audio server is a device of the table that the manager also speaks to as a group.
struct GroupAudioServer {
  std::unique_ptr<CBaseDev> device;
  IGroupAudio* group = nullptr;  // the same object
};
using GroupAudioMaker = GroupAudioServer (*)(DeviceOwner owner, const DeviceSettings& settings,
                                             const HostCallbacks& callbacks);

// What a device manager can make, by DeviceType.
struct DeviceKinds {
  std::span<const DeviceKind> devices;
  GroupAudioMaker makeGroupAudio = nullptr;

  // Null for a type that is not in the table.
  const DeviceKind* Find(DeviceType type) const;
};

// The kinds of this build.
DeviceKinds BuiltInDeviceKinds();

}  // namespace corvana
