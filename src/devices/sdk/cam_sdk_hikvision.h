#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devices/sdk/cam_sdk_base.h"
#include "foundation/records/host_callbacks.h"
#include "foundation/threads/clock.h"
#include "platform/library.h"
#include "platform/lock.h"

namespace corvana {

// Talk and listening through the SDK library of kind 1 cameras: a login to the camera, then the
// SDK's voice session. The library's calls block for seconds, so they run as tasks on the
// process-wide thread pool, under keys that keep one waiting open and one waiting close for each
// camera; the first adapter starts the pool and the library, the last one cleans both up. The host
// hears of the session through notifications 20100 to 20103.
//
// Init, Uninit, Open, Close and the asynchronous pair come from the host's threads; the login and
// the voice session belong to the pool's worker, which also calls the host's notification callback.
class CCamSDKHIKVISION final : public CCamSDKBase {
 public:
  static constexpr std::string_view kPoolName = "HIKVISION_COMMANDER";
  // The library stands in a folder of this name, beside the libraries that it needs.
  static constexpr std::string_view kLibraryFolder = "HIKVISION";
  static constexpr std::string_view kLibraryName = "HCNetSDK";
  // A voice start that finds the camera busy is tried this often, this far apart.
  static constexpr int kVoiceTries = 5;
  static constexpr Milliseconds kVoiceRetryPause = 500ms;

  // The library is looked for in kLibraryFolder below the base folder, which is the host
  // executable's; without a base folder, by its name alone.
  explicit CCamSDKHIKVISION(ILiveChannel& owner,
                            std::optional<std::string> baseFolder = DefaultBaseFolder());
  ~CCamSDKHIKVISION() override;

  static std::optional<std::string> DefaultBaseFolder();

  // Loads the library; false when it is not there, and then every later call does nothing.
  bool Init() override;
  // Drops the waiting tasks, waits for a running one, ends a voice session and unloads the library.
  void Uninit() override;
  bool Open() override { return OpenAsync(); }
  bool Close() override { return CloseAsync(); }
  bool OpenAsync() override;
  bool CloseAsync() override;
  // Every command is handled at once, since handling one only posts a task.
  bool ShouldDefer(const CommandRecord&, DeviceCommandCode) override { return false; }

 private:
  // The library's entries that the adapter calls; each is null when the library lacks it.
  struct Entries {
    using VoiceDataCallback = void(int32_t voiceHandle, const char* data, uint32_t length,
                                   void* user);

    int (*init)() = nullptr;
    int (*setConnectTime)(uint32_t waitMs, uint32_t tries) = nullptr;
    int32_t (*login)(const char* host, uint16_t port, const char* user, const char* password,
                     void* deviceInfo) = nullptr;
    int32_t (*startVoice)(int32_t loginId, uint32_t voiceChannel, int32_t audioToCallback,
                          VoiceDataCallback* callback, void* user) = nullptr;
    uint32_t (*lastError)() = nullptr;
    int (*stopVoice)(int32_t voiceHandle) = nullptr;
    int (*logout)(int32_t loginId) = nullptr;
    int (*cleanup)() = nullptr;

    static Entries Find(const platform::Library& library);
  };
  // What the pool's tasks reach. A task holds the mutex while it runs and does nothing once the
  // gate is closed, so that no task touches the adapter after Uninit.
  struct TaskGate {
    std::mutex mutex;
    bool open = true;
  };
  enum class TaskKind : char { Open = 'O', Close = 'C' };

  // On the pool's worker, under the gate.
  bool ConnectVoice();
  bool DisconnectVoice();
  bool StartVoice();
  void NotifyHost(NotifyCode first, NotifyCode second);

  std::string TaskKey(TaskKind kind) const;
  void PostTask(TaskKind kind, bool (CCamSDKHIKVISION::*step)());

  const std::optional<std::string> baseFolder_;
  CLock lock_;  // makes each cancel and post one step; taken after gate_->mutex
  const std::shared_ptr<TaskGate> gate_ = std::make_shared<TaskGate>();

  // Under gate_->mutex. The library and its entries change only in Init, before any task, and in
  // Uninit, after the gate has closed.
  platform::Library library_;
  Entries entries_;
  bool counted_ = false;  // among the process's initialised adapters
  int32_t loginId_ = -1;
  int32_t voiceHandle_ = -1;
  bool connected_ = false;
};

}  // namespace corvana
