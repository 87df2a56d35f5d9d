// Talk and listening through the camera SDK, against a stand-in library of our own that records
// every call: the login and voice session on the process-wide pool, the host's notifications, the
// keyed tasks of quick on and off, the failures of each call, a missing library, and an end of the
// camera while its tasks wait or run.

#include "devices/sdk/cam_sdk_hikvision.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devices/rtsp/rtp_dev.h"
#include "foundation/text/paths.h"
#include "foundation/threads/thread_pool.h"
#include "support/wait.h"

namespace corvana {
namespace {

using platform::Library;
using test::WaitUntil;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using enum NotifyCode;

constexpr RoutingIds kVideoIds{0x12, 0x345};
const std::string kLogin = "Login 127.0.0.1 8000 admin secret zeroed";
const std::string kStartVoice = "StartVoice 0 1 0 nocallback nouser";

// The stand-in library where the adapter finds it. The test holds it loaded too, so that what it
// recorded outlives the adapters.
class VoiceSdk {
 public:
  VoiceSdk()
      : library_(Library::LoadFromFolder(
            JoinPath(*CCamSDKHIKVISION::DefaultBaseFolder(), CCamSDKHIKVISION::kLibraryFolder),
            Library::FileName(CCamSDKHIKVISION::kLibraryName))) {
    const bool found = library_.Find("TestSdk_Reset", reset_) &&
                       library_.Find("TestSdk_FailLogins", failLogins_) &&
                       library_.Find("TestSdk_DelayLogins", delayLogins_) &&
                       library_.Find("TestSdk_BusyVoiceStarts", busyVoiceStarts_) &&
                       library_.Find("TestSdk_FailVoiceStarts", failVoiceStarts_) &&
                       library_.Find("TestSdk_Record", record_) &&
                       library_.Find("TestSdk_OpenSessions", openSessions_) &&
                       library_.Find("TestSdk_Initialised", initialised_);
    if (found) reset_();
  }

  // Loaded, with every control found.
  explicit operator bool() const { return initialised_ != nullptr; }

  void FailLogins(bool fail) { failLogins_(fail ? 1 : 0); }
  void DelayLogins(Milliseconds delay) { delayLogins_(static_cast<int>(delay.count())); }
  void BusyVoiceStarts(int count) { busyVoiceStarts_(count); }
  void FailVoiceStarts(uint32_t error) { failVoiceStarts_(error); }
  int OpenSessions() { return openSessions_(); }
  bool Initialised() { return initialised_() != 0; }

  // The calls so far, one a line; the library's set-up apart from the rest.
  std::vector<std::string> SetUpCalls() { return Record(true); }
  std::vector<std::string> Calls() { return Record(false); }
  size_t CountOf(const std::string& call) {
    return static_cast<size_t>(std::ranges::count(Calls(), call));
  }

 private:
  std::vector<std::string> Record(bool setUp) {
    std::string record(8192, '\0');
    record.resize(static_cast<size_t>(record_(record.data(), static_cast<int>(record.size()))));
    std::vector<std::string> calls;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
      if ((line == "Init" || line.starts_with("SetConnectTime")) == setUp) calls.push_back(line);
    }
    return calls;
  }

  Library library_;
  void (*reset_)() = nullptr;
  void (*failLogins_)(int) = nullptr;
  void (*delayLogins_)(int) = nullptr;
  void (*busyVoiceStarts_)(int) = nullptr;
  void (*failVoiceStarts_)(uint32_t) = nullptr;
  int (*record_)(char*, int) = nullptr;
  int (*openSessions_)() = nullptr;
  int (*initialised_)() = nullptr;
};

// What the host was told: notifications and audio records.
class Host {
 public:
  struct Notice {
    NotifyCode code;
    std::string name;
    int64_t id1;
    int64_t id2;
    bool operator==(const Notice&) const = default;
  };

  HostCallbacks Callbacks() {
    return {
        .frame =
            [](FrameRecord* record, void* context) {
              auto& host = *static_cast<Host*>(context);
              const std::lock_guard guard(host.mutex_);
              host.audio_.push_back({record->type, record->route, record->id, record->stream,
                                     record->name.Str(), record->secondName.Str(),
                                     record->Audio().data.View().size()});
              return 0;
            },
        .notify =
            [](JXW_NOTIFY_DATA* data, void* context) {
              auto& host = *static_cast<Host*>(context);
              const std::lock_guard guard(host.mutex_);
              host.notices_.push_back({data->code, data->deviceName.Str(), data->id1, data->id2});
              return 1;
            },
        .context = this};
  }

