/*
 * Runs the worker from start to stop and turns queued pictures into unwrapped ones. Push admits
 * jobs while the started flag is set; OnThreadRun skips to the newest, and Dewarp unwraps it into
 * a reused buffer and calls the job's callback on the worker's thread. Stopping clears the flag
 * first, so intake ends before the wait begins.
 */
#include "display/channel_dewarping.h"

#include <new>
#include <utility>

#include "foundation/text/strings.h"

namespace corvana {

CChannel::ChannelDewarping::ChannelDewarping(const CChannel& channel) : channel_(channel) {}

CChannel::ChannelDewarping::~ChannelDewarping() {
  if (started_) Stop();
  // Stop may give up after its budget; this join makes sure the thread has ended before the maps
  // and the output are destroyed.
  StopAndJoin();
  queue_.Flush();
}

bool CChannel::ChannelDewarping::Start(int number) {
  if (started_) return true;
  // A thread whose stop outlasted its wait is still ending; it must be gone before the next one.
  if (IsRunning()) StopAndJoin();
  queue_.Flush();
  // Set before the thread runs, so Push accepts jobs from here on; taken back if the thread can't
  // be started.
  started_ = true;
  if (CThread::Start(FormatString("ChannelDewarping-%d", number))) return true;
  started_ = false;
  return false;
}

bool CChannel::ChannelDewarping::Stop() {
  if (!started_) return true;
  BeginStop();
  return FinishStop();
}

void CChannel::ChannelDewarping::BeginStop() {
  // The exchange lets just the first of repeated calls send the request.
  if (started_.exchange(false)) RequestStop();
}

bool CChannel::ChannelDewarping::FinishStop() {
  if (!WaitForStop(kStopBudget)) return false;
  // Skipped when the worker was started again in the meantime, whose jobs must stay queued.
  if (!started_) queue_.Flush();
  return true;
}

bool CChannel::ChannelDewarping::Push(std::unique_ptr<DewarpJob>& job) {
  if (!started_) return false;
  return queue_.Push(std::move(job));
}

void CChannel::ChannelDewarping::RequestStop() {
  // The request precedes the wake, so the woken step finds it set.
  CThread::RequestStop();
  queue_.Wake();
}

bool CChannel::ChannelDewarping::OnThreadRun() {
  std::unique_ptr<DewarpJob> job = queue_.Pop(kJobWait);
  // Nothing yet, or the wake of a stop: the loop ends on the stop request.
  if (!job) return true;
  // Only the newest picture is worth the work; the older ones are dropped unprocessed.
  while (queue_.Count() > 0) {
    std::unique_ptr<DewarpJob> newer = queue_.Pop();
    // An empty result ends the step and drops the job in hand as well.
    if (!newer) return true;
    job = std::move(newer);
  }
  if (!IsStopRequested()) Dewarp(*job);
  return true;
}

void CChannel::ChannelDewarping::Dewarp(const DewarpJob& job) {
  DewarpMap& map = maps_[job.highStream ? 0 : 1];
  if (!BuildDewarpMap(map, job.width, job.height, parameter)) return;
  try {
    output_.resize(map.OutputBytes());
  } catch (const std::bad_alloc&) {
    // Costs this one picture; the thread goes on with the next.
    return;
  }
  const int turn = angle;
  bool made = false;
  // The mode is read now, not when the job was queued: if it has gone back to 0 since, nothing is
  // made and the callback isn't called.
  switch (channel_.dewarpMode.load()) {
    case 1:
      made = RemapTwoView(map, job.picture, job.width, job.height, output_, turn, false);
      break;
    case 2:
      made = RemapTwoView(map, job.picture, job.width, job.height, output_, turn, true);
      break;
    case 3:
      made = RemapQuadView(map, job.picture, job.width, job.height, output_, turn, false);
      break;
    case 4:
      made = RemapQuadView(map, job.picture, job.width, job.height, output_, turn, true);
      break;
    default: break;
  }
  if (made && job.callback != nullptr) {
    job.callback(job, std::span<const uint8_t>(output_).first(map.OutputBytes()), map.OutputWidth(),
                 map.OutputHeight());
  }
}

}  // namespace corvana
