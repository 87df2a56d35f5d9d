#include "devices/rtsp/rtp_live.h"

#include <algorithm>
#include <iterator>

namespace corvana {
namespace {

enum class Audience { Nobody, Video, Audio };

// Which users a record is for. Video loss is the thread's own and is never queued.
struct AudienceEntry {
  FrameRecordType type;
  Audience audience;
};
constexpr AudienceEntry kAudiences[] = {
    {FrameRecordType::Video, Audience::Video},  {FrameRecordType::AlarmInput, Audience::Video},
    {FrameRecordType::Motion, Audience::Video}, {FrameRecordType::Metadata, Audience::Video},
    {FrameRecordType::Audio, Audience::Audio},
};

Audience AudienceOf(FrameRecordType type) {
  const auto found = std::ranges::find(kAudiences, type, &AudienceEntry::type);
  return found == std::end(kAudiences) ? Audience::Nobody : found->audience;
}

void Stamp(FrameRecord& record, RoutingIds ids) {
  record.route = ids.route;
  record.id = static_cast<uint32_t>(ids.id) & 0xFFFFFF;
}

}  // namespace

CRTPLive::CRTPLive() { frames_.SetReleaseCallback(&ReleaseFrame); }

CRTPLive::~CRTPLive() { StopAndJoin(); }

void CRTPLive::ReleaseFrame(std::string_view, FrameRecordPtr record) {
  // Freed with all that it owns.
  record.reset();
}

bool CRTPLive::Start(ILiveChannel& channel) {
  if (IsRunning()) return false;
  channel_ = &channel;
  videoLoss_.Reset();
  videoLoss_.SetTimeout(VideoLossTimeout());
  return CThread::Start(ThreadName("CRTPLive-", channel.Device().Settings().key.View()));
}

bool CRTPLive::Stop(Seconds limit) {
  RequestStop();
  return WaitForStop(limit);
}

bool CRTPLive::WaitForStop(Seconds limit) {
  if (!CThread::WaitForStop(limit)) return false;
  frames_.Flush();
  return true;
}

bool CRTPLive::OnThreadRun() {
  ILiveChannel& channel = *channel_;
  CBaseDev& device = channel.Device();
  if (FrameRecordPtr record = frames_.Pop(kIdleWait)) {
    const LiveRoute route = channel.Route();
    if (videoLoss_.OnFrame(Clock::Now())) DeliverVideoState(device, VideoState::Restored, route);
    if (!IsStopRequested()) Deliver(device, *record, route);
  } else if (videoLoss_.OnIdle(Clock::Now())) {
    DeliverVideoState(device, VideoState::Lost, channel.Route());
  }
  videoLoss_.SetTimeout(VideoLossTimeout());
  return true;
}

void CRTPLive::Deliver(CBaseDev& device, FrameRecord& record, const LiveRoute& route) {
  switch (AudienceOf(record.type)) {
    case Audience::Video:
      if (route.videoUsers < 1) return;
      Stamp(record, route.video);
      break;
    case Audience::Audio: {
      // Listening through the camera maker's SDK brings the sound by that way instead.
      const DeviceSettings::Sdk& sdk = device.Settings().sdk;
      if (route.audioUsers < 1 || (sdk.enabled && sdk.listens)) return;
      Stamp(record, route.audio);
      break;
    }
    case Audience::Nobody: return;
  }
  device.DeliverFrame(record);
}

void CRTPLive::DeliverVideoState(CBaseDev& device, VideoState state, const LiveRoute& route) {
  const FrameRecordPtr event =
      device.MakeEvent(FrameRecordType::VideoLoss, static_cast<uint32_t>(state), route.video.route,
                       static_cast<uint32_t>(route.video.id), static_cast<uint32_t>(route.stream));
  event->Event().index = static_cast<uint32_t>(route.video.id);
  device.DeliverFrame(*event);
}

}  // namespace corvana
