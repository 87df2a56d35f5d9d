#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/threads/clock.h"

namespace corvana {

// Runs short tasks, in the order of posting, on one worker thread. Any thread.
class CThreadPool {
 public:
  using Task = std::function<void()>;

  static constexpr Seconds kStopLimit = 30s;

  CThreadPool() = default;
  ~CThreadPool();

  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // The pool of the whole process, idle until someone starts it.
  static CThreadPool& Shared();

  // Does nothing while the pool runs. False when the system has no thread to give.
  bool Start(std::string_view name);
  // Drops the waiting tasks and waits for the running one, for kStopLimit on the Clock. After that
  // the worker is abandoned and ends when its task does.
  void Stop();
  bool IsRunning() const;
  // The name that the worker's thread was given; "ThreadPool" for a pool started without one.
  std::string Name() const;

  // False before Start, and while a task with the same non-empty key waits. An exception that the
  // task throws is dropped.
  bool Post(Task task, std::string_view key = {});
  // Forgets the first task of the shared pool with that key; one that runs goes on to its end.
  static void Cancel(std::string_view key);

 private:
  class Worker;

  bool StartWorker(std::string_view name);
  std::shared_ptr<Worker> CurrentWorker() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Worker> worker_;  // shared with its thread, which may outlive the pool
  std::thread thread_;
  std::string name_;
};

}  // namespace corvana
