// A session's interleaved stream through the video depacketisers. The first byte chooses the
// format (its two low bits: JPEG, MPEG-4, H.264, H.265), the byte order of the header words (bit 2
// set: host order) and, in its five high bits, the session's sprop-max-don-diff. The rest is cut
// into units as the receiver cuts them, "$", channel and a 16-bit length. Units on channels 1 to 4
// before the first video packet are the session's VPS, SPS, PPS and MPEG-4 configuration, as a
// description gives them; video on channel 0 goes through the RTP header reader into the frame
// assembler, and the stream ends where the receiver's would.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/containers/bytes.h"
#include "streaming/rtp/frame_assembler.h"
#include "streaming/rtp/rtp_packet.h"

namespace corvana {
namespace {

constexpr std::array kFormats = {MediaFormatCode::Jpeg, MediaFormatCode::Mpeg4,
                                 MediaFormatCode::H264, MediaFormatCode::H265};
constexpr uint8_t kFormatBits = 0x03;
constexpr uint8_t kHostOrderBit = 0x04;
constexpr int kDonDiffShift = 3;
constexpr uint8_t kInterleavedMark = '$';
constexpr uint8_t kVideoChannel = 0;
constexpr uint8_t kVpsChannel = 1;
constexpr uint8_t kConfigChannel = 4;
// The receiver's clock, moved on by each packet so that an input always measures the same rate.
constexpr std::chrono::milliseconds kPacketInterval{7};

struct Unit {
  uint8_t channel = 0;
  ByteView bytes;
};

std::optional<Unit> NextUnit(ByteReader& reader, RtpByteOrder order) {
  if (reader.U8() != kInterleavedMark) return std::nullopt;
  const uint8_t channel = reader.U8();
  const uint16_t length = order == RtpByteOrder::Network ? reader.U16BE() : reader.U16LE();
  const ByteView bytes = reader.Bytes(length);
  if (!reader.Ok()) return std::nullopt;
  return Unit{channel, bytes};
}

void ReadStream(ByteView input) {
  ByteReader reader(input);
  const uint8_t choice = reader.U8();
  if (!reader.Ok()) return;
  const MediaFormatCode format = kFormats[choice & kFormatBits];
  const RtpByteOrder order = choice & kHostOrderBit ? RtpByteOrder::Host : RtpByteOrder::Network;

  SessionParameterSets session{.maxDonDiff = uint32_t{choice} >> kDonDiffShift};
  std::optional<Unit> unit = NextUnit(reader, order);
  for (; unit && unit->channel >= kVpsChannel && unit->channel <= kConfigChannel;
       unit = NextUnit(reader, order)) {
    ByteVector* sets[] = {&session.vps, &session.sps, &session.pps, &session.config};
    sets[unit->channel - kVpsChannel]->assign(unit->bytes.begin(), unit->bytes.end());
  }
  const std::unique_ptr<FrameAssembler> assembler = FrameAssembler::Make(format, session);
  Clock::WallTime now{};
  for (; unit; unit = NextUnit(reader, order)) {
    if (unit->channel != kVideoChannel) continue;
    const std::optional<RtpPacket> packet = ParseRtpPacket(unit->bytes, order);
    if (!packet) return;
    now += kPacketInterval;
    if (assembler->Push(*packet, now).status != AssemblyStatus::Continue) return;
  }
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvana::ReadStream(corvana::ByteView(data, size));
  return 0;
}
