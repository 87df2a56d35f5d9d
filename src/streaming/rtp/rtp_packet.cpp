#include "streaming/rtp/rtp_packet.h"

namespace corvana {
namespace {

constexpr size_t kCsrcSize = 4;
constexpr size_t kExtensionWordSize = 4;

// The first header word in its bit-field layout.
RtpHeader UnpackFirstWord(uint32_t bits) {
  RtpHeader header;
  header.version = bits & 0x3;
  header.padding = bits >> 2 & 1;
  header.extension = bits >> 3 & 1;
  header.csrcCount = bits >> 4 & 0xf;
  header.marker = bits >> 8 & 1;
  header.payloadType = bits >> 9 & 0x7f;
  header.sequence = static_cast<uint16_t>(bits >> 16);
  return header;
}

}  // namespace

std::optional<RtpPacket> ParseRtpPacket(ByteView packet, RtpByteOrder order) {
  ByteReader reader(packet);
  const bool network = order == RtpByteOrder::Network;
  const uint32_t word = reader.U32LE();  // as the bytes lie in memory
  RtpPacket result{UnpackFirstWord(network ? ReorderBitFields(word, kRtpReadWidths) : word), {}};
  RtpHeader& header = result.header;
  header.timestamp = network ? reader.U32BE() : reader.U32LE();
  header.ssrc = network ? reader.U32BE() : reader.U32LE();
  reader.Skip(kCsrcSize * header.csrcCount);
  if (header.extension) {
    reader.Skip(2);  // profile
    // The extension's length is big-endian in either order.
    reader.Skip(kExtensionWordSize * reader.U16BE());
  }
  if (!reader.Ok() || header.version != kRtpVersion) return std::nullopt;

  ByteView payload = reader.Rest();
  if (header.padding) {
    // The last byte counts the padding, itself included.
    if (payload.empty() || payload.back() > payload.size()) return std::nullopt;
    payload = payload.first(payload.size() - payload.back());
  }
  result.payload = payload;
  return result;
}

bool IsRtcpApp(ByteView packet, RtpByteOrder order) {
  constexpr uint32_t kApplicationDefined = 204;
  ByteReader reader(packet);
  const uint32_t word = reader.U32LE();  // as the bytes lie in memory
  if (!reader.Ok()) return false;
  const uint32_t bits =
      order == RtpByteOrder::Network ? ReorderBitFields(word, kRtcpReadWidths) : word;
  return (bits & 0x3) == kRtpVersion && (bits >> 8 & 0xff) == kApplicationDefined;
}

void WriteRtpHeader(ByteWriter& out, const RtpSendHeader& header, RtpByteOrder order) {
  const uint32_t bits = kRtpVersion | uint32_t{header.marker} << 8 |
                        uint32_t{header.payloadType & 0x7fu} << 9 | uint32_t{header.sequence} << 16;
  constexpr uint32_t kSsrc = 0;
  if (order == RtpByteOrder::Network) {
    // The bit fields as the wire lays them, read back in memory order.
    out.U32LE(ReorderBitFields(bits, kRtpWriteWidths)).U32BE(header.timestamp).U32BE(kSsrc);
  } else {
    out.U32LE(bits).U32LE(header.timestamp).U32LE(kSsrc);
  }
}

uint32_t BackchannelTimestamp(Clock::WallTime moment) {
  constexpr uint64_t kTicksPerSecond = 8001;
  constexpr uint64_t kTicksPerMillisecond = 8;
  const auto sinceEpoch = std::chrono::duration_cast<Milliseconds>(moment.time_since_epoch());
  const auto seconds = static_cast<uint64_t>(sinceEpoch.count() / 1000);
  const auto milliseconds = static_cast<uint64_t>(sinceEpoch.count() % 1000);
  return static_cast<uint32_t>(seconds * kTicksPerSecond + milliseconds * kTicksPerMillisecond);
}

}  // namespace corvana
