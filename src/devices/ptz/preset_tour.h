#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/ptz/ptz_query.h"
#include "foundation/threads/thread.h"
#include "platform/lock.h"
#include "platform/types.h"

namespace corvana {

// The device that a preset tour moves.
class IPresetTourOwner {
 public:
  // Runs one of the tour's PTZ commands at once, on the tour's thread, under the device's PTZ
  // lock, taken with LockForTour.
  virtual void RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) = 0;

 protected:
  ~IPresetTourOwner() = default;
};

// Takes the PTZ lock for a command of the tour; false, without the lock, once the tour is asked
// to stop, since whoever stops it may hold the lock while it waits for the tour to end.
bool LockForTour(CLock& ptzLock, const CThread& tour) TRY_ACQUIRE(true, ptzLock);

// The time of day as a tour's schedule is written: "hh:mm:ss".
std::string TourTimeOfDay(const SYSTEMTIME& localTime);
// Whether a schedule of "start-end" ranges lets the tour run at the time of day. The times are
// compared as text, so a range that crosses midnight, or is written without leading zeros, never
// matches. An empty schedule lets it run at all times.
bool TourScheduleAllows(const CStrList& schedule, std::string_view timeOfDay);

// Moves a PTZ camera from preset to preset on its own thread, resting a dwell time at each, and
// only inside the daily ranges of its schedule. It is one implementation of the tours of both
// device families, which differ only in their thread names. The owner starts it and stops it;
// its commands run on its own thread through the owner.
class CPresetTour : public CThread {
 public:
  static constexpr int32_t kShortestDwell = 3;
  // Outside its schedule a tour looks at the clock this often.
  static constexpr Seconds kScheduleCheck = 1s;

  // The most derived tour ends the thread first.
  ~CPresetTour() override;

  // Takes the channel and a copy of the starting query; false when the query has no tour items or
  // the thread did not start.
  bool Start(int32_t channel, const PtzQuery& query, IPresetTourOwner& owner);

  // The command of the tour item's index, and the dwell that follows it.
  struct Step {
    std::string command;
    int32_t dwell = 0;
  };
  Step StepAt(size_t index) const;

 protected:
  explicit CPresetTour(std::string_view threadName) : threadName_(threadName) {}

  bool OnThreadRun() override;

 private:
  const std::string_view threadName_;
  // Set by Start before the thread runs, then read by the thread alone.
  IPresetTourOwner* owner_ = nullptr;
  int32_t channel_ = -1;
  PtzQuery query_;
  bool softwarePreset_ = false;
  std::string commandHead_;  // the command up to its "PresetNo" value
  CStrList items_;
  CStrList schedule_;
  size_t index_ = 0;
};

// The tour of a native device.
class CPresetTourThread final : public CPresetTour {
 public:
  CPresetTourThread() : CPresetTour("CPresetTourThread") {}
  ~CPresetTourThread() override { StopAndJoin(); }
};

// The tour of an RTSP camera's channel.
class CRTPPresetTourThread final : public CPresetTour {
 public:
  CRTPPresetTourThread() : CPresetTour("CRTPPresetTourThread") {}
  ~CRTPPresetTourThread() override { StopAndJoin(); }
};

// A device's running tour, and the tours that were stopped but had not ended within the stop's
// wait. Those are kept until they end, and the last of them is waited for when the keeper goes,
// so no tour outlives its owner: the owner ends them with JoinAll before it is torn down.
// Any thread; no call waits for a tour while it holds the keeper's own lock.
class CTourKeeper {
 public:
  static constexpr Seconds kStopLimit = 2s;

  enum class Stopped { NoTour, Ended, StillEnding };

  ~CTourKeeper() { JoinAll(); }

  // Stops the running tour and starts this one in its place; false when it did not start.
  bool Start(std::unique_ptr<CPresetTour> tour, int32_t channel, const PtzQuery& query,
             IPresetTourOwner& owner);
  // Asks the running tour to stop and waits a while for it.
  Stopped Stop();
  // Asks the running tour to stop without waiting; Stop still has to follow.
  void RequestStop();
  bool HasTour() const;
  // Stops every tour and waits for all of them.
  void JoinAll();

 private:
  // Deletes the stopped tours whose threads have ended.
  void ReapEnded();

  mutable CPlainLock mutex_;
  std::unique_ptr<CPresetTour> tour_ GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<CPresetTour>> ending_ GUARDED_BY(mutex_);
};

}  // namespace corvana