  std::vector<NotifyCode> Codes() const {
    const std::lock_guard guard(mutex_);
    std::vector<NotifyCode> codes;
    for (const Notice& notice : notices_) codes.push_back(notice.code);
    return codes;
  }
  std::vector<Notice> Notices() const {
    const std::lock_guard guard(mutex_);
    return notices_;
  }
  struct Audio {
    FrameRecordType type;
    uint32_t route, id, stream;
    std::string name, secondName;
    size_t size;
  };
  std::vector<Audio> AudioRecords() const {
    const std::lock_guard guard(mutex_);
    return audio_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Notice> notices_;
  std::vector<Audio> audio_;
};

DeviceSettings CameraSettings(std::string_view name, bool listens = true, bool talks = true) {
  DeviceSettings settings;
  settings.key = std::string("admin:secret@127.0.0.1:554/") += name;
  settings.name = name;
  settings.type = DeviceType::RtspCamera;
  settings.host = "127.0.0.1";
  settings.port = 554;
  settings.channelCount = 1;
  settings.streamPaths[0] = "live";
  settings.transports.fill(RtspTransport::Tcp);
  DeviceSettings::Sdk& sdk = settings.sdk;
  sdk.enabled = true;
  sdk.kind = CameraSdkKind::HCNet;
  sdk.listens = listens;
  sdk.talks = talks;
  sdk.host = "127.0.0.1";
  sdk.port = 8000;
  sdk.user = "admin";
  sdk.password = "secret";
  return settings;
}

// Keeps the pool's one worker busy until released, so that the tasks posted meanwhile wait.
class HeldWorker {
 public:
  HeldWorker() {
    auto started = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(CThreadPool::Shared().Post([started, release = release_.get_future().share()] {
      *started = true;
      release.wait();
    }));
    EXPECT_TRUE(WaitUntil([&] { return started->load(); }));
  }
  ~HeldWorker() { Release(); }
  HeldWorker(const HeldWorker&) = delete;
  HeldWorker& operator=(const HeldWorker&) = delete;

  void Release() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

// Waits until the pool's worker has run everything posted so far.
void DrainPool() {
  std::promise<void> done;
  ASSERT_TRUE(CThreadPool::Shared().Post([&] { done.set_value(); }));
  done.get_future().wait();
}

class CameraSdk : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sdk_) << "the stand-in library is built beside the test"; }

  std::unique_ptr<CRTPDev> MakeCamera(std::string_view name, bool listens = true,
                                      bool talks = true) {
    auto camera =
        std::make_unique<CRTPDev>(nullptr, CameraSettings(name, listens, talks), host_.Callbacks());
    StampRtspCameraRouting(*camera, kVideoIds);
    return camera;
  }
  static DeviceResult Talk(CRTPDev& camera, bool on) {
    return camera.PostCommand(camera.Settings().key.View(), DEVCMD_TALK, 0, on ? 1 : 0);
  }

  VoiceSdk sdk_;
  Host host_;
};

TEST_F(CameraSdk, TalkLogsInStartsTheVoiceSessionAndTellsTheHostThenEndsItAll) {
  auto camera = MakeCamera("Gate");
  EXPECT_THAT(sdk_.SetUpCalls(), ElementsAre("Init", "SetConnectTime 3000 1"));
  EXPECT_EQ(CThreadPool::Shared().Name(), CCamSDKHIKVISION::kPoolName);

  ASSERT_EQ(Talk(*camera, true), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 2; }));
  const Host::Notice started{SdkLoggedIn, "Gate", kVideoIds.route, kVideoIds.id};
  EXPECT_THAT(host_.Notices(), ElementsAre(started, Host::Notice{SdkVoiceStarted, "Gate",
                                                                 kVideoIds.route, kVideoIds.id}));
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kStartVoice));
  EXPECT_EQ(sdk_.OpenSessions(), 2);

  ASSERT_EQ(Talk(*camera, false), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 4; }));
  EXPECT_THAT(host_.Codes(),
              ElementsAre(SdkLoggedIn, SdkVoiceStarted, SdkLoggedOut, SdkVoiceStopped));
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kStartVoice, "StopVoice 0", "Logout 0"));

  camera.reset();
  EXPECT_FALSE(sdk_.Initialised()) << "the last camera cleans the library up";
  EXPECT_FALSE(CThreadPool::Shared().IsRunning());
  EXPECT_EQ(sdk_.OpenSessions(), 0);
}

