#include "devices/device_manager.h"

#include <algorithm>
#include <iterator>
#include <thread>
#include <utility>

#include "devices/video_loss.h"

namespace corvana {

// The manager's own commands; every other code goes to the device of the command's key.
const CJXW::CommandEntry CJXW::kCommands[] = {
    {DEVCMD_CREATE_DEVICE,
     [](CJXW& m, CommandRecord& c) { return m.CreateDevice(FromParam<DeviceSettings>(c.p1)); }},
    {DEVCMD_DELETE_DEVICE, [](CJXW& m, CommandRecord& c) { return m.DeleteDevice(c.name.View()); }},
    {DEVCMD_SHUTDOWN, [](CJXW& m, CommandRecord&) { return m.Shutdown(); }},
    {DEVCMD_REMOVE_ALL, [](CJXW& m, CommandRecord&) { return m.RemoveAllDevices(); }},
    {DEVCMD_MANAGER_NOP, [](CJXW&, CommandRecord&) { return false; }},
    {DEVCMD_GET_SETTINGS,
     [](CJXW& m, CommandRecord& c) {
       return m.GetDeviceSettings(TextParam(c.p1), FromParam<DeviceSettings>(c.p2));
     }},
    {DEVCMD_FIND_BY_HOST,
     [](CJXW& m, CommandRecord& c) {
       return m.FindDeviceByHost(TextParam(c.p1), static_cast<uint32_t>(c.p2),
                                 FromParam<DeviceSettings>(c.p3));
     }},
    {DEVCMD_SET_ALIAS,
     [](CJXW& m, CommandRecord& c) {
       return m.SetAlias(c.name.View(), static_cast<int32_t>(c.p1), TextParam(c.p2));
     }},
    {DEVCMD_REMOVE_ALIAS,
     [](CJXW& m, CommandRecord& c) {
       return m.RemoveAlias(c.name.View(), static_cast<int32_t>(c.p1));
     }},
    {DEVCMD_CLEAR_ALIASES, [](CJXW& m, CommandRecord&) { return m.ClearAliases(); }},
    {DEVCMD_CREATE_GROUP_AUDIO,
     [](CJXW& m, CommandRecord& c) {
       return m.CreateGroupAudioServer(FromParam<DeviceSettings>(c.p1));
     }},
    {DEVCMD_DELETE_GROUP_AUDIO,
     [](CJXW& m, CommandRecord& c) { return m.DeleteGroupAudioServer(c.name.View()); }},
    {DEVCMD_GROUP_ADD_MEMBER,
     [](CJXW& m, CommandRecord& c) {
       return m.AddGroupMember(c.name.View(), TextParam(c.p1), c.p2 != 0);
     }},
    {DEVCMD_GROUP_REMOVE_MEMBER,
     [](CJXW& m, CommandRecord& c) { return m.RemoveGroupMember(c.name.View(), TextParam(c.p1)); }},
    {DEVCMD_GROUP_REMOVE_ALL,
     [](CJXW& m, CommandRecord& c) { return m.RemoveGroupMember(c.name.View(), std::nullopt); }},
    {DEVCMD_GROUP_SETTLE,
     [](CJXW& m, CommandRecord& c) { return m.SettleGroupAudio(c.name.View()); }},
    {DEVCMD_CONNECT_AUDIO,
     [](CJXW& m, CommandRecord& c) { return m.ForwardAliased(c, kListeningAlias, c.p1); }},
    {DEVCMD_DISCONNECT_AUDIO,
     [](CJXW& m, CommandRecord& c) { return m.ForwardAliased(c, kListeningAlias, std::nullopt); }},
    {DEVCMD_SET_VIDEO_LOSS_TIMEOUT,
     [](CJXW& m, CommandRecord& c) { return m.SetVideoLossTimeout(c.p1); }},
    {DEVCMD_TALK, [](CJXW& m, CommandRecord& c) { return m.ForwardAliased(c, kTalkAlias, c.p3); }},
};

CJXW::CJXW(const HostCallbacks& callbacks, DeviceKinds kinds)
    : kinds_(kinds), callbacks_(callbacks), gate_(std::make_shared<CallbackGate>()) {
  static_assert(IsPrime(kBucketCount));
  devices_.Init(kBucketCount, &ReleaseDevice);
  deletions_.SetReleaseCallback(&ReleaseDevice);
  deletions_.OpenSemaphore();
}

CJXW::~CJXW() {
  bool shutDown = false;
  {
    const Guard table(tableLock_);
    shutDown = shutDown_;
  }
  if (!shutDown) Shutdown();
}

bool CJXW::Command(std::string_view key, DeviceCommandCode code, uint64_t p1) {
  CommandRecord command{.code = code, .p1 = p1};
  command.name = key;
  return Dispatch(command);
}

bool CJXW::Dispatch(CommandRecord& command) {
  const auto entry = std::ranges::find(kCommands, command.code, &CommandEntry::code);
  if (entry != std::end(kCommands)) return entry->run(*this, command);
  return ForwardToDevice(command.name.View(), command) == Forward::Taken;
}

CJXW::Forward CJXW::ForwardToDevice(std::string_view key, CommandRecord& command,
                                    std::optional<RoutingIds> stamp) {
  bool found = false;
  if (const auto* bucket = devices_.BucketOf(key)) {
    bucket->CallWithItem(key, [&](CBaseDev& device) {
      found = true;
      if (stamp) StampRouting(device, *stamp);
      // The first command that a device gets starts its thread.
      if (!device.IsThreadRunning()) device.PostCommand(device.Settings().key.View(), DEVCMD_START);
      command.result = device.ExecCommand(command);
      return true;
    });
  }
  if (!found) {
    command.result = DeviceResult::Unreachable;
    return Forward::NoDevice;
  }
  return command.result == DeviceResult::Done ? Forward::Taken : Forward::Refused;
}

bool CJXW::ForwardAliased(CommandRecord& command, int32_t index, std::optional<uint64_t> ids) {
  const std::string key = ResolveAlias(command.name.View(), index);
  std::optional<RoutingIds> stamp;
  if (ids) stamp = RoutingIds::Unpack(*ids);
  return ForwardToDevice(key, command, stamp) != Forward::NoDevice;
}

std::string CJXW::ResolveAlias(std::string_view key, int32_t index) {
  const Guard table(tableLock_);
  if (const auto aliases = aliases_.find(key); aliases != aliases_.end()) {
    const auto target = aliases->second.find(index);
    if (target != aliases->second.end() && DeviceExists(target->second)) return target->second;
  }
  return std::string(key);
}

void CJXW::StampRouting(CBaseDev& device, RoutingIds ids) const {
  const DeviceKind* kind = kinds_.Find(device.Settings().type);
  if (kind && kind->stampRouting) kind->stampRouting(device, ids);
}

bool CJXW::CreateDevice(const DeviceSettings* settings) {
  if (!settings) return false;
  const DeviceKind* kind = kinds_.Find(settings->type);
  if (!kind || !kind->make) return false;
  const Guard table(tableLock_);
  DeviceHandle device = kind->make(gate_, *settings, callbacks_);
  return device && AddToTable(device);
}

bool CJXW::DeleteDevice(std::string_view key) {
  const Guard table(tableLock_);
  RemoveAlias(key, kAllAliases);
  DeviceHandle device = TakeFromTable(key);
  if (!device) return false;
  StopThread(*device);
  QueueForDelete(std::move(device));
  return true;
}

bool CJXW::RemoveAllDevices() {
  const Guard table(tableLock_);
  bool stopped = true;
  std::vector<std::string> keys;
  devices_.ForEach([&](std::string_view key, CBaseDev& device) {
    stopped = StopThread(device) && stopped;
    keys.emplace_back(key);
    return true;
  });
  for (const std::string& key : keys) {
    if (DeviceHandle device = TakeFromTable(key)) QueueForDelete(std::move(device));
  }
  return stopped;
}

bool CJXW::Shutdown() {
  DeviceOwner gate;
  bool done = false;
  {
    const Guard table(tableLock_);
    done = RemoveAllDevices();
    if (done) {
      ClearAliases();
      for (int round = 0; round < kShutdownRounds && deletions_.Count() > 0; ++round) {
        DeleteEnded(Reap::All);
        if (deletions_.Count() > 0) std::this_thread::sleep_for(kShutdownPause);
      }
      devices_.Flush();
    }
    // Devices made from now on pass a gate of their own.
    gate = std::exchange(gate_, std::make_shared<CallbackGate>());
    shutDown_ = true;
  }
  // Outside the lock, which the host might need inside a callback that is being waited for.
  gate->Close();
  return done;
}

bool CJXW::GetDeviceSettings(std::string_view key, DeviceSettings* out) {
  const auto* bucket = devices_.BucketOf(key);
  return out && bucket && bucket->CallWithItem(key, [&](const CBaseDev& device) {
    *out = device.Settings();
    return true;
  });
}

bool CJXW::SetOnvifEventConfig(std::string_view key, uint64_t channel,
                               const OnvifEventConfig& config) {
  const auto* bucket = devices_.BucketOf(key);
  return bucket && bucket->CallWithItem(key, [&](CBaseDev& device) {
    const DeviceKind* kind = kinds_.Find(device.Settings().type);
    return kind && kind->configureEvents && kind->configureEvents(device, channel, config);
  });
}

bool CJXW::FindDeviceByHost(std::string_view host, uint32_t port, DeviceSettings* out) {
  if (!out) return false;
  bool found = false;
  devices_.ForEach([&](std::string_view, const CBaseDev& device) {
    const DeviceSettings& settings = device.Settings();
    if (settings.host.View() != host || uint32_t{settings.port} != port) return true;
    *out = settings;
    found = true;
    return false;  // ends this bucket's walk only
  });
  return found;
}

bool CJXW::SetAlias(std::string_view key, int32_t index, std::string_view target) {
  if (target.empty()) return false;
  const Guard table(tableLock_);
  aliases_[std::string(key)][index] = target;
  return true;
}

bool CJXW::RemoveAlias(std::string_view key, int32_t index) {
  const Guard table(tableLock_);
  const auto aliases = aliases_.find(key);
  if (aliases == aliases_.end()) return true;
  if (index <= kAllAliases) {
    aliases->second.clear();
  } else {
    aliases->second.erase(index);
  }
  if (aliases->second.empty()) aliases_.erase(aliases);
  return true;
}

bool CJXW::ClearAliases() {
  const Guard table(tableLock_);
  aliases_.clear();
  return true;
}

bool CJXW::CreateGroupAudioServer(const DeviceSettings* settings) {
  if (!settings || settings->type != DeviceType::GroupAudioServer || !kinds_.makeGroupAudio) {
    return false;
  }
  const Guard table(tableLock_);
  GroupAudioServer server = kinds_.makeGroupAudio(gate_, *settings, callbacks_);
  CBaseDev* device = server.device.get();
  if (!device || !server.group || !AddToTable(server.device)) return false;
  const Guard groups(groupLock_);
  groups_.push_back({device, server.group});
  return true;
}

bool CJXW::DeleteGroupAudioServer(std::string_view key) {
  const Guard table(tableLock_);
  // Taking a group out of the table ends its source and lets its members go.
  DeviceHandle device = TakeFromTable(key);
  if (!device) return false;
  StopThread(*device);
  QueueForDelete(std::move(device));
  return true;
}

bool CJXW::AddGroupMember(std::string_view key, std::string_view member, bool relay) {
  const Guard table(tableLock_);
  CBaseDev* server = FindDevice(key);
  CBaseDev* device = FindDevice(member);
  IGroupAudio* group = server ? GroupOf(*server) : nullptr;
  if (!group || !device) return false;
  return relay ? group->SetRelaySource(*device) : group->AddMember(*device);
}

bool CJXW::RemoveGroupMember(std::string_view key, std::optional<std::string_view> member) {
  const Guard table(tableLock_);
  CBaseDev* server = FindDevice(key);
  CBaseDev* device = member ? FindDevice(*member) : nullptr;
  IGroupAudio* group = server ? GroupOf(*server) : nullptr;
  if (!group || (member && !device)) return false;
  return device ? group->RemoveMember(*device) : group->RemoveAllMembers();
}

bool CJXW::SettleGroupAudio(std::string_view key) {
  bool isGroup = false;
  {
    const Guard table(tableLock_);
    const CBaseDev* device = FindDevice(key);
    if (!device) return false;
    isGroup = device->Settings().type == DeviceType::GroupAudioServer;
  }
  if (isGroup) Clock::Sleep(kGroupSettleTime);
  return true;
}

bool CJXW::SetVideoLossTimeout(uint64_t seconds) {
  // A negative number of seconds stands for a time-out that never passes.
  corvana::SetVideoLossTimeout(Seconds(static_cast<uint32_t>(seconds)));
  devices_.ForEach([&](std::string_view key, CBaseDev& device) {
    ForwardVideoLossTimeout(key, device, seconds);
    return true;
  });
  return true;
}

void CJXW::ForwardVideoLossTimeout(std::string_view key, CBaseDev& device, uint64_t seconds) {
  device.PostCommand(key, DEVCMD_SET_VIDEO_LOSS_TIMEOUT, seconds);
}

CBaseDev* CJXW::FindDevice(std::string_view key) {
  const auto* bucket = devices_.BucketOf(key);
  return bucket ? bucket->Find(key) : nullptr;
}

bool CJXW::AddToTable(DeviceHandle& device) {
  const std::string_view key = device->Settings().key.View();
  auto* bucket = devices_.BucketOf(key);
  // A refused device stays in the caller's handle, which deletes it.
  if (!bucket || !bucket->Add(key, std::move(device))) return false;
  shutDown_ = false;
  return true;
}

CJXW::DeviceHandle CJXW::TakeFromTable(std::string_view key) {
  auto* bucket = devices_.BucketOf(key);
  DeviceHandle device = bucket ? bucket->Remove(key) : nullptr;
  if (device) ForgetGroupDevice(*device);
  return device;
}

void CJXW::ForgetGroupDevice(CBaseDev& device) {
  const Guard groups(groupLock_);
  // A group whose thread may outlive its place in the table must not send to devices that are
  // deleted after it, nor borrow their callbacks.
  if (const auto own = std::ranges::find(groups_, &device, &Group::device); own != groups_.end()) {
    IGroupAudio* group = own->group;
    groups_.erase(own);
    group->Detach();
  }
  // Nor may a group send to, or relay from, a device that is about to be deleted.
  for (const Group& entry : groups_) entry.group->Forget(device);
}

IGroupAudio* CJXW::GroupOf(CBaseDev& device) {
  if (device.Settings().type != DeviceType::GroupAudioServer) return nullptr;
  const Guard groups(groupLock_);
  const auto found = std::ranges::find(groups_, &device, &Group::device);
  return found == groups_.end() ? nullptr : found->group;
}

bool CJXW::StopThread(CBaseDev& device) {
  return !device.IsThreadRunning() ||
         device.PostCommand(device.Settings().key.View(), DEVCMD_STOP) == DeviceResult::Done;
}

void CJXW::QueueForDelete(DeviceHandle device) {
  DeleteEnded(Reap::UntilRunning);
  Defer(std::move(device));
}

void CJXW::DeleteEnded(Reap reap) {
  for (size_t left = deletions_.Count(); left > 0; --left) {
    DeviceHandle device = deletions_.Pop();
    if (!device) break;
    if (!device->IsInUse()) continue;  // no thread is in it any more: deleted here
    Defer(std::move(device));
    if (reap == Reap::UntilRunning) break;
  }
}

void CJXW::Defer(DeviceHandle device) {
  if (!deletions_.Push(std::move(device))) LeaveUndeleted(std::move(device));
}

void CJXW::ReleaseDevice(std::string_view, DeviceHandle device) {
  for (int check = 0; check < kReleaseChecks; ++check) {
    if (!device->IsInUse()) return;  // deleted with the handle
    std::this_thread::sleep_for(kReleasePause);
  }
  LeaveUndeleted(std::move(device));
}

void CJXW::LeaveUndeleted(DeviceHandle device) {
  // Deleting a device waits for its thread, which may never end. Its gate is closed, or closes at
  // shutdown, so it no longer reaches the host.
  static_cast<void>(device.release());
}

}  // namespace corvana
