#include "foundation/threads/base_dev.h"

#include <gmock/gmock.h>

#include <string>

#include "support/wait.h"

namespace corvana {
namespace {

using testing::ElementsAre;

constexpr std::string_view kKey = "user:pass@host:554/path";

DeviceSettings CameraSettings() {
  DeviceSettings settings;
  settings.key = kKey;
  settings.name = "Front door";
  settings.type = DeviceType::RtspCamera;
  return settings;
}

// A device whose loop executes queued commands by writing down their codes, and ends on a stop.
class RecordingDevice : public CBaseDev {
 public:
  explicit RecordingDevice(const HostCallbacks& callbacks = {}, DeviceOwner owner = nullptr)
      : CBaseDev(std::move(owner), CameraSettings(), callbacks) {}
  ~RecordingDevice() override { StopAndJoin(); }

  using CBaseDev::Commands;

  std::vector<DeviceCommandCode> Executed() {
    const std::lock_guard guard(mutex_);
    return executed_;
  }

 protected:
  bool OnThreadRun() override {
    QueuedCommandPtr command = Commands().Pop(100ms);
    if (!command) return true;
    const std::lock_guard guard(mutex_);
    executed_.push_back(command->code);
    return command->code != DEVCMD_STOP;
  }

 private:
  std::mutex mutex_;
  std::vector<DeviceCommandCode> executed_;
};

TEST(BaseDev, QueuedCommandsCarryTheDevicesOwnKey) {
  RecordingDevice device;
  const std::string longName(600, 'n');
  EXPECT_EQ(device.PostCommand(longName, DEVCMD_PTZ, 1, 2, 3, 4), DeviceResult::Done);
  EXPECT_EQ(device.PostCommand("alias", DEVCMD_STOP), DeviceResult::Done);

  QueuedCommandPtr command = device.Commands().Pop();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->name.View(), kKey);
  EXPECT_EQ(command->code, DEVCMD_PTZ);
  EXPECT_EQ(command->result, DeviceResult::Done);
  EXPECT_THAT((std::array{command->p1, command->p2, command->p3, command->p4}),
              ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(device.Commands().Count(), 1u);  // the stop stays, for the destructor to free
}

TEST(BaseDev, ACommandQueuedWithItsTextKeepsACopyThatEndsInANul) {
  RecordingDevice device;
  std::string query = "Command=Left&Speed=5";
  CommandRecord posted{
      CameraSettings().key, DEVCMD_PTZ, DeviceResult::Done, 1, ToParam(query.c_str()), 3, 4};
  EXPECT_EQ(device.QueueWithTextCopy(posted), DeviceResult::Done);
  std::fill(query.begin(), query.end(), 'x');

  QueuedCommandPtr command = device.Commands().Pop();
  ASSERT_TRUE(command);
  EXPECT_EQ(TextParam(command->p2), "Command=Left&Speed=5");
  const auto* text = FromParam<const char>(command->p2);
  EXPECT_EQ(text, reinterpret_cast<const char*>(command->payload.Data()));
  EXPECT_EQ(command->payload.Size(), query.size() + 1);
  EXPECT_EQ(text[query.size()], '\0');
  EXPECT_THAT((std::array{command->p1, command->p3, command->p4}), ElementsAre(1, 3, 4));
}

TEST(BaseDev, StartsOnceUnderANameWithoutCredentials) {
  RecordingDevice device;
  EXPECT_FALSE(device.IsThreadRunning());
  EXPECT_EQ(device.PostCommand(kKey, DEVCMD_START), DeviceResult::Done);
  EXPECT_TRUE(device.IsThreadRunning());
  EXPECT_EQ(device.PostCommand(kKey, DEVCMD_START), DeviceResult::Unreachable);
  EXPECT_EQ(device.Name(), "CBaseDev-host:554/path");

  EXPECT_EQ(device.PostCommand(kKey, DEVCMD_RTSP_REFRESH), DeviceResult::Done);
  EXPECT_EQ(device.PostCommand(kKey, DEVCMD_STOP), DeviceResult::Done);
  ASSERT_TRUE(device.WaitForStop(30s));
  EXPECT_FALSE(device.IsThreadRunning());
  EXPECT_THAT(device.Executed(), ElementsAre(DEVCMD_RTSP_REFRESH, DEVCMD_STOP));
}

TEST(BaseDev, ThreadNamesLeaveOutEverythingUpToTheLastAt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"user:pass@host:554/path", "host:554/path"},
      {"user:p@ss@host/path", "host/path"},
      {"host:554/path", "host:554/path"},
      {"user:pass@", ""},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(WithoutCredentials(key), expected) << key;
  }
  EXPECT_EQ(ThreadName("CBaseDev-", "admin:secret@10.0.0.5:554/live"),
            "CBaseDev-10.0.0.5:554/live");
}

TEST(BaseDev, MakesAVideoLossEventWithTheDevicesNames) {
  RecordingDevice device;
  const std::time_t before = Clock::WallSeconds();
  const FrameRecordPtr record = device.MakeEvent(FrameRecordType::VideoLoss, 1, 0x12, 0x345, 2);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, FrameRecordType::VideoLoss);
  EXPECT_EQ(record->Event().state, 1u);
  EXPECT_EQ(record->Event().index, 0u);
  EXPECT_EQ(record->name.View(), kKey);
  EXPECT_EQ(record->secondName.View(), "Front door");
  EXPECT_EQ(record->milliseconds, 0);
  EXPECT_EQ(record->route, 0x12u);
  EXPECT_EQ(record->id, 0x345u);
  EXPECT_EQ(record->stream, 2u);
  EXPECT_GE(record->time, before);
  EXPECT_LE(record->time, Clock::WallSeconds());
  EXPECT_NE(record->localTime.wYear, 0);
}

TEST(BaseDev, TellsTheHostThatAFileEnded) {
  struct Host {
    int answer = 0;
    std::vector<std::pair<NotifyCode, std::string>> seen;
  } host;
  const HostCallbacks callbacks{.notify =
                                    [](JXW_NOTIFY_DATA* data, void* context) {
                                      auto& self = *static_cast<Host*>(context);
                                      self.seen.emplace_back(data->code, data->deviceName.Str());
                                      return self.answer;
                                    },
                                .context = &host};

  EXPECT_EQ(RecordingDevice().NotifyHost(), DeviceResult::Failed);
  RecordingDevice device(callbacks);
  EXPECT_EQ(device.NotifyHost(), DeviceResult::Failed);
  host.answer = 1;
  EXPECT_EQ(device.NotifyHost(), DeviceResult::Done);
  using Seen = std::pair<NotifyCode, std::string>;
  EXPECT_THAT(host.seen, ElementsAre(Seen{NotifyCode::WavFileEnded, std::string(kKey)},
                                     Seen{NotifyCode::WavFileEnded, std::string(kKey)}));
}

TEST(BaseDev, CallsTheHostOnlyWhileItsManagerLives) {
  struct Host {
    int frames = 0;
  } host;
  const HostCallbacks callbacks{
      .frame = [](FrameRecord*, void* context) { return ++static_cast<Host*>(context)->frames; },
      .context = &host};
  const DeviceOwner manager = std::make_shared<CallbackGate>();
  RecordingDevice device(callbacks, manager);
  const FrameRecordPtr record = device.MakeRecord(FrameRecordType::Metadata);
  EXPECT_EQ(device.DeliverFrame(*record), 1);

  manager->Close();
  EXPECT_EQ(device.DeliverFrame(*record), 0);
  EXPECT_EQ(host.frames, 1);
}

}  // namespace
}  // namespace corvana
