#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/command_entry.h"
#include "devices/device_kinds.h"
#include "devices/group_audio.h"
#include "foundation/containers/queue.h"
#include "foundation/containers/str_hash_table.h"
#include "foundation/records/command_record.h"
#include "foundation/records/device_settings.h"
#include "foundation/records/host_callbacks.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"

namespace corvana {

// Owns the devices of one display. It makes them from their settings under their stream keys, runs
// each command itself or forwards it to the device of the command's key, redirects listening and
// talk through aliases to another device, and deletes a removed device only once neither its own
// thread nor another device's is in it. Commands come on the host's threads. Devices never call
// back into the manager, and once Shutdown has returned none of them calls the host again.
//
// Locks, taken in this order only: tableLock_, groupLock_, a bucket's lock, a device's command
// queue. Every removal from the table holds tableLock_, so a device found under it stays; a
// forwarded command holds only its device's bucket lock while the device takes it.
class CJXW {
 public:
  static constexpr int kBucketCount = FirstPrimeFrom(256);
  static constexpr int kShutdownRounds = 100;
  static constexpr Milliseconds kShutdownPause = 100ms;
  static constexpr int kReleaseChecks = 10;
  static constexpr Milliseconds kReleasePause = 10ms;
  static constexpr Milliseconds kGroupSettleTime = 300ms;

  // Alias indices: which commands an alias redirects. Below 1 names all of a key's aliases.
  static constexpr int32_t kAllAliases = 0;
  static constexpr int32_t kListeningAlias = 1;
  static constexpr int32_t kTalkAlias = 2;

  explicit CJXW(const HostCallbacks& callbacks, DeviceKinds kinds = BuiltInDeviceKinds());
  // Shuts down first, unless that was the last thing done.
  virtual ~CJXW();

  CJXW(const CJXW&) = delete;
  CJXW& operator=(const CJXW&) = delete;

  // Dispatches a command of the key with p1 alone.
  bool Command(std::string_view key, DeviceCommandCode code, uint64_t p1 = 0);
  // True when the manager's own operation succeeded or a device took the command. A forwarded
  // command's result holds the device's code, or Unreachable when no device has the key.
  bool Dispatch(CommandRecord& command);

  // False for a kind that this manager cannot make, or a key that is taken.
  bool CreateDevice(const DeviceSettings* settings);
  // Stops the device's thread and deletes the device once nothing is in it.
  bool DeleteDevice(std::string_view key);
  // False when a device refused its stop; every device leaves the table even so.
  bool RemoveAllDevices();
  // Removes every device and waits for their threads within its rounds. Afterwards the table is
  // empty, and only devices whose threads did not end wait for deletion; none of them reaches the
  // host again.
  bool Shutdown();

  bool GetDeviceSettings(std::string_view key, DeviceSettings* out);
  // Which ONVIF notifications of the device's channel become motion and alarm records, from the
  // channel's next session on. False when the key names no device of a kind that reads them, or
  // the channel is not one of the device's.
  bool SetOnvifEventConfig(std::string_view key, uint64_t channel, const OnvifEventConfig& config);
  // Each bucket gives its first device of the host and port; the last bucket with one wins.
  bool FindDeviceByHost(std::string_view host, uint32_t port, DeviceSettings* out);

  // Commands of the index sent to the key go to the target instead, while the target exists.
  bool SetAlias(std::string_view key, int32_t index, std::string_view target);
  bool RemoveAlias(std::string_view key, int32_t index);
  bool ClearAliases();

  bool CreateGroupAudioServer(const DeviceSettings* settings);
  bool DeleteGroupAudioServer(std::string_view key);
  // As the group's relay source, or as one more member.
  bool AddGroupMember(std::string_view key, std::string_view member, bool relay);
  // Without a member, all of them but the relay source.
  bool RemoveGroupMember(std::string_view key, std::optional<std::string_view> member);
  // Gives a group audio server's members time to take their sound.
  bool SettleGroupAudio(std::string_view key);

  // Sets the process-wide video-loss time-out (seconds in the low 32 bits) and tells every device.
  bool SetVideoLossTimeout(uint64_t seconds);

 private:
  using DeviceHandle = std::unique_ptr<CBaseDev>;
  enum class Forward { NoDevice, Refused, Taken };
  enum class Reap { UntilRunning, All };
  using CommandEntry = DeviceCommandEntry<CJXW, bool, CommandRecord&>;
  static const CommandEntry kCommands[];

  struct Group {
    CBaseDev* device;
    IGroupAudio* group;
  };

  Forward ForwardToDevice(std::string_view key, CommandRecord& command,
                          std::optional<RoutingIds> stamp = std::nullopt);
  // Follows the alias of the index and stamps the routing ids, when given, into the device.
  bool ForwardAliased(CommandRecord& command, int32_t index, std::optional<uint64_t> ids);
  std::string ResolveAlias(std::string_view key, int32_t index);
  void StampRouting(CBaseDev& device, RoutingIds ids) const;
  // A device that refuses the post keeps the time-out it had.
  static void ForwardVideoLossTimeout(std::string_view key, CBaseDev& device, uint64_t seconds);

  CBaseDev* FindDevice(std::string_view key) REQUIRES(tableLock_);
  bool DeviceExists(std::string_view key) REQUIRES(tableLock_) {
    return FindDevice(key) != nullptr;
  }
  bool AddToTable(DeviceHandle& device) REQUIRES(tableLock_);
  DeviceHandle TakeFromTable(std::string_view key) REQUIRES(tableLock_);
  void ForgetGroupDevice(CBaseDev& device) REQUIRES(tableLock_);
  IGroupAudio* GroupOf(CBaseDev& device) REQUIRES(tableLock_);

  static bool StopThread(CBaseDev& device);
  void QueueForDelete(DeviceHandle device);
  void DeleteEnded(Reap reap);
  void Defer(DeviceHandle device);
  static void ReleaseDevice(std::string_view key, DeviceHandle device);
  static void LeaveUndeleted(DeviceHandle device);

  const DeviceKinds kinds_;
  const HostCallbacks callbacks_;

  CLock tableLock_ ACQUIRED_BEFORE(groupLock_);
  // Every device holds the gate of its time, which Shutdown closes.
  DeviceOwner gate_ GUARDED_BY(tableLock_);
  bool shutDown_ GUARDED_BY(tableLock_) = false;
  std::map<std::string, std::map<int32_t, std::string>, std::less<>> aliases_
      GUARDED_BY(tableLock_);

  CLock groupLock_;
  std::vector<Group> groups_ GUARDED_BY(groupLock_);

  CQueue<CBaseDev> deletions_;  // devices out of the table whose threads may still run
  CStrHashTable<CBaseDev> devices_;
};

}  // namespace corvana
