/*
 * Runs posted tasks on one thread, which takes them one at a time from a list under the worker's
 * mutex and runs them outside it. Post and Cancel copy the pointer to the worker under the pool's
 * own mutex and release that before they lock the list. Stop takes worker and thread out of the
 * pool, empties the list and waits for the thread to end, so Start can make a new pair.
 */
#include "foundation/threads/thread_pool.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/threads/contain.h"
#include "platform/thread.h"

namespace corvana {

// The task list, and all else that the worker's thread touches.
class CThreadPool::Worker {
 public:
  bool Post(Task task, std::string_view key) {
    const std::lock_guard guard(mutex_);
    // A running entry does not count, so a task can post its own key again while it runs. With one
    // "a" running and one waiting, a further "a" is refused.
    const auto waitsUnderKey = [&](const Entry& entry) {
      return !entry.running && entry.key == key;
    };
    if (stopping_ || (!key.empty() && std::ranges::any_of(tasks_, waitsUnderKey))) return false;
    tasks_.push_back({++lastId_, std::move(task), std::string(key)});
    changed_.notify_all();
    return true;
  }

  void Cancel(std::string_view key) {
    const std::lock_guard guard(mutex_);
    const auto found = std::ranges::find(tasks_, key, &Entry::key);
    // If the running entry is the first with the key, only its record goes, as TakeTask has moved
    // the task out.
    if (found != tasks_.end()) tasks_.erase(found);
  }

  void WorkerProc() {
    while (std::optional<Entry> entry = TakeTask()) {
      Contain(entry->task);
      RemoveTask(entry->id);
    }
    const std::lock_guard guard(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  void RequestStop() {
    const std::lock_guard guard(mutex_);
    tasks_.clear();
    stopping_ = true;
    changed_.notify_all();
  }

  bool WaitForEnd(Milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  struct Entry {
    uint64_t id;
    Task task;
    std::string key;
    bool running = false;
  };

  // Waits for the next task; nothing once the pool stops.
  std::optional<Entry> TakeTask() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return std::nullopt;
    Entry& next = tasks_.front();
    // The entry stays listed until RemoveTask. Only this thread takes tasks, one after the other,
    // so the front is never one already running.
    next.running = true;
    return Entry{next.id, std::move(next.task)};
  }

  void RemoveTask(uint64_t id) {
    const std::lock_guard guard(mutex_);
    tasks_.remove_if([id](const Entry& entry) { return entry.id == id; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Entry> tasks_;
  uint64_t lastId_ = 0;
  bool stopping_ = false;
  bool ended_ = false;
};

CThreadPool::~CThreadPool() { Stop(); }

CThreadPool& CThreadPool::Shared() {
  static CThreadPool pool;
  return pool;
}

bool CThreadPool::Start(std::string_view name) {
  const std::lock_guard guard(mutex_);
  return worker_ || StartWorker(name.empty() ? "ThreadPool" : name);
}

bool CThreadPool::StartWorker(std::string_view name) {
  auto worker = std::make_shared<Worker>();
  try {
    // The thread keeps its own reference to the worker, and the pool takes one only after the
    // thread exists, so a failed start leaves the pool stopped.
    thread_ = std::thread(&Worker::WorkerProc, worker);
  } catch (const std::system_error&) {
    return false;
  }
  worker_ = std::move(worker);
  name_ = name;
  platform::SetThreadName(thread_, name_);
  return true;
}

void CThreadPool::Stop() {
  constexpr Milliseconds kPumpInterval = 5ms;

  std::unique_lock lock(mutex_);
  // Both leave the pool together, so a later Start finds thread_ empty; assigning over a joinable
  // std::thread terminates the process.
  const std::shared_ptr<Worker> worker = std::exchange(worker_, nullptr);
  std::thread thread = std::move(thread_);
  lock.unlock();  // the running task may still post
  if (!worker) return;

  worker->RequestStop();
  // A task that stops its own pool would wait for itself, so its thread is detached at once.
  const bool calledByTask = thread.get_id() == std::this_thread::get_id();
  const Clock::TimePoint deadline = Clock::Now() + kStopLimit;
  while (!calledByTask && Clock::Now() < deadline) {
    if (worker->WaitForEnd(kPumpInterval)) return thread.join();
    platform::PumpUserMessages();
  }
  // Terminating it could leave a lock of the host's heap held for ever.
  thread.detach();
}

bool CThreadPool::IsRunning() const { return CurrentWorker() != nullptr; }

bool CThreadPool::Post(Task task, std::string_view key) {
  const auto worker = CurrentWorker();
  return worker && worker->Post(std::move(task), key);
}

void CThreadPool::Cancel(std::string_view key) {
  const auto worker = Shared().CurrentWorker();
  if (worker && !key.empty()) worker->Cancel(key);
}

std::string CThreadPool::Name() const {
  const std::lock_guard guard(mutex_);
  return name_;
}

std::shared_ptr<CThreadPool::Worker> CThreadPool::CurrentWorker() const {
  const std::lock_guard guard(mutex_);
  return worker_;
}

}  // namespace corvana