TEST_F(CameraSdk, ListeningGoesThroughTheSdkOnlyWhereItListensAndTalkOnlyWhereItTalks) {
  auto listener = MakeCamera("Listener", true, false);
  const std::string_view key = listener->Settings().key.View();
  ASSERT_EQ(listener->PostCommand(key, DEVCMD_CONNECT_AUDIO), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 2; }));
  EXPECT_FALSE(listener->Channel(0)->IsThreadRunning()) << "no RTSP session for the sound";
  // Talk is the channels' here, and none of them streams.
  EXPECT_EQ(Talk(*listener, false), DeviceResult::Unreachable);
  ASSERT_EQ(listener->PostCommand(key, DEVCMD_DISCONNECT_AUDIO), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 4; }));
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kStartVoice, "StopVoice 0", "Logout 0"));

  // A camera that only talks through the SDK listens through its channel.
  auto talker = MakeCamera("Talker", false, true);
  ASSERT_EQ(talker->PostCommand(talker->Settings().key.View(), DEVCMD_START), DeviceResult::Done);
  ASSERT_EQ(talker->PostCommand(talker->Settings().key.View(), DEVCMD_CONNECT_AUDIO),
            DeviceResult::Done);
  EXPECT_TRUE(WaitUntil([&] { return talker->Channel(0)->AudioUsers() == 1; }));
  EXPECT_EQ(sdk_.CountOf(kLogin), 1U);
}

TEST_F(CameraSdk, QuickRequestsWhileTheWorkerIsBusyCollapseByTheirKeys) {
  auto camera = MakeCamera("Gate");
  {
    // Two ons before the worker runs: one login, even where the first does not connect.
    sdk_.FailLogins(true);
    HeldWorker held;
    Talk(*camera, true);
    Talk(*camera, true);
  }
  DrainPool();
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin));
  sdk_.FailLogins(false);
  Talk(*camera, true);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 2; }));
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kLogin, kStartVoice));

  auto other = MakeCamera("Yard");
  {
    // Off right after on: the open never runs, and the close finds nothing to end.
    HeldWorker held;
    Talk(*other, true);
    Talk(*other, false);
  }
  DrainPool();
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kLogin, kStartVoice));
  EXPECT_EQ(host_.Codes().size(), 2U);
}

TEST_F(CameraSdk, AVoiceStartThatFindsTheCameraBusyIsTriedAgainHalfASecondLater) {
  auto camera = MakeCamera("Gate");
  sdk_.BusyVoiceStarts(2);
  const auto start = std::chrono::steady_clock::now();
  Talk(*camera, true);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * CCamSDKHIKVISION::kVoiceRetryPause);
  EXPECT_THAT(host_.Codes(), ElementsAre(SdkLoggedIn, SdkVoiceStarted));
  EXPECT_THAT(sdk_.Calls(),
              ElementsAre(kLogin, "StartVoice 0 1 0 nocallback nouser", "GetLastError",
                          "StartVoice 0 1 0 nocallback nouser", "GetLastError", kStartVoice));
}

