#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "devices/video_loss.h"
#include "foundation/records/command_record.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/base_dev.h"
#include "foundation/threads/thread.h"

namespace corvana {

// Who receives a channel's records at this moment, and under which ids.
struct LiveRoute {
  int32_t videoUsers = 0;
  int32_t audioUsers = 0;
  RoutingIds video;
  RoutingIds audio;
  int32_t stream = -1;  // the channel's path index
};

// What a frame-queue thread needs of its channel. The channel's thread changes the route while the
// frame-queue thread reads it, so Route gives a consistent copy.
class ILiveChannel {
 public:
  // The device whose names the events carry and through which the host is called.
  virtual CBaseDev& Device() = 0;
  virtual LiveRoute Route() const = 0;

 protected:
  ~ILiveChannel() = default;
};

// The frame-queue thread of one camera channel. The receiver pushes whole frames and events onto
// its queue; the thread stamps the channel's ids into each, hands it to the host's frame callback
// while the channel has users of its kind, and frees it. When frames stop for the process-wide
// time-out it hands over one video-loss record, and a restore record when they come back.
//
// Start and Stop belong to the channel's thread; Frames may be used from any thread.
class CRTPLive : public CThread {
 public:
  static constexpr uint32_t kQueueCapacity = 100;
  // How long an empty queue is waited on before the video-loss watch looks again.
  static constexpr Milliseconds kIdleWait = 10ms;
  static constexpr Seconds kStopLimit = 3s;
  static constexpr Seconds kPlaybackStopLimit = 2s;

  CRTPLive();
  ~CRTPLive() override;

  // Starts the thread as "CRTPLive-" and the channel's key. The channel outlives the thread.
  bool Start(ILiveChannel& channel);
  // Requests the stop and waits for it within the limit.
  bool Stop(Seconds limit = kStopLimit);
  // Also frees what is left on the queue once the thread has ended.
  bool WaitForStop(Seconds limit) override;

  // A full queue refuses a record, which the producer then frees.
  FrameQueue& Frames() { return frames_; }

 protected:
  bool OnThreadRun() override;

 private:
  void Deliver(CBaseDev& device, FrameRecord& record, const LiveRoute& route);
  void DeliverVideoState(CBaseDev& device, VideoState state, const LiveRoute& route);
  // The queue's release callback, for the records that the thread never took.
  static void ReleaseFrame(std::string_view, FrameRecordPtr record);

  FrameQueue frames_{kQueueCapacity};
  // Set by Start before the thread runs.
  std::atomic<ILiveChannel*> channel_ = nullptr;
  // The thread's own, and Start's before the thread runs.
  CChkVLoss videoLoss_;
};

}  // namespace corvana
