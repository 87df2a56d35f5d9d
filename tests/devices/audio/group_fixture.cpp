/*
 * Runs the build's group audio server inside a manager whose other devices are recording fakes. A
 * command from a test goes through the manager to the group or to a fake, and ends for a fake in
 * FakeMember::ExecCommand, which writes it down. Frames and notifications for the host come back
 * through Callbacks() into lists of the fixture. The manager owns the fakes, so tests find them
 * through a global list that a fake joins when built and leaves when destroyed. Tests read all
 * this while device threads write it, hence the mutexes.
 */
#include "devices/audio/group_fixture.h"

#include <algorithm>

#include "devices/audio/group_audio_server.h"
#include "support/tone.h"

namespace corvana::test {
namespace {

constexpr Milliseconds kFakeStep = 2ms;

// The fixture's destructor takes a fake's own mutex_ while it holds this one, so the opposite
// order must not be used anywhere.
std::mutex g_fakesMutex;
std::vector<FakeMember*> g_fakes;  // a key may come again while its last device waits for deletion

DeviceSettings SettingsOf(std::string_view key, DeviceType type) {
  DeviceSettings settings;
  settings.key = key;
  settings.name = key;
  settings.type = type;
  settings.channelCount = 1;
  return settings;
}

}  // namespace

FakeMember::FakeMember(DeviceOwner owner, const DeviceSettings& settings,
                       const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {
  const std::lock_guard guard(g_fakesMutex);
  g_fakes.push_back(this);
}

FakeMember::~FakeMember() {
  // A send held in ExecCommand is let go first. The thread is then joined here and not left to the
  // base class, because OnThreadRun uses members of this class that are gone by the time the base
  // destructor runs.
  Release();
  StopAndJoin();
  const std::lock_guard guard(g_fakesMutex);
  std::erase(g_fakes, this);
}

// Audio pieces go to pieces_ and nowhere else, so Codes() shows only the other commands, and a
// piece is handled wholly on the caller's thread.
DeviceResult FakeMember::ExecCommand(const CommandRecord& command) {
  if (command.code != DEVCMD_AUDIO_DATA) {
    {
      const std::lock_guard guard(mutex_);
      codes_.push_back(command.code);
    }
    return CBaseDev::ExecCommand(command);
  }
  std::unique_lock lock(mutex_);
  const auto* bytes = FromParam<const uint8_t>(command.p3);
  // p2 is the size in bytes and p3 the address. The bytes are copied for later comparison; the
  // address is kept only to tell whether members were handed the same buffer, and must not be read
  // through. Being stored before the wait, a piece that is held already counts: a stalled member
  // shows one piece.
  pieces_.push_back({ByteVector(bytes, bytes + command.p2), bytes, Clock::Now()});
  inSend_ = true;
  // The wait gives up mutex_, so PieceCount() and Release() still work while the sender is held
  // here.
  released_.wait(lock, [this] { return !stalled_; });
  inSend_ = false;
  return DeviceResult::Done;
}

void FakeMember::Stall() {
  const std::lock_guard guard(mutex_);
  stalled_ = true;
}

void FakeMember::Release() {
  {
    const std::lock_guard guard(mutex_);
    stalled_ = false;
  }
  released_.notify_all();
}

std::vector<DeviceCommandCode> FakeMember::Codes() const {
  const std::lock_guard guard(mutex_);
  return codes_;
}

size_t FakeMember::CountOf(DeviceCommandCode code) const {
  // Codes() takes the lock and returns a copy; taking mutex_ here as well would deadlock, since it
  // is not recursive.
  return static_cast<size_t>(std::ranges::count(Codes(), code));
}

std::vector<FakeMember::Piece> FakeMember::Pieces() const {
  const std::lock_guard guard(mutex_);
  return pieces_;
}

size_t FakeMember::PieceCount() const {
  const std::lock_guard guard(mutex_);
  return pieces_.size();
}

// One pass takes at most one command, then delivers one audio and one video record if connected. A
// disconnect takes effect in the same pass, so no record follows it.
bool FakeMember::OnThreadRun() {
  if (const QueuedCommandPtr command = Commands().Pop(kFakeStep)) {
    if (command->code == DEVCMD_STOP) return false;
    if (command->code == DEVCMD_CONNECT_AUDIO) connected_ = true;
    if (command->code == DEVCMD_DISCONNECT_AUDIO) connected_ = false;
  }
  if (connected_) {
    FrameRecordPtr audio = MakeRecord(FrameRecordType::Audio);
    ByteVector count(8);
    // Lowest byte first: a count of 258 becomes 2, 1 and six zeros. The count is not reset on a
    // new connection, so a number identifies one record over the fake's whole life.
    for (size_t i = 0; i < count.size(); ++i) count[i] = static_cast<uint8_t>(sent_ >> (8 * i));
    ++sent_;
    audio->Audio().data = MediaBuffer(count);
    DeliverFrame(*audio);
    DeliverFrame(*MakeRecord(FrameRecordType::Video));
  }
  return true;
}

GroupAudio::GroupAudio() {
  // Both families are fakes here; the group is the one of this build.
  static constexpr DeviceKind kKinds[] = {
      {DeviceType::RtspCamera, &MakeFake},
      {DeviceType::NativeAudioServer, &MakeFake},
  };
  manager_ = std::make_unique<CJXW>(Callbacks(), DeviceKinds{kKinds, &MakeGroupAudioServer});
  const DeviceSettings group = SettingsOf("group", DeviceType::GroupAudioServer);
  EXPECT_TRUE(manager_->Command("", DEVCMD_CREATE_GROUP_AUDIO, ToParam(&group)));
}

GroupAudio::~GroupAudio() {
  {
    // A fake still stalled by a test that failed midway would otherwise keep the group's sender
    // waiting during the teardown.
    const std::lock_guard guard(g_fakesMutex);
    for (FakeMember* fake : g_fakes) fake->Release();
  }
  // Done without g_fakesMutex, which the fakes' destructors take. It is also done by hand because
  // manager_ is declared before the mutex and lists that the callbacks use, and would otherwise
  // outlive them.
  manager_.reset();
  const std::lock_guard guard(g_fakesMutex);
  EXPECT_TRUE(g_fakes.empty()) << "a device outlived its manager";
}

std::unique_ptr<CBaseDev> GroupAudio::MakeFake(DeviceOwner owner, const DeviceSettings& settings,
                                               const HostCallbacks& callbacks) {
  return std::make_unique<FakeMember>(std::move(owner), settings, callbacks);
}

FakeMember& GroupAudio::Add(std::string_view key, DeviceType type, bool relay) {
  const DeviceSettings settings = SettingsOf(key, type);
  EXPECT_TRUE(manager_->Command("", DEVCMD_CREATE_DEVICE, ToParam(&settings)));
  EXPECT_TRUE(ToGroup(DEVCMD_GROUP_ADD_MEMBER, ToParam(settings.key.CStr()), relay ? 1 : 0));
  return Member(key);
}

FakeMember& GroupAudio::Member(std::string_view key) {
  FakeMember* fake = Find(key);
  EXPECT_NE(fake, nullptr) << key;
  return *fake;
}

FakeMember* GroupAudio::Find(std::string_view key) {
  const std::lock_guard guard(g_fakesMutex);
  // Searched from the newest, so a key used again gives the new device and not the one still
  // waiting for deletion. The pointer is good only until the manager destroys the device.
  const auto found = std::ranges::find_if(g_fakes.rbegin(), g_fakes.rend(), [&](FakeMember* fake) {
    return fake->Settings().key.View() == key;
  });
  return found == g_fakes.rend() ? nullptr : *found;
}

bool GroupAudio::Send(std::string_view key, DeviceCommandCode code, uint64_t p1, uint64_t p2,
                      uint64_t p3) {
  CommandRecord command{.code = code, .p1 = p1, .p2 = p2, .p3 = p3};
  command.name = key;
  return manager_->Dispatch(command);
}

HostCallbacks GroupAudio::Callbacks() {
  return {.frame =
              [](FrameRecord* record, void* context) {
                auto& self = *static_cast<GroupAudio*>(context);
                // Copied, so that tests can look at it after the callback has returned. Records
                // other than audio keep empty bytes.
                HostRecord copy{record->name.Str(), record->type, {}};
                if (const auto* audio = std::get_if<AudioTail>(&record->tail)) {
                  copy.bytes.assign(audio->data.View().begin(), audio->data.View().end());
                }
                // Several device threads may deliver at once.
                const std::lock_guard guard(self.mutex_);
                self.records_.push_back(std::move(copy));
                return 0;
              },
          .notify =
              [](JXW_NOTIFY_DATA* data, void* context) {
                auto& self = *static_cast<GroupAudio*>(context);
                const std::lock_guard guard(self.mutex_);
                self.notifications_.emplace_back(data->code, data->deviceName.Str());
                return 1;
              },
          .context = this};
}

std::vector<HostRecord> GroupAudio::HostRecords(std::string_view device,
                                                FrameRecordType type) const {
  const std::lock_guard guard(mutex_);
  std::vector<HostRecord> records;
  std::ranges::copy_if(records_, std::back_inserter(records), [&](const HostRecord& record) {
    return record.device == device && record.type == type;
  });
  return records;
}

std::vector<std::pair<NotifyCode, std::string>> GroupAudio::Notifications() const {
  const std::lock_guard guard(mutex_);
  return notifications_;
}

std::vector<int16_t> DecodeMuLaw(const std::vector<FakeMember::Piece>& pieces) {
  std::vector<int16_t> samples;
  for (const FakeMember::Piece& piece : pieces) {
    // One byte gives one sample, so 50 pieces of 160 bytes decode to 8000 samples, one second at
    // kRate.
    std::ranges::transform(piece.bytes, std::back_inserter(samples), &MuLawToLinear);
  }
  return samples;
}

}  // namespace corvana::test
