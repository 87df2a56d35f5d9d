/*
 * Queues decoded records and plays them out at a steadied rate. Push sorts them into two lists on
 * the producer's thread; the loop pre-rolls, takes one record, waits in Pace and then delivers it.
 * In the adaptive mode Pace also adjusts the depth that the next pre-roll will ask for, so an
 * empty queue leads to a refill suited to the stream.
 */
#include "display/disp_buf_thread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvana {
namespace {

constexpr int kMinDepth = 5;
constexpr int kMaxDepth = 30;
constexpr uint32_t kIntervalCapMs = 1000;

bool IsPicture(const FrameRecord* record) {
  return record == nullptr || record->type == FrameRecordType::Video;
}

// What the pacing reads of a record: its rate and its statistics block, when it has one.
const VideoTail* VideoOf(const FrameRecord& record) { return std::get_if<VideoTail>(&record.tail); }

}  // namespace

// At 25 fps the nominal interval is 40 ms, so a 400 ms gap needs 10 pictures, plus 10 / 4 = 2,
// giving 12. A full second gives 25 + 6 = 31, cut to 30. Without a rate the result is the minimum
// of 5, and above 1000 fps the interval is held at 1 ms to avoid dividing by zero.
int AdaptiveDepth(uint32_t largestIntervalMs, int fps) {
  const uint32_t interval = std::min(largestIntervalMs, kIntervalCapMs);
  const int nominal = fps > 0 ? std::max(1000 / fps, 1) : 1000;
  const auto frames = static_cast<int>(std::ceil(static_cast<double>(interval) / nominal));
  return std::clamp(frames + frames / 4, kMinDepth, kMaxDepth);
}

CDispBufThread::CDispBufThread() = default;

CDispBufThread::~CDispBufThread() { StopAndJoin(); }

bool CDispBufThread::Push(FrameRecordPtr& record) {
  const QueueList list = IsPicture(record.get()) ? QueueList::First : QueueList::Second;
  for (int attempt = 1;; ++attempt) {
    // Events only make sense beside the pictures they belong to, so an empty queue refuses them
    // at once rather than after the attempts.
    if (list == QueueList::Second && queue_.Count() == 0) return false;
    if (queue_.Push(std::move(record), list)) return true;
    // Tested before the pause, so a full queue holds the producer for nine pauses, about 90 ms,
    // not ten.
    if (attempt == kPushAttempts) return false;
    Clock::Sleep(kPushPause);
  }
}

void CDispBufThread::Flush() {
  while (queue_.Count() > 0) queue_.Pop();
}

void CDispBufThread::SetFrameCallback(DisplayFrameCallback callback, void* context,
                                      uint32_t argument) {
  callback_ = callback;
  context_ = context;
  argument_ = argument;
}

// Owns the record, so it is freed on return even when no callback is set.
void CDispBufThread::Deliver(FrameRecordPtr record) {
  if (callback_) callback_(record.get(), 0, argument_, context_);
}

CLiveDispThread::CLiveDispThread(CDelay::Sleep sleep)
    : delay_(sleep ? std::move(sleep) : [this](Milliseconds wait) { Pause(wait); }) {}

// The thread must end here and not in the base destructor: by then the pacing delay and this
// class's overrides are gone while the loop would still use them.
CLiveDispThread::~CLiveDispThread() { StopAndJoin(); }

void CLiveDispThread::RequestStop() {
  CThread::RequestStop();
  FrameRecordPtr wake;
  // The null item ends a wait on an empty queue. A full queue may refuse it, but then the loop
  // isn't waiting for an item.
  queue_.Push(std::move(wake), QueueList::First);
}

bool CLiveDispThread::OnStart(std::string_view name) {
  preRollDepth_ = kStartDepth;
  return CDispBufThread::OnStart(name);
}

// False ends the step without taking a picture, and the next step checks again. A depth below 1
// turns the pre-roll off.
bool CLiveDispThread::PreRoll() {
  const int depth = preRollDepth_;
  if (preRolling_ && depth >= 1 && queue_.Count() < static_cast<size_t>(depth)) {
    // A lost stream must be shown at once, not after pictures that may never come.
    if (const FrameRecord* head = queue_.Peek();
        head != nullptr && head->type == FrameRecordType::VideoLoss) {
      Deliver(queue_.Pop());
    }
    // An empty queue can be waited on; with some records already there the wait would end at once,
    // so the depth is polled every millisecond instead.
    if (queue_.Count() == 0) {
      queue_.Peek(kIdleWait);
    } else {
      Pause(1ms);
    }
    return false;
  }
  preRolling_ = false;
  return true;
}

bool CLiveDispThread::OnThreadRun() {
  if (!PreRoll()) return true;

  // These two modes just wait briefly for a record. The others treat an empty queue as a run-dry
  // and pre-roll again.
  const bool waits = mode_ == PacingMode::Fixed || mode_ == PacingMode::Immediate;
  FrameRecordPtr record = waits ? queue_.Pop(kPopWait) : queue_.Pop();
  if (!record) {
    if (!waits) {
      queue_.Peek(kIdleWait);
      preRolling_ = true;
    }
    return true;
  }
  // Counted after the pop, so the record in hand is not included.
  const auto queued = static_cast<int>(queue_.Count());

  if (record->type == FrameRecordType::Metadata || record->type == FrameRecordType::Custom) {
    // Drawn with the picture that follows; with none queued there is nothing to draw it on.
    if (queued > 0) Deliver(std::move(record));
    return true;
  }
  if (!firstPictureSeen_) {
    firstPictureSeen_ = true;
    return true;
  }
  Pace(*record, queued);
  Deliver(std::move(record));
  return true;
}

void CLiveDispThread::Pace(const FrameRecord& record, int queued) {
  const VideoTail* video = VideoOf(record);
  const int fps = video ? video->fps : 0;
  switch (mode_) {
    case PacingMode::Fixed: delay_.WaitFixed(fps, queued); return;
    case PacingMode::ByDepth: delay_.WaitByDepth(fps, queued); return;
    case PacingMode::Immediate: return;
    case PacingMode::Adaptive: break;
  }
  // Without statistics or a rate there is no jitter to follow, so the delay table decides and the
  // depth stays as it is.
  if (video == nullptr || !video->statistics || fps <= 0) {
    delay_.WaitByDepth(fps, queued);
    return;
  }
  const int target = AdaptiveDepth(video->statistics->largestIntervalMs, fps);
  // Two thresholds keep catch-up from flickering: with a target of 12 it begins at 50 queued and
  // lasts until 12 are left.
  if (catchUp_ && queued <= target) {
    catchUp_ = false;
  } else if (!catchUp_ && queued >= kCatchUpBacklog) {
    catchUp_ = true;
  }
  delay_.WaitAdaptive(fps, queued, target, catchUp_);
  const int depth = preRollDepth_;
  // One step per picture, so a single jitter peak shifts the depth gently: going from 5 to 12
  // takes seven pictures.
  if (target != depth) preRollDepth_ = depth + (target > depth ? 1 : -1);
}

}  // namespace corvana
