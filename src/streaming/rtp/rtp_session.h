#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/threads/clock.h"
#include "streaming/rtp/rtp_packet.h"
#include "streaming/rtsp/keep_alive.h"
#include "streaming/rtsp/sdp.h"

namespace corvana {

// What an RTP receiver takes of the session it reads, once, when it starts: all of it is chosen
// before the session plays.
struct RtpSession {
  // The interleaved RTP channels that the receiver reads, -1 for none.
  struct Channels {
    int32_t video = -1;
    int32_t audio = -1;
    int32_t metadata = -1;
  };

  std::string key;         // the device's stream key, which records carry
  std::string secondName;  // the device's second name
  MediaFormatCode videoCodec = MediaFormatCode::None;
  SdpParameterSets parameterSets;
  SdpAudio audio;
  bool metadataPresent = false;
  MetadataKind metadataKind = MetadataKind::Onvif;
  RtpByteOrder order = RtpByteOrder::Host;
  Channels channels;
  uint8_t backchannelPayloadType = 0;
  // Already fitted to the session's timeout; the receiver's thread keeps it from then on.
  KeepAliveSchedule keepAlive;
};

// The events that an RTP receiver raises towards the client of its session. The receiver's thread
// calls them, except the backchannel's two, which the session worker's thread calls through the
// receiver's SendRtp.
class RtpSessionEvents {
 public:
  // A keep-alive is due; false when it could not be handed on, so that the next frame tries again.
  virtual bool OnKeepAliveDue() = 0;
  // An RTSP reply came in the stream: the answer to a backchannel SETUP names its channels.
  virtual void OnReplyInStream(std::string_view reply) = 0;
  // The answer to a request that the camera sent in the stream; false when it did not go out.
  virtual bool SendAnswer(std::string_view answer, Milliseconds timeout) = 0;
  // The stream went wrong or silent: the session is to be connected again.
  virtual void OnStreamEnded() = 0;

  // The backchannel's RTP channel as it stands, -1 for none; it changes while the session plays.
  virtual int32_t BackchannelChannel() const = 0;
  // One interleaved unit of backchannel audio, as the connection carries it.
  virtual bool SendBackchannelPacket(ByteView packet, Milliseconds timeout) = 0;

 protected:
  ~RtpSessionEvents() = default;
};

}  // namespace corvana
