#include "foundation/threads/base_dev.h"

#include <algorithm>
#include <utility>

namespace corvana {

CBaseDev::CBaseDev(DeviceOwner owner, const DeviceSettings& settings,
                   const HostCallbacks& callbacks)
    : owner_(owner ? std::move(owner) : std::make_shared<CallbackGate>()),
      settings_(settings),
      callbacks_(callbacks) {}

CBaseDev::~CBaseDev() { StopAndJoin(); }

DeviceResult CBaseDev::PostCommand(std::string_view name, DeviceCommandCode code, uint64_t p1,
                                   uint64_t p2, uint64_t p3, uint64_t p4) {
  CommandRecord command{.code = code, .p1 = p1, .p2 = p2, .p3 = p3, .p4 = p4};
  command.name = name;
  return ExecCommand(command);
}

DeviceResult CBaseDev::ExecCommand(const CommandRecord& command) {
  const bool accepted =
      command.code == DEVCMD_START
          ? Start(ThreadName("CBaseDev-", command.name.View()))
          : QueueCommand(command.code, command.p1, command.p2, command.p3, command.p4);
  return accepted ? DeviceResult::Done : DeviceResult::Unreachable;
}

bool CBaseDev::QueueCommand(DeviceCommandCode code, uint64_t p1, uint64_t p2, uint64_t p3,
                            uint64_t p4, MediaBuffer payload) {
  const CommandRecord command{settings_.key, code, DeviceResult::Done, p1, p2, p3, p4};
  return commands_.Push(
      std::make_unique<QueuedCommand>(QueuedCommand{command, std::move(payload)}));
}

DeviceResult CBaseDev::QueueWithTextCopy(const CommandRecord& command) {
  const std::string_view text = TextParam(command.p2);
  MediaBuffer copy(text.size() + 1);
  std::ranges::copy(text, copy.Data());
  copy.Data()[text.size()] = 0;
  const uint64_t p2 = ToParam(copy.Data());
  return QueueCommand(command.code, command.p1, p2, command.p3, command.p4, std::move(copy))
             ? DeviceResult::Done
             : DeviceResult::Unreachable;
}

void CBaseDev::RequestStop() {
  CThread::RequestStop();
  commands_.Wake();
}

FrameRecordPtr CBaseDev::MakeRecord(FrameRecordType type) const {
  FrameRecordPtr record = MakeFrameRecord(type);
  record->SetTime(Clock::WallNow());
  record->name = settings_.key;
  record->secondName = settings_.name;
  return record;
}

FrameRecordPtr CBaseDev::MakeEvent(FrameRecordType type, uint32_t state, uint32_t route,
                                   uint32_t id, uint32_t stream) const {
  FrameRecordPtr record = MakeRecord(type);
  record->route = route;
  record->id = id;
  record->stream = stream;
  record->milliseconds = 0;
  if (auto* event = std::get_if<EventTail>(&record->tail)) event->state = state;
  return record;
}

template <typename Call>
int CBaseDev::CallHost(Call call) {
  const CallbackGate::Pass managerAlive(*owner_);
  if (!managerAlive) return 0;
  const CallbackGate::Pass inProgress(callsInProgress_);
  return call(Callbacks());
}

int CBaseDev::DeliverFrame(FrameRecord& record) {
  return CallHost([&](const HostCallbacks& host) {
    return host.frame ? host.frame(&record, host.context) : 0;
  });
}

void CBaseDev::ReportResult(CommandRecord& command, DeviceResult result) {
  command.result = result;
  CallHost([&](const HostCallbacks& host) {
    if (host.result) host.result(&command, host.context);
    return 0;
  });
}

bool CBaseDev::Notify(JXW_NOTIFY_DATA& data) {
  const int handled = CallHost([&](const HostCallbacks& host) {
    return host.notify ? host.notify(&data, host.context) : 0;
  });
  return handled != 0;
}

DeviceResult CBaseDev::NotifyHost() {
  CNotifyData data(NotifyCode::WavFileEnded, settings_.key);
  return DoneIf(Notify(data));
}

HostCallbacks CBaseDev::Callbacks() const {
  const std::lock_guard guard(callbacksMutex_);
  return callbacks_;
}

HostCallbacks CBaseDev::ExchangeCallbacks(const HostCallbacks& callbacks) {
  std::unique_lock lock(callbacksMutex_);
  const HostCallbacks previous = std::exchange(callbacks_, callbacks);
  lock.unlock();
  callsInProgress_.Drain();
  return previous;
}

CBaseDev::Visit::Visit(CBaseDev& device) : device_(device) { ++device_.visitors_; }

// The device may be deleted as soon as the count drops, so nothing of it is touched after.
CBaseDev::Visit::~Visit() { --device_.visitors_; }

bool CBaseDev::OnStart(std::string_view) {
  threadRunning_ = true;
  return true;
}

void CBaseDev::OnStartFailed() { threadRunning_ = false; }

void CBaseDev::OnThreadExit() { threadRunning_ = false; }

}  // namespace corvana
