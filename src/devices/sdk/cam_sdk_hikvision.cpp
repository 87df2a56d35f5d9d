#include "devices/sdk/cam_sdk_hikvision.h"

#include <array>
#include <utility>

#include "devices/rtsp/rtp_live.h"
#include "foundation/text/paths.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread_pool.h"

namespace corvana {
namespace {

// How long the library's connects wait, and how often they are tried.
constexpr uint32_t kConnectWaitMs = 3000;
constexpr uint32_t kConnectTries = 1;
// The camera's first voice channel, with its sound not handed to a callback.
constexpr uint32_t kVoiceChannel = 1;
constexpr int32_t kNoAudioToCallback = 0;
// The library's error for a camera that is busy with another request.
constexpr uint32_t kErrorBusy = 29;
// The library fills in what it learns of the device at the login.
constexpr size_t kDeviceInfoSize = 80;

// The adapters of the whole process that have initialised the library, which they share.
struct LibraryUsers {
  std::mutex mutex;
  int32_t count = 0;  // under the mutex
};

LibraryUsers& Users() {
  static LibraryUsers users;
  return users;
}

}  // namespace

CCamSDKHIKVISION::Entries CCamSDKHIKVISION::Entries::Find(const platform::Library& library) {
  Entries entries;
  library.Find("NET_DVR_Init", entries.init);
  library.Find("NET_DVR_SetConnectTime", entries.setConnectTime);
  library.Find("NET_DVR_Login_V30", entries.login);
  library.Find("NET_DVR_StartVoiceCom_V30", entries.startVoice);
  library.Find("NET_DVR_GetLastError", entries.lastError);
  library.Find("NET_DVR_StopVoiceCom", entries.stopVoice);
  library.Find("NET_DVR_Logout", entries.logout);
  library.Find("NET_DVR_Cleanup", entries.cleanup);
  return entries;
}

CCamSDKHIKVISION::CCamSDKHIKVISION(ILiveChannel& owner, std::optional<std::string> baseFolder)
    : CCamSDKBase(owner), baseFolder_(std::move(baseFolder)) {}

CCamSDKHIKVISION::~CCamSDKHIKVISION() { Uninit(); }

std::optional<std::string> CCamSDKHIKVISION::DefaultBaseFolder() { return GetHostExeFolder(); }

bool CCamSDKHIKVISION::Init() {
  const std::lock_guard session(gate_->mutex);
  if (library_) return true;
  if (!gate_->open) return false;
  const std::string fileName = platform::Library::FileName(kLibraryName);
  library_ = baseFolder_ ? platform::Library::LoadFromFolder(JoinPath(*baseFolder_, kLibraryFolder),
                                                             fileName)
                         : platform::Library::Load(fileName);
  if (!library_) return false;
  entries_ = Entries::Find(library_);

  LibraryUsers& users = Users();
  const std::lock_guard guard(users.mutex);
  if (users.count < 1) {
    if (!CThreadPool::Shared().Start(kPoolName)) {
      entries_ = {};
      library_ = {};
      return false;
    }
    if (entries_.init) entries_.init();
    if (entries_.setConnectTime) entries_.setConnectTime(kConnectWaitMs, kConnectTries);
  }
  ++users.count;
  counted_ = true;
  return true;
}

void CCamSDKHIKVISION::Uninit() {
  {
    // Waits for a task that runs; one that is left behind finds the gate closed.
    const std::lock_guard session(gate_->mutex);
    if (!gate_->open) return;
    gate_->open = false;
    const Guard guard(lock_);
    CThreadPool::Cancel(TaskKey(TaskKind::Open));
    CThreadPool::Cancel(TaskKey(TaskKind::Close));
    DisconnectVoice();
  }
  // The gate is closed, so nothing else touches the library now. The pool is stopped without the
  // gate held, since a leftover task may be waiting for it.
  if (std::exchange(counted_, false)) {
    LibraryUsers& users = Users();
    const std::lock_guard guard(users.mutex);
    if (--users.count < 1) {
      if (entries_.cleanup) entries_.cleanup();
      CThreadPool::Shared().Stop();
    }
  }
  entries_ = {};
  library_ = {};
}

bool CCamSDKHIKVISION::OpenAsync() {
  const Guard guard(lock_);
  PostTask(TaskKind::Open, &CCamSDKHIKVISION::ConnectVoice);
  return true;
}

bool CCamSDKHIKVISION::CloseAsync() {
  const Guard guard(lock_);
  CThreadPool::Cancel(TaskKey(TaskKind::Open));
  PostTask(TaskKind::Close, &CCamSDKHIKVISION::DisconnectVoice);
  return true;
}

bool CCamSDKHIKVISION::ConnectVoice() {
  if (!library_) return false;
  if (connected_) return true;
  const DeviceSettings::Sdk& sdk = Owner().Device().Settings().sdk;
  std::array<uint8_t, kDeviceInfoSize> deviceInfo{};
  const int32_t loginId = entries_.login
                              ? entries_.login(sdk.host.CStr(), sdk.port, sdk.user.CStr(),
                                               sdk.password.CStr(), deviceInfo.data())
                              : -1;
  if (loginId < 0) return false;
  loginId_ = loginId;
  if (!StartVoice()) {
    if (entries_.logout) entries_.logout(loginId_);
    loginId_ = -1;
    return false;
  }
  connected_ = true;
  NotifyHost(NotifyCode::SdkLoggedIn, NotifyCode::SdkVoiceStarted);
  return true;
}

bool CCamSDKHIKVISION::StartVoice() {
  if (!entries_.startVoice) return false;
  for (int attempt = 1; attempt <= kVoiceTries; ++attempt) {
    const int32_t handle =
        entries_.startVoice(loginId_, kVoiceChannel, kNoAudioToCallback, nullptr, nullptr);
    if (handle >= 0) {
      voiceHandle_ = handle;
      return true;
    }
    const bool busy = entries_.lastError && entries_.lastError() == kErrorBusy;
    if (!busy || attempt == kVoiceTries) break;
    Clock::Sleep(kVoiceRetryPause);
  }
  return false;
}

bool CCamSDKHIKVISION::DisconnectVoice() {
  if (!library_) return false;
  if (!connected_) return true;
  if (voiceHandle_ >= 0) {
    if (entries_.stopVoice) entries_.stopVoice(voiceHandle_);
    voiceHandle_ = -1;
  }
  if (loginId_ >= 0) {
    if (entries_.logout) entries_.logout(loginId_);
    loginId_ = -1;
  }
  connected_ = false;
  NotifyHost(NotifyCode::SdkLoggedOut, NotifyCode::SdkVoiceStopped);
  return true;
}

void CCamSDKHIKVISION::NotifyHost(NotifyCode first, NotifyCode second) {
  CBaseDev& device = Owner().Device();
  const RoutingIds ids = Owner().Route().video;
  CNotifyData data(first, device.Settings().name);
  data.id1 = ids.route;
  data.id2 = ids.id;
  device.Notify(data);
  data.code = second;
  device.Notify(data);
}

std::string CCamSDKHIKVISION::TaskKey(TaskKind kind) const {
  return FormatString("%c_%s", static_cast<char>(kind), Owner().Device().Settings().name.CStr());
}

void CCamSDKHIKVISION::PostTask(TaskKind kind, bool (CCamSDKHIKVISION::*step)()) {
  // A task that waits under the same key makes this one needless.
  CThreadPool::Shared().Post(
      [this, gate = gate_, step] {
        const std::lock_guard session(gate->mutex);
        if (gate->open) (this->*step)();
      },
      TaskKey(kind));
}

}  // namespace corvana
