#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/containers/bytes.h"
#include "streaming/rtp/frame_assembler.h"
#include "streaming/rtp/rtp_packet.h"

namespace corvana::testing_support {

inline ByteVector Bytes(std::initializer_list<uint8_t> bytes) { return ByteVector(bytes); }

inline ByteVector Concat(std::initializer_list<ByteView> parts) {
  ByteVector out;
  for (const ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The units as an Annex B stream.
inline ByteVector Annexb(std::initializer_list<ByteView> units) {
  ByteVector out;
  for (const ByteView unit : units) out = Concat({out, kStartCode, unit});
  return out;
}

// The bytes of an RTP packet in network order, with no CSRC, extension or padding.
inline ByteVector RtpBytes(uint16_t sequence, uint32_t timestamp, bool marker, ByteView payload,
                           uint8_t payloadType = 96) {
  ByteVector out;
  ByteWriter(out)
      .U8(0x80)
      .U8((marker ? 0x80 : 0) | payloadType)
      .U16BE(sequence)
      .U32BE(timestamp)
      .U32BE(0x1234)
      .Bytes(payload);
  return out;
}

// An interleaved unit as an RTSP connection carries it: '$', the channel, the length, the packet.
inline std::string InterleavedUnit(uint8_t channel, ByteView packet) {
  ByteVector unit;
  ByteWriter(unit).U8('$').U8(channel).U16BE(static_cast<uint32_t>(packet.size())).Bytes(packet);
  return std::string(AsText(unit));
}

// Writes a bit string most significant bit first, with Exp-Golomb codes, for building
// parameter sets field by field.
class BitWriter {
 public:
  BitWriter& Bits(int count, uint64_t value) {
    for (int i = count - 1; i >= 0; --i) Bit(i < 64 && (value >> i & 1));
    return *this;
  }
  BitWriter& Flag(bool value) { return Bits(1, value); }
  BitWriter& Ue(uint32_t value) {
    const uint64_t code = uint64_t{value} + 1;
    const int length = static_cast<int>(std::bit_width(code));
    return Bits(length - 1, 0).Bits(length, code);
  }
  BitWriter& Se(int32_t value) {
    return Ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value));
  }
  // The RBSP trailing bits, then the bytes.
  ByteVector Finish() {
    Bit(true);
    while (bitCount_ % 8) Bit(false);
    return bytes_;
  }

 private:
  void Bit(bool bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
    ++bitCount_;
  }

  ByteVector bytes_;
  size_t bitCount_ = 0;
};

// Inserts an emulation-prevention byte wherever two zeros meet a byte of 3 or less.
inline ByteVector AddEmulationPrevention(ByteView rbsp) {
  ByteVector out;
  int zeros = 0;
  for (const uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
  return out;
}

// Feeds packets to an assembler and keeps what comes out. Sequence numbers follow on by
// themselves; time moves 40 ms a packet unless told.
class StreamFeeder {
 public:
  explicit StreamFeeder(MediaFormatCode format, const SessionParameterSets& session = {})
      : assembler(FrameAssembler::Make(format, session)) {}

  AssemblyStatus Send(ByteView payload, bool marker, uint32_t timestamp) {
    return SendNumbered(sequence++, payload, marker, timestamp);
  }
  AssemblyStatus SendNumbered(uint16_t number, ByteView payload, bool marker, uint32_t timestamp) {
    sequence = static_cast<uint16_t>(number + 1);
    const ByteVector bytes = RtpBytes(number, timestamp, marker, payload);
    const auto packet = ParseRtpPacket(bytes);
    AssemblyResult result = assembler->Push(*packet, now);
    now += std::chrono::milliseconds(40);
    for (auto& frame : result.frames) frames.push_back(std::move(frame));
    drops.insert(drops.end(), result.drops.begin(), result.drops.end());
    lastPayload = result.payload;
    return result.status;
  }

  const VideoTail& Frame(size_t index) const { return frames.at(index)->Video(); }
  ByteVector FrameBytes(size_t index) const {
    const ByteView view = Frame(index).data.View();
    return {view.begin(), view.end()};
  }

  std::unique_ptr<FrameAssembler> assembler;
  std::vector<FrameRecordPtr> frames;
  std::vector<AssemblyDrop> drops;                   // all so far
  PayloadResult lastPayload = PayloadResult::Media;  // the depacketiser's, for the last packet
  uint16_t sequence = 100;
  Clock::WallTime now = Clock::WallTime{} + std::chrono::hours(24 * 365 * 50);
};

}  // namespace corvana::testing_support
