#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/records/frame_record.h"
#include "foundation/threads/clock.h"
#include "streaming/codecs/rtp_codec.h"
#include "streaming/rtp/frame_rate.h"
#include "streaming/rtp/rtp_packet.h"

namespace corvana {

enum class AssemblyStatus {
  Continue,
  StreamFailed,  // the stream cannot go on: end it and reconnect
};

struct AssemblyResult {
  AssemblyStatus status = AssemblyStatus::Continue;
  // Whole frames, oldest first: a packet can end the frame before it and its own.
  std::vector<FrameRecordPtr> frames;
};

// Turns the packets of one video stream into whole compressed frame records. It checks the
// sequence, hands each payload to the stream's depacketiser, ends a frame at the marker bit or a
// new timestamp, drops what follows a gap until a key frame, and makes the record with the stored
// parameter sets in front of a key frame and the measured frame rate. The record's route, ids and
// names are the caller's to fill. The receiver's thread.
class FrameAssembler {
 public:
  static constexpr size_t kMaxPayloadSize = 1 << 20;
  // Room kept beyond a payload: what a start code or a rebuilt unit header adds.
  static constexpr size_t kPayloadSlack = 10;
  static constexpr uint32_t kMaxDropped = 5000;  // frames and packets in a row

  // None for a format that has no depacketiser.
  static std::unique_ptr<FrameAssembler> Make(MediaFormatCode format,
                                              const SessionParameterSets& session);
  FrameAssembler(std::unique_ptr<CRTPCodec> codec, const SessionParameterSets& session);

  // Takes the next packet of the stream, received at the given time.
  AssemblyResult Push(const RtpPacket& packet, Clock::WallTime now);

  const CRTPCodec& Codec() const { return *codec_; }

 private:
  enum class Sequence { InOrder, Gap, Broken };

  // Follows the video sequence numbers across the stream.
  Sequence CheckRtpHeader(const RtpHeader& header);
  // Makes room for the payload and what its depacketiser may add: false past the frame's limit.
  bool GrowFrameBuffer(size_t payload);
  // Starts the frame-rate measure afresh, enabled.
  void ResetStats();
  AssemblyStatus Assemble(const RtpPacket& packet, Clock::WallTime now,
                          std::vector<FrameRecordPtr>& frames);
  void EndFrame(Clock::WallTime now, std::vector<FrameRecordPtr>& frames);
  FrameRecordPtr MakeVideoRecord(Clock::WallTime now);

  std::unique_ptr<CRTPCodec> codec_;
  FrameBuffer frame_;
  StreamParameters stream_;
  CFps fps_;

  std::optional<uint16_t> lastSequence_;
  bool lastMarker_ = true;
  std::optional<uint32_t> lastTimestamp_;
  bool waitForKey_ = false;
  std::optional<uint32_t> droppingTimestamp_;  // the frame whose rest is dropped after a gap
  uint32_t dropCount_ = 0;
  PayloadResult lastPayload_ = PayloadResult::Media;
  uint32_t frameCounter_ = 0;
};

}  // namespace corvana
