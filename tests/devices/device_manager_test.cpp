/*
 * Drives the device manager CJXW with fake devices that record what happens to them. The manager
 * makes them through kTestKinds and MakeTestGroup, and they report to the Ledger behind g_ledger,
 * which the fixture sets up before a test body and clears once the manager is gone. Tests send
 * commands through Command, or through Send where the record's result matters too. A device takes
 * a command in the caller's thread but executes it in its own, so tests wait with WaitUntil before
 * they compare Done(). At the end of each test the fixture checks that the keys made and the keys
 * deleted are the same.
 */
#include "devices/device_manager.h"

#include <gmock/gmock.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "devices/video_loss.h"
#include "support/wait.h"

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// The test devices refuse a command with this p4; the entry of the slow code waits for the test.
constexpr uint64_t kRefuse = 0xBAD;
constexpr DeviceCommandCode kSlowCode = DEVCMD_PTZ;

class TestDevice;

// What the test devices of one test did.
struct Ledger {
  // Guards the lists, which are written from the test's thread and from others. Add and Copy take
  // it themselves, so a caller must not hold it already.
  std::mutex mutex;
  // A device enters in its constructor and leaves in its destructor, so a pointer found here under
  // the mutex is to a device not yet destroyed.
  std::vector<TestDevice*> alive;
  std::vector<std::string> made;
  std::vector<std::string> deleted;
  std::vector<std::pair<std::string, RoutingIds>> stamps;
  std::vector<std::string> groupCalls;
  std::function<void()> slowEntry;  // runs inside the slow command's entry

  template <typename T>
  void Add(std::vector<T>& list, T item) {
    const std::lock_guard guard(mutex);
    list.push_back(std::move(item));
  }
  // Returns a copy, so that a matcher can go through it without the lock while devices go on
  // writing.
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& list) {
    const std::lock_guard guard(mutex);
    return list;
  }
};
// The factories receive an owner, settings and callbacks but nothing of the test, so the devices
// find the ledger through this pointer.
Ledger* g_ledger = nullptr;

struct Executed {
  DeviceCommandCode code;
  uint64_t p1;
  bool operator==(const Executed&) const = default;
};

// A device whose thread writes down the commands that it executes. Its stop can be held back, and
// while it is, the thread keeps calling the host.
class TestDevice : public CBaseDev {
 public:
  TestDevice(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks)
      : CBaseDev(std::move(owner), settings, callbacks) {
    g_ledger->Add(g_ledger->made, settings.key.Str());
    g_ledger->Add(g_ledger->alive, this);
  }
  ~TestDevice() override {
    // The thread has to end before anything else here: it runs OnThreadRun of this class and uses
    // mutex_ and executed_, which are gone once this destructor is done.
    StopAndJoin();
    g_ledger->Add(g_ledger->deleted, Settings().key.Str());
    // The erase needs the lock by hand; the Add above has already released it, as std::mutex
    // cannot be locked twice by one thread.
    const std::lock_guard guard(g_ledger->mutex);
    std::erase(g_ledger->alive, this);
  }

  DeviceResult ExecCommand(const CommandRecord& command) override {
    // A refused command returns before the base class sees it, so it never appears in Done().
    if (command.p4 == kRefuse) return DeviceResult::Failed;
    // Runs in the thread of whoever sent the command, which lets a test keep the manager inside a
    // device's ExecCommand.
    if (command.code == kSlowCode && g_ledger->slowEntry) g_ledger->slowEntry();
    return CBaseDev::ExecCommand(command);
  }

  std::vector<Executed> Done() {
    const std::lock_guard guard(mutex_);
    return executed_;
  }
  bool HasDone(Executed command) { return std::ranges::count(Done(), command) > 0; }

  void HoldStop(bool hold) { holdStop_ = hold; }

