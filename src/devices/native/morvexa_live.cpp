#include "devices/native/morvexa_live.h"

namespace corvana {

CMorvexaLive::~CMorvexaLive() { StopAndJoin(); }

bool CMorvexaLive::Start(INativeChannel& owner, IServerVideoLoss& serverLoss) {
  if (IsRunning()) return false;
  owner_ = &owner;
  serverLoss_ = &serverLoss;
  videoLoss_.Reset();
  videoLoss_.SetTimeout(VideoLossTimeout());
  lossReported_ = false;
  restorePending_ = true;
  return CThread::Start(ThreadName("CMorvexaLive-", owner.Device().Settings().key.View()));
}

bool CMorvexaLive::WaitForStop(Seconds limit) {
  if (!CThread::WaitForStop(limit)) return false;
  frames_.Flush();
  return true;
}

bool CMorvexaLive::OnThreadRun() {
  INativeChannel& owner = *owner_;
  IServerVideoLoss& serverLoss = *serverLoss_;
  if (FrameRecordPtr record = frames_.Pop(kIdleWait)) {
    videoLoss_.OnFrame(Clock::Now());
    const bool lost = serverLoss.HasServerVideoLoss();
    // The host hears that the video is there before its first record, and again after a loss.
    if (!lost && (restorePending_ || lossReported_)) {
      DeliverVideoState(owner, VideoState::Restored);
      restorePending_ = lossReported_ = false;
    }
    if (!IsStopRequested()) owner.Device().DeliverFrame(*record);
  } else if (!lossReported_ && videoLoss_.OnIdle(Clock::Now())) {
    DeliverVideoState(owner, VideoState::Lost);
    lossReported_ = restorePending_ = true;
    serverLoss.ClearServerVideoLoss();
  }
  videoLoss_.SetTimeout(VideoLossTimeout());
  return true;
}

void CMorvexaLive::DeliverVideoState(INativeChannel& owner, VideoState state) {
  const NativeRoute route = owner.Route();
  const FrameRecordPtr event = owner.Device().MakeEvent(
      FrameRecordType::VideoLoss, static_cast<uint32_t>(state), route.route,
      static_cast<uint32_t>(route.id), static_cast<uint32_t>(route.stream));
  event->Event().index = static_cast<uint32_t>(route.id);
  owner.Device().DeliverFrame(*event);
}

}  // namespace corvana
