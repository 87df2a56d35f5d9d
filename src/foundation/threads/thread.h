#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/threads/clock.h"

namespace corvana {

enum class ThreadEventCode { BeforeStart, Init, Step, Exit, Stopped, Ended };

// The base of every worker thread: runs OnThreadRun until it returns false or a stop is requested.
// Stopping is cooperative, so a step bounds each of its waits to about a second. A step that throws
// ends the thread as if it had returned false.
//
// The most derived class calls StopAndJoin in its destructor, so that no step runs on a
// half-destroyed object. The public operations may be called from any thread.
class CThread {
 public:
  using EventCallback = int (*)(CThread* thread, ThreadEventCode code, void* context);

  CThread() = default;
  virtual ~CThread();

  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // False when the thread runs already, OnStart vetoes it, or the system has none to give.
  bool Start(std::string_view name = {});

  virtual void RequestStop();
  // True once the thread has ended. Does not request the stop.
  virtual bool WaitForStop(Seconds limit);
  // Requests the stop and waits without limit. Does not wait when called by the thread itself.
  void StopAndJoin();

  bool IsRunning() const { return !finished_; }
  // Also true before the first start.
  bool IsStopRequested() const { return stopRequested_; }
  bool IsCurrentThread() const;
  std::string Name() const;

  // Sleeps on the Clock, but no longer than until a stop is requested; false in that case.
  bool Pause(Clock::Duration duration);

  // Observes, and answers for, the steps that a subclass does not override.
  void SetEventCallback(EventCallback callback, void* context);

 protected:
  // On the starting thread; false vetoes the start.
  virtual bool OnStart(std::string_view name);
  // On the starting thread, when OnStart agreed but no thread could be made.
  virtual void OnStartFailed() {}

  virtual bool OnThreadInit();
  virtual bool OnThreadRun();
  // Always the last call on the thread.
  virtual void OnThreadExit();
  // The loop ended on a stop request.
  virtual void OnThreadStopped();
  // The initialisation or a step returned false.
  virtual void OnThreadEnded();

 private:
  void SetThreadName(std::string_view name);
  void ThreadProc();
  bool RunUntilStopped();
  bool RaiseEvent(ThreadEventCode code);
  void Join();

  std::mutex startMutex_;  // one Start at a time; taken before mutex_

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  std::string name_;
  EventCallback eventCallback_ = nullptr;
  void* eventContext_ = nullptr;
  // Written under mutex_, read anywhere.
  std::atomic<bool> finished_ = true;
  std::atomic<bool> stopRequested_ = true;
};

// A stream key may start with "user:password@", which no thread name may show.
std::string_view WithoutCredentials(std::string_view key);

// The prefix followed by the key without its credentials.
std::string ThreadName(std::string_view prefix, std::string_view key);

}  // namespace corvana