TEST_F(CameraSdk, AFailedLoginOrVoiceStartTellsTheHostNothingAndLeavesNothingOpen) {
  struct Case {
    const char* what;
    bool failLogin;
    int busyStarts;
    uint32_t startError;
    size_t voiceStarts;
  };
  const Case cases[] = {
      {"login refused", true, 0, 0, 0},
      {"voice refused", false, 0, 7, 1},
      {"camera busy at every try", false, CCamSDKHIKVISION::kVoiceTries, 0,
       CCamSDKHIKVISION::kVoiceTries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceSdk sdk;
    sdk.FailLogins(c.failLogin);
    sdk.BusyVoiceStarts(c.busyStarts);
    sdk.FailVoiceStarts(c.startError);
    auto camera = MakeCamera("Gate");
    Talk(*camera, true);
    DrainPool();
    camera.reset();
    EXPECT_EQ(sdk.CountOf(kStartVoice), c.voiceStarts);
    EXPECT_EQ(sdk.CountOf("Logout 0"), c.failLogin ? 0U : 1U);
    EXPECT_THAT(sdk.Calls(), Not(Contains(testing::StartsWith("StopVoice"))));
    EXPECT_THAT(host_.Codes(), IsEmpty());
    EXPECT_EQ(sdk.OpenSessions(), 0);
  }
}

// The stand-in is not held loaded here, since a library already loaded is found by its name alone.
TEST(CameraSdkLibrary, ThatIsMissingLeavesTheAdapterStartingNothingAndDoingNothing) {
  Host host;
  DeviceSettings settings = CameraSettings("Gate");
  settings.sdk.enabled = false;
  CRTPDev camera(nullptr, settings, host.Callbacks());
  CCamSDKHIKVISION adapter(*camera.Channel(0), JoinPath(*GetHostExeFolder(), "nowhere"));
  EXPECT_FALSE(adapter.Init());
  EXPECT_FALSE(CThreadPool::Shared().IsRunning());
  EXPECT_TRUE(adapter.OpenAsync());
  EXPECT_TRUE(adapter.Open());
  EXPECT_TRUE(adapter.CloseAsync());
  adapter.Uninit();
  EXPECT_FALSE(CThreadPool::Shared().IsRunning());
  EXPECT_THAT(host.Codes(), IsEmpty());
}

TEST_F(CameraSdk, EndingACameraWaitsForItsRunningLoginAndEndsTheSessionThatItOpened) {
  struct Case {
    const char* what;
    bool failLogin;
    std::vector<std::string> calls;
    std::vector<NotifyCode> codes;
  };
  const Case cases[] = {
      {"login succeeds",
       false,
       {kLogin, kStartVoice, "StopVoice 0", "Logout 0", "Cleanup"},
       {SdkLoggedIn, SdkVoiceStarted, SdkLoggedOut, SdkVoiceStopped}},
      {"login fails", true, {kLogin, "Cleanup"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceSdk sdk;
    Host host;
    sdk.DelayLogins(300ms);
    sdk.FailLogins(c.failLogin);
    auto camera = std::make_unique<CRTPDev>(nullptr, CameraSettings("Gate"), host.Callbacks());
    const std::string_view key = camera->Settings().key.View();
    ASSERT_EQ(camera->PostCommand(key, DEVCMD_START), DeviceResult::Done);
    Talk(*camera, true);
    ASSERT_TRUE(WaitUntil([&] { return !sdk.Calls().empty(); }));
    // The camera stops while the login runs, and is deleted before it has answered.
    camera->PostCommand(key, DEVCMD_STOP);
    ASSERT_TRUE(WaitUntil([&] { return !camera->IsThreadRunning(); }));
    camera.reset();
    std::vector<std::string> calls = sdk.Calls();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(host.Codes(), c.codes);
    EXPECT_EQ(sdk.OpenSessions(), 0);
  }
}

TEST_F(CameraSdk, TasksLeftWaitingByADeletedCameraNeverRunAndTheLastCameraCleansUp) {
  auto staying = MakeCamera("Yard");
  {
    HeldWorker held;
    auto leaving = MakeCamera("Gate");
    Talk(*leaving, true);
    Talk(*leaving, false);
    Talk(*leaving, true);
    leaving.reset();
    EXPECT_TRUE(CThreadPool::Shared().IsRunning()) << "another camera still uses the pool";
    EXPECT_TRUE(sdk_.Initialised());
  }
  Talk(*staying, true);
  ASSERT_TRUE(WaitUntil([&] { return host_.Codes().size() == 2; }));
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kStartVoice)) << "only the staying camera's";
  staying.reset();
  EXPECT_THAT(sdk_.Calls(), ElementsAre(kLogin, kStartVoice, "StopVoice 0", "Logout 0", "Cleanup"));
  EXPECT_FALSE(CThreadPool::Shared().IsRunning());
}

TEST_F(CameraSdk, SoundFromTheSdkReachesTheHostAsAnAudioRecordOfTheChannel) {
  DeviceSettings settings = CameraSettings("Gate");
  settings.sdk.enabled = false;
  CRTPDev camera(nullptr, settings, host_.Callbacks());
  StampRtspCameraRouting(camera, kVideoIds);
  CCamSDKHIKVISION adapter(*camera.Channel(0));
  const uint8_t sound[] = {1, 2, 3, 4, 5};
  adapter.OnAudioData(sound);
  const auto records = host_.AudioRecords();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].type, FrameRecordType::Audio);
  EXPECT_EQ(records[0].route, kVideoIds.route);
  EXPECT_EQ(records[0].id, static_cast<uint32_t>(kVideoIds.id));
  EXPECT_EQ(records[0].name, settings.key.Str());
  EXPECT_EQ(records[0].secondName, "Gate");
  EXPECT_EQ(records[0].size, sizeof sound);
}

}  // namespace
}  // namespace corvana
