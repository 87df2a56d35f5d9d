#include "devices/sdk/cam_sdk_base.h"

#include "devices/rtsp/rtp_live.h"

namespace corvana {

void CCamSDKBase::OnAudioData(ByteView data) {
  CBaseDev& device = owner_.Device();
  const LiveRoute route = owner_.Route();
  const FrameRecordPtr record = device.MakeRecord(FrameRecordType::Audio);
  record->route = route.video.route;
  record->id = static_cast<uint32_t>(route.video.id);
  record->stream = static_cast<uint32_t>(route.stream);
  AudioTail& audio = record->Audio();
  audio.format = static_cast<MediaFormatCode>(audioFormat_.codec);
  audio.data = MediaBuffer(data);
  const auto& [bitRate, sampleRate, channels, bitsPerSample] = audioFormat_.params;
  audio.params = {bitRate, sampleRate, channels, bitsPerSample};
  device.DeliverFrame(*record);
}

}  // namespace corvana
