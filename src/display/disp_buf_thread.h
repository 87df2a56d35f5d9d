#pragma once

// The display thread "DispBuf". Decoded pictures arrive in bursts, since the network delivers
// frames unevenly and the decoder runs on the device's frame-queue thread; this thread smooths
// them. It holds pictures back until a pre-roll depth is queued, then hands them one by one to
// the display object's frame callback, which uploads and renders, with a wait between them that
// follows the frame rate and the number still queued. In the adaptive mode the depth follows the
// stream's measured jitter, and a backlog is played fast.
//
// The device's frame-queue thread pushes; this thread alone pops, paces and delivers. They meet
// only in the queue. The owner sets the callback and the depth before Start.

#include <atomic>
#include <cstdint>

#include "display/frame_delay.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/thread.h"

namespace corvana {

enum class PacingMode : uint32_t {
  Fixed = 1,     // the stream's own interval
  ByDepth = 2,   // the delay table for the number queued
  Adaptive = 3,  // a depth that follows the stream's jitter, with catch-up
  Immediate = 4,
};

// Gets each record to show; the record is freed after the call whatever it returns.
using DisplayFrameCallback = int (*)(FrameRecord* record, uint32_t reserved, uint32_t argument,
                                     void* context);

// The pre-roll depth for a stream whose largest interval between frames was that long: enough
// pictures to cover the gap, a quarter more, and never fewer than 5 nor more than 30.
int AdaptiveDepth(uint32_t largestIntervalMs, int fps);

// The queue of pictures and the delivery to the display object.
class CDispBufThread : public CThread {
 public:
  static constexpr uint32_t kQueueCapacity = 60;
  static constexpr int kPushAttempts = 10;
  static constexpr Milliseconds kPushPause = 10ms;

  CDispBufThread();
  ~CDispBufThread() override;

  // On the producer's thread. A picture (or the null wake item) is queued in the first list;
  // any other record in the second, and only behind a picture: an empty queue refuses it at
  // once. Takes the record when it was queued; a record that is still refused after the attempts
  // stays with the caller.
  bool Push(FrameRecordPtr& record);
  // Frees every queued record.
  virtual void Flush();

  void SetFrameCallback(DisplayFrameCallback callback, void* context, uint32_t argument = 0);
  void SetPreRollDepth(int depth) { preRollDepth_ = depth; }
  int PreRollDepth() const { return preRollDepth_; }
  void SetPacingMode(PacingMode mode) { mode_ = mode; }
  size_t Queued() const { return queue_.Count(); }

 protected:
  void Deliver(FrameRecordPtr record);

  using DisplayQueue = CDualQueue<FrameRecord, FrameRecordDeleter>;
  DisplayQueue queue_{kQueueCapacity};

  // The owner writes these before Start; then the display thread alone uses them.
  DisplayFrameCallback callback_ = nullptr;
  void* context_ = nullptr;
  uint32_t argument_ = 0;  // 0: no rotation
  bool catchUp_ = false;
  PacingMode mode_ = PacingMode::Adaptive;
  // The first picture after construction is never shown.
  bool firstPictureSeen_ = false;
  // Read by the owner's tests while the thread runs.
  std::atomic<int> preRollDepth_ = 1;
};

// The pacing loop.
class CLiveDispThread : public CDispBufThread {
 public:
  static constexpr int kStartDepth = 5;
  static constexpr int kCatchUpBacklog = 50;
  static constexpr Milliseconds kIdleWait = 1000ms;
  static constexpr Milliseconds kPopWait = 10ms;

  // The sleep of the pacing; by default a pause that a stop request ends.
  explicit CLiveDispThread(CDelay::Sleep sleep = {});
  ~CLiveDispThread() override;

  // Wakes a loop step that waits for an item.
  void RequestStop() override;

 protected:
  bool OnStart(std::string_view name) override;
  bool OnThreadRun() override;

 private:
  // Whether the step may go on to take a record.
  bool PreRoll();
  void Pace(const FrameRecord& record, int queued);

  bool preRolling_ = true;
  CDelay delay_;
};

}  // namespace corvana
