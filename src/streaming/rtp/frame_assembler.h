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

// Whether the stream goes on after a packet, or why it cannot: then it is ended and connected
// again.
enum class AssemblyStatus {
  Continue,
  PayloadSize,       // a packet without payload, or one above kMaxPayloadSize
  SequenceBroken,    // a packet was lost inside a frame
  FrameTooLarge,     // the frame would pass the frame buffer's limit
  MalformedPayload,  // the depacketiser refused the payload; AssemblyResult::payload says why
  TooManyDropped,    // more than kMaxDropped frames and packets in a row
  OutOfMemory,
};

// What a packet's arrival dropped.
enum class AssemblyDrop {
  PacketAfterLoss,  // the rest of a frame that a loss cut
  FrameAfterLoss,   // a whole frame that is no key frame, while a loss is not yet over
};

struct AssemblyResult {
  AssemblyStatus status = AssemblyStatus::Continue;
  // The depacketiser's result for the packet, which says why a malformed payload was refused.
  PayloadResult payload = PayloadResult::Media;
  // Whole frames, oldest first: a packet can end the frame before it and its own.
  std::vector<FrameRecordPtr> frames;
  // The same: it can drop the frame before it and itself.
  std::vector<AssemblyDrop> drops;
};

// Turns the packets of one video stream into whole compressed frame records. It checks the
// sequence, hands each payload to the stream's depacketiser, ends a frame at the marker bit or a
// new timestamp, drops what follows a gap until a key frame, and makes the record with the stored
// parameter sets in front of a key frame and the measured frame rate. The record's route, ids and
// names are the caller's to fill. The receiver's thread.
class FrameAssembler {
 public:
  // Where the stream stands after the packets so far.
  struct State {
    enum class Phase {
      New,          // no packet yet
      AfterLoss,    // a packet was lost between frames: frames are dropped until a key frame
      InsideFrame,  // the last packet left its frame open
      AfterMark,    // the last packet ended its frame
    };

    Phase phase = Phase::New;
    uint16_t sequence = 0;   // of the last packet whose number was taken, unless new
    uint32_t timestamp = 0;  // of the last packet, unless new
    // After a loss only: the last packet's marker, which decides the phase once the loss is over;
    // the frame whose rest is dropped; and the frames and packets dropped in a row.
    bool marker = false;
    std::optional<uint32_t> droppingTimestamp;
    uint32_t dropCount = 0;
  };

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
  // Takes the packet's number and marker as the last ones.
  void TakeSequence(const RtpHeader& header);
  // Makes room for the payload and what its depacketiser may add: false past the frame's limit.
  bool GrowFrameBuffer(size_t payload);
  // Starts the frame-rate measure afresh, enabled.
  void ResetStats();
  AssemblyStatus Assemble(const RtpPacket& packet, Clock::WallTime now, AssemblyResult& result);
  void EndFrame(Clock::WallTime now, AssemblyResult& result);
  FrameRecordPtr MakeVideoRecord(Clock::WallTime now);

  std::unique_ptr<CRTPCodec> codec_;
  FrameBuffer frame_;
  StreamParameters stream_;
  CFps fps_;

  State state_;
  PayloadResult lastPayload_ = PayloadResult::Media;
  uint32_t frameCounter_ = 0;
};

}  // namespace corvana