 protected:
  // One pass of the device's thread: true asks for another, false ends it. DEVCMD_STOP merely sets
  // a flag, so while the stop is held each further pass delivers a frame to the host and goes on.
  // When the hold is lifted, the next pass returns false.
  bool OnThreadRun() override {
    if (QueuedCommandPtr command = Commands().Pop(10ms)) {
      const std::lock_guard guard(mutex_);
      executed_.push_back({command->code, command->p1});
      if (command->code == DEVCMD_STOP) stopped_ = true;
    }
    if (!stopped_) return true;
    if (!holdStop_) return false;
    DeliverFrame(*MakeRecord(FrameRecordType::Metadata));
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Executed> executed_;
  std::atomic<bool> stopped_ = false;
  // Set from the test's thread and read by the device's, hence atomic.
  std::atomic<bool> holdStop_ = false;
};

// Keeps no members. It writes each group call into the ledger as text, such as "group add cam1",
// so that the order of calls can be compared.
class TestGroup : public TestDevice, public IGroupAudio {
 public:
  using TestDevice::TestDevice;

  bool AddMember(CBaseDev& member) override { return Call("add", member); }
  bool SetRelaySource(CBaseDev& member) override { return Call("relay", member); }
  bool RemoveMember(CBaseDev& member) override { return Call("remove", member); }
  bool RemoveAllMembers() override {
    g_ledger->Add(g_ledger->groupCalls, Settings().key.Str() + " remove all");
    return true;
  }
  bool Forget(CBaseDev& device) override { return Call("forget", device); }
  void Detach() override { g_ledger->Add(g_ledger->groupCalls, Settings().key.Str() + " detach"); }

 private:
  bool Call(const std::string& what, CBaseDev& member) {
    g_ledger->Add(g_ledger->groupCalls,
                  Settings().key.Str() + " " + what + " " + member.Settings().key.Str());
    return true;
  }
};

std::unique_ptr<CBaseDev> MakeTestDevice(DeviceOwner owner, const DeviceSettings& settings,
                                         const HostCallbacks& callbacks) {
  return std::make_unique<TestDevice>(std::move(owner), settings, callbacks);
}

void StampTestDevice(CBaseDev& device, RoutingIds ids) {
  g_ledger->Add(g_ledger->stamps, std::pair(device.Settings().key.Str(), ids));
}

GroupAudioServer MakeTestGroup(DeviceOwner owner, const DeviceSettings& settings,
                               const HostCallbacks& callbacks) {
  auto server = std::make_unique<TestGroup>(std::move(owner), settings, callbacks);
  // Taken before the move, which leaves server null. Both members of the result refer to one
  // object, and the plain pointer is good for as long as the owning one keeps it.
  IGroupAudio* group = server.get();
  return {std::move(server), group};
}

// Cameras can be made; recorders are known to this table but cannot be made from it.
constexpr DeviceKind kTestKinds[] = {
    {DeviceType::RtspCamera, &MakeTestDevice, &StampTestDevice},
    {DeviceType::RecorderPlayback},
};

DeviceSettings Settings(std::string_view key, DeviceType type = DeviceType::RtspCamera,
                        std::string_view host = "10.0.0.1", uint16_t port = 554) {
  DeviceSettings settings;
  settings.key = key;
  settings.type = type;
  settings.host = host;
  settings.port = port;
  return settings;
}

class Host {
 public:
  HostCallbacks Callbacks() {
    // A lambda without captures can serve as a plain function pointer; the context brings the Host
    // back.
    return {
        .frame = [](FrameRecord*, void* context) { return ++static_cast<Host*>(context)->frames; },
        .context = this};
  }
  // Device threads count up while the test reads.
  std::atomic<int> frames = 0;
};

class DeviceManager : public testing::Test {
 protected:
  DeviceManager() { g_ledger = &ledger_; }
  ~DeviceManager() override {
    // The manager goes first, because its end deletes the devices that are left and their
    // destructors still write to the ledger. Only then can the lists be compared and g_ledger be
    // cleared.
    manager_.reset();
    // Duplicates count: a key made twice must be deleted twice.
    EXPECT_THAT(ledger_.deleted, UnorderedElementsAreArray(ledger_.made));
    g_ledger = nullptr;
    // The time-out belongs to the process, so a changed value would leak into later tests.
    SetVideoLossTimeout(kDefaultVideoLossTimeout);
  }

