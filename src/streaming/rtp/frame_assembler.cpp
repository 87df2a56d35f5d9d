#include "streaming/rtp/frame_assembler.h"

#include <algorithm>
#include <limits>
#include <new>

namespace corvana {
namespace {

bool IsNalFormat(MediaFormatCode format) {
  return format == MediaFormatCode::H264 || format == MediaFormatCode::H265;
}

}  // namespace

std::unique_ptr<FrameAssembler> FrameAssembler::Make(MediaFormatCode format,
                                                     const SessionParameterSets& session) {
  auto codec = MakeRtpCodec(format);
  if (!codec) return nullptr;
  return std::make_unique<FrameAssembler>(std::move(codec), session);
}

FrameAssembler::FrameAssembler(std::unique_ptr<CRTPCodec> codec,
                               const SessionParameterSets& session)
    : codec_(std::move(codec)) {
  ResetStats();
  codec_->Init(session, stream_);
}

AssemblyResult FrameAssembler::Push(const RtpPacket& packet, Clock::WallTime now) {
  AssemblyResult result;
  try {
    result.status = Assemble(packet, now, result);
  } catch (const std::bad_alloc&) {
    result.status = AssemblyStatus::OutOfMemory;
  }
  return result;
}

FrameAssembler::Sequence FrameAssembler::CheckRtpHeader(const RtpHeader& header) {
  using enum State::Phase;
  // After a loss nothing is checked until a key frame has come.
  if (state_.phase == New || state_.phase == AfterLoss) {
    TakeSequence(header);
    return Sequence::InOrder;
  }
  if (header.sequence != static_cast<uint16_t>(state_.sequence + 1)) {
    // Inside a frame a lost packet spoils it; between frames the stream waits for a key frame.
    if (state_.phase == InsideFrame) return Sequence::Broken;
    state_.phase = AfterLoss;
    state_.marker = true;
    state_.droppingTimestamp = header.timestamp;
    return Sequence::Gap;
  }
  TakeSequence(header);
  return Sequence::InOrder;
}

void FrameAssembler::TakeSequence(const RtpHeader& header) {
  using enum State::Phase;
  state_.sequence = header.sequence;
  if (state_.phase == AfterLoss) {
    state_.marker = header.marker;
  } else {
    state_.phase = header.marker ? AfterMark : InsideFrame;
  }
}

bool FrameAssembler::GrowFrameBuffer(size_t payload) {
  return frame_.Reserve(payload + kPayloadSlack);
}

void FrameAssembler::ResetStats() { fps_.Reset(true); }

AssemblyStatus FrameAssembler::Assemble(const RtpPacket& packet, Clock::WallTime now,
                                        AssemblyResult& result) {
  const RtpHeader& header = packet.header;
  if (packet.payload.empty() || packet.payload.size() > kMaxPayloadSize) {
    return AssemblyStatus::PayloadSize;
  }
  if (CheckRtpHeader(header) == Sequence::Broken) return AssemblyStatus::SequenceBroken;

  // Some cameras never set the marker bit, so a new timestamp also ends the frame, and ends the
  // dropping of a frame that a gap cut. Before the first packet the frame is empty.
  std::optional<uint32_t>& dropping = state_.droppingTimestamp;
  if (dropping && header.timestamp != *dropping) dropping.reset();
  if (header.timestamp != state_.timestamp && !frame_.Empty()) EndFrame(now, result);
  state_.timestamp = header.timestamp;

  if (!GrowFrameBuffer(packet.payload.size())) return AssemblyStatus::FrameTooLarge;
  const PayloadResult payload = codec_->Depacketize(packet.payload, frame_, stream_);
  result.payload = payload;
  if (IsMalformed(payload)) return AssemblyStatus::MalformedPayload;
  if (state_.dropCount > kMaxDropped) return AssemblyStatus::TooManyDropped;
  lastPayload_ = payload;

  if (dropping) {
    frame_.Clear();
    result.drops.push_back(AssemblyDrop::PacketAfterLoss);
    if (header.marker) {
      dropping.reset();
    } else {
      ++state_.dropCount;
    }
    return AssemblyStatus::Continue;
  }
  if (header.marker && !frame_.Empty()) EndFrame(now, result);
  return AssemblyStatus::Continue;
}

void FrameAssembler::EndFrame(Clock::WallTime now, AssemblyResult& result) {
  codec_->FinishFrame(frame_, stream_);
  if (state_.phase == State::Phase::AfterLoss) {
    if (!frame_.key) {
      frame_.Clear();
      result.drops.push_back(AssemblyDrop::FrameAfterLoss);
      ++state_.dropCount;
      return;
    }
    // The key frame ends the loss.
    state_.phase = state_.marker ? State::Phase::AfterMark : State::Phase::InsideFrame;
    state_.dropCount = 0;
  }
  result.frames.push_back(MakeVideoRecord(now));
  ++frameCounter_;
  frame_.Clear();
}

FrameRecordPtr FrameAssembler::MakeVideoRecord(Clock::WallTime now) {
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Video);
  record->SetTime(now);
  VideoTail& video = record->Video();
  const MediaFormatCode format = codec_->GetCodecId();
  video.format = format;
  video.keyKind = frame_.key ? KeyKind::Key : KeyKind::Other;
  video.sequence = static_cast<uint8_t>(frameCounter_);
  video.width = stream_.size.width;
  video.height = stream_.size.height;

  // A key frame carries the stored sets in front, so that it decodes alone.
  const ParameterSets noSets;
  const ParameterSets& inFront = codec_->NeedsStoredSets(frame_) ? stream_.sets : noSets;
  const ByteVector* sets[] = {&inFront.vps, &inFront.sps, &inFront.pps, &inFront.config};
  size_t setBytes = 0;
  for (const ByteVector* set : sets) setBytes += set->size();
  video.data = MediaBuffer(setBytes + frame_.Size());
  uint8_t* out = video.data.Data();
  for (const ByteVector* set : sets) out = std::ranges::copy(*set, out).out;
  std::ranges::copy(frame_.Data(), out);

  if (IsNalFormat(format)) {
    // Offsets point past the start codes. The sets are small enough for 16 bits.
    NalLayout layout;
    NalLayout::ParameterSet* pairs[] = {&layout.vps, &layout.sps, &layout.pps};
    uint16_t position = 0;
    for (size_t i = 0; i < std::size(pairs); ++i) {
      if (sets[i]->empty()) continue;
      pairs[i]->offset = static_cast<uint16_t>(position + sizeof kStartCode);
      pairs[i]->length = static_cast<uint16_t>(sets[i]->size() - sizeof kStartCode);
      position = static_cast<uint16_t>(position + sets[i]->size());
    }
    const size_t startCode = StartsWith(frame_.Data(), kStartCode) ? sizeof kStartCode : 0;
    layout.pictureOffset = static_cast<uint16_t>(position + startCode);
    layout.pictureLength = static_cast<uint32_t>(frame_.Size() - startCode);
    video.layout = layout;
  } else if (format == MediaFormatCode::Jpeg) {
    video.layout = frame_.jpeg.Pack();
  }

  // A frame that ended on a parameter-set packet is not counted.
  if (lastPayload_ != PayloadResult::ParameterSet) {
    fps_.OnFrame(frame_.key, now, format, video.width, video.height, stream_.sets.sps);
  }
  const uint32_t fps = fps_.AverageFps() ? fps_.AverageFps() : fps_.LastSecondCount();
  video.fps = static_cast<uint8_t>(std::min<uint32_t>(fps, std::numeric_limits<uint8_t>::max()));
  video.statistics = fps_.GetStats();
  return record;
}

}  // namespace corvana
