#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "foundation/containers/queue.h"
#include "foundation/records/device_settings.h"
#include "foundation/records/host_callbacks.h"
#include "foundation/threads/callback_gate.h"
#include "foundation/threads/thread.h"

namespace corvana {

// A command on its way to a device's thread. The caller's memory is gone by then, so the command
// owns what its parameters point at.
struct QueuedCommand : CommandRecord {
  MediaBuffer payload;
};
using QueuedCommandPtr = std::unique_ptr<QueuedCommand>;
using CommandQueue = CQueue<QueuedCommand>;

// All that a device keeps of its manager: the gate that every call to the host passes. It is shared
// because a device whose thread does not end outlives the manager. Null for a device on its own.
using DeviceOwner = std::shared_ptr<CallbackGate>;

// The base of every device: a thread with a command queue, and the device's way to its host.
// Commands are given on the caller's thread and executed by the subclass's OnThreadRun; events and
// calls to the host may come from any of the device's threads.
class CBaseDev : public CThread {
 public:
  CBaseDev(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~CBaseDev() override;

  // Builds a record and gives it to ExecCommand.
  virtual DeviceResult PostCommand(std::string_view name, DeviceCommandCode code, uint64_t p1 = 0,
                                   uint64_t p2 = 0, uint64_t p3 = 0, uint64_t p4 = 0);
  // Starts the thread for DEVCMD_START and queues every other command. A device overrides it for
  // the commands that it handles at once.
  virtual DeviceResult ExecCommand(const CommandRecord& command);
  // Queues the command under the device's own key. A parameter may point into the payload, whose
  // bytes stay where they are.
  bool QueueCommand(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0,
                    uint64_t p4 = 0, MediaBuffer payload = {});
  // Queues the command with its own copy of the text that p2 points to, which is the caller's
  // only for the call; the copy ends in a NUL of its own. Done, or Unreachable when it was refused.
  DeviceResult QueueWithTextCopy(const CommandRecord& command);

  // Also wakes a thread that waits for a command; its Pop then gives null.
  void RequestStop() override;

  // A record of the given type with this device's names, stamped with the present time.
  FrameRecordPtr MakeRecord(FrameRecordType type) const;
  virtual FrameRecordPtr MakeEvent(FrameRecordType type, uint32_t state, uint32_t route,
                                   uint32_t id, uint32_t stream) const;

  // Each of these does nothing, and gives 0 or false, without its callback or once the manager has
  // shut down.
  int DeliverFrame(FrameRecord& record);
  void ReportResult(CommandRecord& command, DeviceResult result);
  bool Notify(JXW_NOTIFY_DATA& data);
  // Tells the host that a WAV file has ended; Done when the host handled it.
  DeviceResult NotifyHost();

  HostCallbacks Callbacks() const;
  // Gives back the callbacks that were in place, once no other thread is inside them.
  virtual HostCallbacks ExchangeCallbacks(const HostCallbacks& callbacks);

  // Held by another device's thread for as long as it may still call into this device, which its
  // manager does not delete meanwhile.
  class [[nodiscard]] Visit {
   public:
    explicit Visit(CBaseDev& device);
    ~Visit();

    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    CBaseDev& device_;
  };

  const DeviceOwner& Owner() const { return owner_; }
  const DeviceSettings& Settings() const { return settings_; }
  // From the start until the thread's last step.
  bool IsThreadRunning() const { return threadRunning_; }
  // Whether deleting the device now would pull it from under a thread: its own, or a visitor's.
  virtual bool IsInUse() const { return threadRunning_ || visitors_ > 0; }

 protected:
  bool OnStart(std::string_view name) override;
  void OnStartFailed() override;
  void OnThreadExit() override;

  CommandQueue& Commands() { return commands_; }

 private:
  template <typename Call>
  int CallHost(Call call);

  const DeviceOwner owner_;
  const DeviceSettings settings_;
  CommandQueue commands_{CommandQueue::kUnbounded};
  std::atomic<bool> threadRunning_ = false;
  std::atomic<int> visitors_ = 0;

  CallbackGate callsInProgress_;
  mutable std::mutex callbacksMutex_;
  HostCallbacks callbacks_;
};

}  // namespace corvana
