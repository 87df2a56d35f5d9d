#pragma once

#include <atomic>
#include <cstdint>

#include "devices/native/native_channel.h"
#include "devices/video_loss.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/thread.h"

namespace corvana {

// Tells the live thread whether the server reports that it has no video from the camera, and lets
// it end that state once it has reported the loss itself. The receive thread keeps it.
class IServerVideoLoss {
 public:
  virtual bool HasServerVideoLoss() const = 0;
  virtual void ClearServerVideoLoss() = 0;

 protected:
  ~IServerVideoLoss() = default;
};

// The live thread of a native device: it hands every record of its queue to the host's frame
// callback and frees it, reports the video as restored before the first record and after a loss,
// and as lost when no record has come for the process-wide time-out. While the server reports
// that it has no video, video and audio records are freed unseen.
//
// Start and WaitForStop belong to the device's threads; Frames may be used from any thread.
class CMorvexaLive : public CThread {
 public:
  static constexpr uint32_t kQueueCapacity = 100;
  // How long an empty queue is waited on before the video-loss watch looks again.
  static constexpr Milliseconds kIdleWait = 10ms;

  CMorvexaLive() = default;
  ~CMorvexaLive() override;

  // Starts the thread as "CMorvexaLive-" and the device's key. Both outlive the thread.
  bool Start(INativeChannel& owner, IServerVideoLoss& serverLoss);
  // Also frees what is left on the queue once the thread has ended.
  bool WaitForStop(Seconds limit) override;

  // A full queue refuses a record, which the producer then frees.
  FrameQueue& Frames() { return frames_; }

 protected:
  bool OnThreadRun() override;

 private:
  void DeliverVideoState(INativeChannel& owner, VideoState state);

  FrameQueue frames_{kQueueCapacity};
  // Set by Start before the thread runs.
  std::atomic<INativeChannel*> owner_ = nullptr;
  std::atomic<IServerVideoLoss*> serverLoss_ = nullptr;
  // The thread's own, and Start's before the thread runs.
  CChkVLoss videoLoss_;
  bool lossReported_ = false;
  bool restorePending_ = true;
};

}  // namespace corvana
