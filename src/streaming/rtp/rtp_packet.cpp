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

}  // namespace corvana
