#include "foundation/threads/thread.h"

#include <algorithm>
#include <system_error>

#include "foundation/threads/contain.h"
#include "platform/thread.h"

namespace corvana {

CThread::~CThread() {
  CThread::RequestStop();
  Join();
}

bool CThread::Start(std::string_view name) {
  const std::lock_guard starting(startMutex_);
  if (IsRunning() || !OnStart(name)) return false;
  try {
    const std::lock_guard guard(mutex_);
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(&CThread::ThreadProc, this);
    finished_ = false;
    stopRequested_ = false;
    if (!name.empty()) SetThreadName(name);
  } catch (const std::system_error&) {
    OnStartFailed();
    return false;
  }
  return true;
}

void CThread::SetThreadName(std::string_view name) {
  name_ = name;
  platform::SetThreadName(thread_, name_);
}

void CThread::RequestStop() {
  const std::lock_guard guard(mutex_);
  stopRequested_ = true;
  changed_.notify_all();
}

bool CThread::WaitForStop(Seconds limit) {
  if (IsCurrentThread()) return false;
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [this] { return finished_.load(); })) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

void CThread::StopAndJoin() {
  RequestStop();
  Join();
}

void CThread::Join() {
  if (IsCurrentThread()) return;
  while (!CThread::WaitForStop(1s)) {
  }
}

bool CThread::IsCurrentThread() const {
  const std::lock_guard guard(mutex_);
  return thread_.get_id() == std::this_thread::get_id();
}

std::string CThread::Name() const {
  const std::lock_guard guard(mutex_);
  return name_;
}

bool CThread::Pause(Clock::Duration duration) {
  const Clock::TimePoint end = Clock::Now() + duration;
  std::unique_lock lock(mutex_);
  for (auto left = duration; !stopRequested_ && left > 0s; left = end - Clock::Now()) {
    changed_.wait_for(lock, std::min(left, Clock::kWaitSlice));
  }
  return !stopRequested_;
}

void CThread::SetEventCallback(EventCallback callback, void* context) {
  const std::lock_guard guard(mutex_);
  eventCallback_ = callback;
  eventContext_ = context;
}

void CThread::ThreadProc() {
  // Start holds the mutex until it has cleared the flags and named this thread.
  { const std::lock_guard started(mutex_); }

  bool stopped = false;
  Contain([&] { stopped = RunUntilStopped(); });
  Contain([&] { stopped ? OnThreadStopped() : OnThreadEnded(); });
  Contain([&] { OnThreadExit(); });

  const std::lock_guard guard(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool CThread::RunUntilStopped() {
  if (!OnThreadInit()) return false;
  while (!stopRequested_) {
    if (!OnThreadRun()) return false;
  }
  return true;
}

bool CThread::RaiseEvent(ThreadEventCode code) {
  std::unique_lock lock(mutex_);
  const EventCallback callback = eventCallback_;
  void* context = eventContext_;
  lock.unlock();
  return !callback || callback(this, code, context) != 0;
}

bool CThread::OnStart(std::string_view) { return RaiseEvent(ThreadEventCode::BeforeStart); }
bool CThread::OnThreadInit() { return RaiseEvent(ThreadEventCode::Init); }
bool CThread::OnThreadRun() { return RaiseEvent(ThreadEventCode::Step); }
void CThread::OnThreadExit() { RaiseEvent(ThreadEventCode::Exit); }
void CThread::OnThreadStopped() { RaiseEvent(ThreadEventCode::Stopped); }
void CThread::OnThreadEnded() { RaiseEvent(ThreadEventCode::Ended); }

std::string_view WithoutCredentials(std::string_view key) {
  const size_t at = key.rfind('@');
  return at == std::string_view::npos ? key : key.substr(at + 1);
}

std::string ThreadName(std::string_view prefix, std::string_view key) {
  return std::string(prefix).append(WithoutCredentials(key));
}

}  // namespace corvana