  bool Create(const DeviceSettings& settings) {
    return manager_->Command("", DEVCMD_CREATE_DEVICE, ToParam(&settings));
  }
  bool Create(std::string_view key) { return Create(Settings(key)); }

  // The reference outlives the lock. It holds until the manager deletes the device, so a test that
  // removes one must not use it after that point.
  TestDevice& Device(std::string_view key) {
    const std::lock_guard guard(ledger_.mutex);
    const auto found = std::ranges::find_if(
        ledger_.alive, [&](TestDevice* device) { return device->Settings().key.View() == key; });
    EXPECT_NE(found, ledger_.alive.end()) << key;
    return **found;
  }

  // Dispatches and gives the record's result as well.
  std::pair<bool, DeviceResult> Send(std::string_view key, DeviceCommandCode code, uint64_t p1 = 0,
                                     uint64_t p2 = 0, uint64_t p3 = 0, uint64_t p4 = 0) {
    CommandRecord command{.code = code, .p1 = p1, .p2 = p2, .p3 = p3, .p4 = p4};
    command.name = key;
    const bool accepted = manager_->Dispatch(command);
    return {accepted, command.result};
  }

  Ledger ledger_;
  Host host_;
  // Declared after the ledger and the host, which it needs while it lives.
  std::unique_ptr<CJXW> manager_ =
      std::make_unique<CJXW>(host_.Callbacks(), DeviceKinds{kTestKinds, &MakeTestGroup});
};

using Sent = std::pair<bool, DeviceResult>;

TEST_F(DeviceManager, CreatesOnlyWhatItCanMakeAndNeverTwiceUnderOneKey) {
  ASSERT_TRUE(Create("cam"));
  EXPECT_FALSE(Device("cam").IsThreadRunning());

  EXPECT_FALSE(Create("cam"));
  EXPECT_FALSE(Create(Settings("unknown", DeviceType{12345})));
  // This type has a row in kTestKinds but no factory. A group is refused below for another reason:
  // it is made by DEVCMD_CREATE_GROUP_AUDIO.
  EXPECT_FALSE(Create(Settings("recorder", DeviceType::RecorderPlayback)));
  EXPECT_FALSE(Create(Settings("group", DeviceType::GroupAudioServer)));
  EXPECT_FALSE(manager_->Command("", DEVCMD_CREATE_DEVICE, 0));
  // The second object for the key was made and deleted at once; the first stays.
  EXPECT_THAT(ledger_.Copy(ledger_.made), ElementsAre("cam", "cam"));
  EXPECT_THAT(ledger_.Copy(ledger_.deleted), ElementsAre("cam"));
  EXPECT_EQ(Send("cam", DEVCMD_CONNECT_VIDEO), Sent(true, DeviceResult::Done));
}

TEST_F(DeviceManager, ForwardsToTheDeviceOfTheKeyAndStartsItsThreadFirst) {
  ASSERT_TRUE(Create("user:pw@cam:554/live"));
  TestDevice& device = Device("user:pw@cam:554/live");

  EXPECT_EQ(Send("user:pw@cam:554/live", DEVCMD_CONNECT_VIDEO, 7), Sent(true, DeviceResult::Done));
  EXPECT_TRUE(device.IsThreadRunning());
  // The thread's name leaves out the user and password in front of the @.
  EXPECT_EQ(device.Name(), "CBaseDev-cam:554/live");
  // Codes of the manager's range without an operation of its own are the device's.
  EXPECT_EQ(Send("user:pw@cam:554/live", DeviceCommandCode{0x100003}),
            Sent(true, DeviceResult::Done));
  // Not passed on, yet the result stays Done; the return value alone tells. Compare Failed from
  // the device and Unreachable for an unknown key below.
  EXPECT_EQ(Send("user:pw@cam:554/live", DEVCMD_MANAGER_NOP), Sent(false, DeviceResult::Done));
  EXPECT_EQ(Send("user:pw@cam:554/live", DEVCMD_PTZ, 0, 0, 0, kRefuse),
            Sent(false, DeviceResult::Failed));
  EXPECT_EQ(Send("elsewhere", DEVCMD_CONNECT_VIDEO), Sent(false, DeviceResult::Unreachable));

  // Five commands were sent, but the no-op, the refused one and the one for an unknown key leave
  // no trace here.
  ASSERT_TRUE(test::WaitUntil([&] { return device.Done().size() == 2; }));
  EXPECT_THAT(device.Done(), ElementsAre(Executed{DEVCMD_CONNECT_VIDEO, 7},
                                         Executed{DeviceCommandCode{0x100003}, 0}));
}

TEST_F(DeviceManager, DeletesARemovedDeviceOnlyOnceItsThreadHasEnded) {
  for (const char* key : {"held", "idle", "last"}) ASSERT_TRUE(Create(key));
  TestDevice& held = Device("held");
  // Keeps the thread alive past its stop, so that the removal cannot finish at once.
  held.HoldStop(true);
  ASSERT_TRUE(Send("held", DEVCMD_CONNECT_VIDEO).first);

  EXPECT_TRUE(manager_->Command("held", DEVCMD_DELETE_DEVICE));
  // The key leaves the table with the first removal, even though the object still exists.
  EXPECT_FALSE(manager_->Command("held", DEVCMD_DELETE_DEVICE));
  ASSERT_TRUE(test::WaitUntil([&] { return held.HasDone({DEVCMD_STOP, 0}); }));
  // The next removal finds the first still running and leaves both waiting.
  EXPECT_TRUE(manager_->Command("idle", DEVCMD_DELETE_DEVICE));
  EXPECT_THAT(ledger_.Copy(ledger_.deleted), IsEmpty());

  held.HoldStop(false);
  ASSERT_TRUE(test::WaitUntil([&] { return !held.IsThreadRunning(); }));
  // This removal clears away the two that were waiting, but "last" itself stays until the
  // shutdown.
  EXPECT_TRUE(manager_->Command("last", DEVCMD_DELETE_DEVICE));
  EXPECT_THAT(ledger_.Copy(ledger_.deleted), ElementsAre("held", "idle"));

  EXPECT_TRUE(manager_->Command("", DEVCMD_SHUTDOWN));
  EXPECT_THAT(ledger_.Copy(ledger_.deleted), ElementsAre("held", "idle", "last"));
}

TEST_F(DeviceManager, RedirectsListeningAndTalkThroughAliases) {
  for (const char* key : {"front", "speaker"}) ASSERT_TRUE(Create(key));
  const auto text = [](const char* value) { return ToParam(value); };
  constexpr uint64_t kIds = 0x12'345678;  // routing byte 0x12, id 0x345678

  EXPECT_EQ(Send("front", DEVCMD_SET_ALIAS, CJXW::kListeningAlias, text("speaker")),
            Sent(true, DeviceResult::Done));
  // An alias to an unknown key is accepted, since the target is looked up when a command comes,
  // not when the alias is set.
  EXPECT_EQ(Send("front", DEVCMD_SET_ALIAS, CJXW::kTalkAlias, text("nobody")),
            Sent(true, DeviceResult::Done));
  EXPECT_EQ(Send("front", DEVCMD_SET_ALIAS, CJXW::kTalkAlias, text("")),
            Sent(false, DeviceResult::Done));

  EXPECT_TRUE(Send("front", DEVCMD_CONNECT_AUDIO, kIds).first);
  // Disconnecting follows the listening alias as well, so it reaches the same device as the
  // connect.
  EXPECT_TRUE(Send("front", DEVCMD_DISCONNECT_AUDIO, 0).first);
  // A talk alias to a missing device is passed over; talk carries its ids in p3.
  EXPECT_TRUE(Send("front", DEVCMD_TALK, 0, 1, kIds + 1).first);
  // A device that refuses still counts as reached.
  EXPECT_EQ(Send("front", DEVCMD_DISCONNECT_AUDIO, 0, 0, 0, kRefuse),
            Sent(true, DeviceResult::Failed));
  EXPECT_TRUE(manager_->Command("front", DEVCMD_REMOVE_ALIAS, CJXW::kAllAliases));
  // Without aliases the same command now stays with "front".
  EXPECT_TRUE(Send("front", DEVCMD_CONNECT_AUDIO, kIds + 2).first);
  EXPECT_EQ(Send("nobody", DEVCMD_CONNECT_AUDIO), Sent(false, DeviceResult::Unreachable));

  ASSERT_TRUE(test::WaitUntil(
      [&] { return Device("front").Done().size() == 2 && Device("speaker").Done().size() == 2; }));
  EXPECT_THAT(Device("speaker").Done(), ElementsAre(Executed{DEVCMD_CONNECT_AUDIO, kIds},
                                                    Executed{DEVCMD_DISCONNECT_AUDIO, 0}));
  // The TALK entry shows 0 because Executed keeps p1, while talk has its ids in p3.
  EXPECT_THAT(Device("front").Done(),
              ElementsAre(Executed{DEVCMD_TALK, 0}, Executed{DEVCMD_CONNECT_AUDIO, kIds + 2}));
  const auto stamps = ledger_.Copy(ledger_.stamps);
  // Two connects and one talk were stamped; the disconnects, which carried no ids, were not.
  ASSERT_EQ(stamps.size(), 3u);
  const std::pair<std::string, uint32_t> expected[] = {
      {"speaker", 0x345678}, {"front", 0x345679}, {"front", 0x34567A}};
  for (size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(stamps[i].first, expected[i].first);
    // Adding 1 or 2 to kIds changes the low 24 bits alone: 0x345678 becomes 0x345679 and 0x34567A,
    // and the routing byte stays 0x12.
    EXPECT_EQ(stamps[i].second.route, 0x12u);
    EXPECT_EQ(static_cast<uint32_t>(stamps[i].second.id), expected[i].second);
  }
}

TEST_F(DeviceManager, CopiesTheSettingsOfADeviceByKeyOrByHost) {
  ASSERT_TRUE(Create(Settings("a", DeviceType::RtspCamera, "10.0.0.1", 554)));
  ASSERT_TRUE(Create(Settings("b", DeviceType::RtspCamera, "10.0.0.2", 8554)));
  DeviceSettings out;

  EXPECT_FALSE(manager_->Command("", DEVCMD_GET_SETTINGS, 0));
  EXPECT_EQ(Send("", DEVCMD_GET_SETTINGS, ToParam("b"), ToParam(&out)).first, true);
  EXPECT_EQ(out.host.View(), "10.0.0.2");
  EXPECT_FALSE(Send("", DEVCMD_GET_SETTINGS, ToParam("c"), ToParam(&out)).first);
  // A null target for the copy is refused, even for a key that exists.
  EXPECT_FALSE(Send("", DEVCMD_GET_SETTINGS, ToParam("b"), 0).first);

  // Host and port must both match in full. "10.0.0" is just the beginning of a known host, and 554
  // + 0x10000 is 66090, which would turn into 554 if it were cut to 16 bits.
  const struct {
    const char* host;
    uint64_t port;
    const char* found;
  } cases[] = {{"10.0.0.1", 554, "a"},
               {"10.0.0.2", 8554, "b"},
               {"10.0.0.2", 554, nullptr},
               {"10.0.0", 554, nullptr},
               {"10.0.0.1", 554 + 0x10000, nullptr}};
  for (const auto& [host, port, found] : cases) {
    DeviceSettings match;
    // The double negation makes the expected result from the pointer: null means no match.
    EXPECT_EQ(Send("", DEVCMD_FIND_BY_HOST, ToParam(host), port, ToParam(&match)).first, !!found)
        << host << ":" << port;
    if (found) {
      EXPECT_EQ(match.key.View(), found);
    }
  }
}

TEST_F(DeviceManager, SetsTheVideoLossTimeOutForTheProcessAndTellsEveryDevice) {
  // Works with no device in the table; p1 is in seconds.
  EXPECT_TRUE(manager_->Command("", DEVCMD_SET_VIDEO_LOSS_TIMEOUT, 20));
  EXPECT_EQ(VideoLossTimeout(), 20s);

  for (const char* key : {"a", "b"}) {
    ASSERT_TRUE(Create(key));
    // A device's thread starts with its first command, and without it the time-out would not be
    // executed.
    ASSERT_TRUE(Send(key, DEVCMD_CONNECT_VIDEO).first);
  }
  EXPECT_TRUE(manager_->Command("", DEVCMD_SET_VIDEO_LOSS_TIMEOUT, 30));
  EXPECT_EQ(VideoLossTimeout(), 30s);
  for (const char* key : {"a", "b"}) {
    TestDevice& device = Device(key);
    EXPECT_TRUE(test::WaitUntil([&] {
      return device.HasDone({DEVCMD_SET_VIDEO_LOSS_TIMEOUT, 30});
    })) << key;
  }
}

TEST_F(DeviceManager, NoDeviceCallsTheHostOnceShutdownHasReturned) {
  ASSERT_TRUE(Create("stuck"));
  TestDevice& device = Device("stuck");
  device.HoldStop(true);
  ASSERT_TRUE(Send("stuck", DEVCMD_CONNECT_VIDEO).first);

  // Succeeds although the held thread never ends; the manager waits for a time and then cuts the
  // device off from the host.
  EXPECT_TRUE(manager_->Shutdown());
  const int frames = host_.frames;
  EXPECT_GT(frames, 0);  // the stopped thread called the host while the manager waited for it
  EXPECT_TRUE(device.IsThreadRunning());
  EXPECT_FALSE(Send("stuck", DEVCMD_CONNECT_VIDEO).first);
  // The thread still tries to deliver a frame on every pass, and a pass waits 10 ms at most for a
  // command. An unchanged count after 200 ms therefore means that the calls no longer get through.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host_.frames, frames);

  // Once its thread has ended the manager deletes it at last.
  device.HoldStop(false);
  // The fixture's destructor expects each device to be deleted, which needs a thread that has
  // ended.
  ASSERT_TRUE(test::WaitUntil([&] { return !device.IsThreadRunning(); }));
}

TEST_F(DeviceManager, RemovingADeviceWaitsForItsCommandWhileOtherKeysGoOn) {
  // Two keys of different buckets.
  const std::string busy = "busy", other = "other";
  // Keys that share a bucket could hold each other up, and the test would then say nothing about
  // independent ones.
  ASSERT_NE(HashString(busy) % CJXW::kBucketCount, HashString(other) % CJXW::kBucketCount);
  for (const std::string& key : {busy, other}) ASSERT_TRUE(Create(key));

  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  ledger_.slowEntry = [&] {
    entered.set_value();
    released.wait();
  };
  auto command = std::async(std::launch::async, [&] { return Send(busy, kSlowCode); });
  // Waits until the command is really inside the device; without this the calls below could run
  // before it and prove nothing.
  entered.get_future().wait();
  ledger_.slowEntry = nullptr;

  // While the busy device takes its command, the manager serves other keys and its own table.
  EXPECT_EQ(Send(other, DEVCMD_CONNECT_VIDEO), Sent(true, DeviceResult::Done));
  // Even an alias for the busy key can be set, so the manager does not hold its table while a
  // device takes a command.
  EXPECT_TRUE(Send(busy, DEVCMD_SET_ALIAS, CJXW::kListeningAlias, ToParam(other.c_str())).first);
  auto removal = std::async(std::launch::async, [&] { return manager_->DeleteDevice(busy); });
  // The removal must still be waiting after 100 ms, as deleting the device now would pull it from
  // under the running command.
  EXPECT_EQ(removal.wait_for(100ms), std::future_status::timeout);
  EXPECT_THAT(ledger_.Copy(ledger_.deleted), IsEmpty());

  release.set_value();
  // The command that was under way completes normally; the removal follows, and later commands
  // find no device.
  EXPECT_EQ(command.get(), Sent(true, DeviceResult::Done));
  EXPECT_TRUE(removal.get());
  EXPECT_FALSE(Send(busy, DEVCMD_CONNECT_VIDEO).first);
}

TEST_F(DeviceManager, PassesGroupCommandsToTheGroupServer) {
  const DeviceSettings group = Settings("group", DeviceType::GroupAudioServer);
  const DeviceSettings camera = Settings("cam0");
  // The settings of a camera are not accepted for a group.
  EXPECT_FALSE(manager_->Command("", DEVCMD_CREATE_GROUP_AUDIO, ToParam(&camera)));
  ASSERT_TRUE(manager_->Command("", DEVCMD_CREATE_GROUP_AUDIO, ToParam(&group)));
  EXPECT_FALSE(manager_->Command("", DEVCMD_CREATE_GROUP_AUDIO, ToParam(&group)));
  for (const char* key : {"cam1", "cam2", "cam3"}) ASSERT_TRUE(Create(key));

  EXPECT_TRUE(Send("group", DEVCMD_GROUP_ADD_MEMBER, ToParam("cam1")).first);
  // With p2 set to 1 the member becomes the relay source, which the ledger shows as "group relay
  // cam2".
  EXPECT_TRUE(Send("group", DEVCMD_GROUP_ADD_MEMBER, ToParam("cam2"), 1).first);
  EXPECT_FALSE(Send("group", DEVCMD_GROUP_ADD_MEMBER, ToParam("nobody")).first);
  // The key must name a group server; "cam3" exists but is a plain device.
  EXPECT_FALSE(Send("cam3", DEVCMD_GROUP_ADD_MEMBER, ToParam("cam1")).first);
  EXPECT_TRUE(Send("group", DEVCMD_GROUP_REMOVE_MEMBER, ToParam("cam1")).first);
  EXPECT_TRUE(Send("group", DEVCMD_GROUP_REMOVE_ALL).first);
  // A member that leaves the table leaves the group too.
  EXPECT_TRUE(manager_->Command("cam3", DEVCMD_DELETE_DEVICE));

  const auto settled = std::chrono::steady_clock::now();
  // Holds the caller for at least kGroupSettleTime when the key is a group. An ordinary device is
  // accepted too, and an unknown key is not.
  EXPECT_TRUE(manager_->Command("group", DEVCMD_GROUP_SETTLE));
  EXPECT_GE(std::chrono::steady_clock::now() - settled, CJXW::kGroupSettleTime);
  EXPECT_TRUE(manager_->Command("cam1", DEVCMD_GROUP_SETTLE));
  EXPECT_FALSE(manager_->Command("nobody", DEVCMD_GROUP_SETTLE));

  EXPECT_FALSE(manager_->Command("cam1", DEVCMD_GROUP_REMOVE_ALL));
  EXPECT_TRUE(manager_->Command("group", DEVCMD_DELETE_GROUP_AUDIO));
  EXPECT_FALSE(Send("group", DEVCMD_GROUP_ADD_MEMBER, ToParam("cam2")).first);
  // The list is exact, so it also proves that the refused commands never reached the group. "cam3"
  // was never a member, yet its removal is announced, and deleting the group detaches it.
  EXPECT_THAT(ledger_.Copy(ledger_.groupCalls),
              ElementsAre("group add cam1", "group relay cam2", "group remove cam1",
                          "group remove all", "group forget cam3", "group detach"));
}

}  // namespace
}  // namespace corvana
