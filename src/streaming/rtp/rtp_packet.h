#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/containers/bytes.h"
#include "foundation/threads/clock.h"

namespace corvana {

// The fixed header of an RTP packet, its fields unpacked.
struct RtpHeader {
  uint8_t version = 0;
  bool padding = false;
  bool extension = false;
  uint8_t csrcCount = 0;
  bool marker = false;
  uint8_t payloadType = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

// A packet's header and its payload, without CSRC list, header extension and padding. The
// payload points into the bytes that were parsed.
struct RtpPacket {
  RtpHeader header;
  ByteView payload;
};

// How the header words lie in the bytes. Network order is what a peer sends; host order takes the
// first word as the header's bit fields laid from the least significant bit of a little-endian
// word, and timestamp and SSRC as little-endian words.
enum class RtpByteOrder { Network, Host };

inline constexpr uint32_t kRtpVersion = 2;

// The field widths of the first header word, read from a packet and written into one.
inline constexpr std::array<uint8_t, 7> kRtpReadWidths = {2, 1, 1, 4, 1, 7, 16};
inline constexpr std::array<uint8_t, 7> kRtpWriteWidths = {4, 1, 1, 2, 7, 1, 16};

// Converts a header word between the order of the bytes that carry it and its bit-field layout:
// swaps the word's bytes, then takes the fields from its most significant end, in the order of
// their widths, and lays each from the least significant bit upward, the first at bit 0.
constexpr uint32_t ReorderBitFields(uint32_t word, std::span<const uint8_t> widths) {
  const uint32_t swapped =
      (word >> 24) | (word >> 8 & 0xff00) | (word << 8 & 0xff0000) | (word << 24);
  uint32_t out = 0;
  int from = 32;
  int to = 0;
  for (const uint8_t width : widths) {
    from -= width;
    const uint32_t mask = width >= 32 ? ~0u : (1u << width) - 1;
    out |= (swapped >> from & mask) << to;
    to += width;
  }
  return out;
}

// Parses one RTP packet. None when the version is not 2 or when the CSRC list, the header
// extension or the padding does not fit the packet.
std::optional<RtpPacket> ParseRtpPacket(ByteView packet,
                                        RtpByteOrder order = RtpByteOrder::Network);

inline constexpr size_t kRtpHeaderSize = 12;

// The field widths of an RTCP packet's first word: version, padding, count, packet type, length.
inline constexpr std::array<uint8_t, 5> kRtcpReadWidths = {2, 1, 5, 8, 16};

// True for an RTCP application-defined packet (version 2, packet type 204), its first word read
// in the given order as for RTP.
bool IsRtcpApp(ByteView packet, RtpByteOrder order = RtpByteOrder::Network);

// The fields of a packet that goes out: version 2, no padding, extension or CSRC, SSRC 0.
struct RtpSendHeader {
  bool marker = true;
  uint8_t payloadType = 0;  // 7 bits
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
};

// Appends the 12-byte header in the given order.
void WriteRtpHeader(ByteWriter& out, const RtpSendHeader& header, RtpByteOrder order);

// The backchannel's timestamp for a packet sent at that moment: seconds since 1970 times 8,001
// plus milliseconds times 8, wrapping. Cameras that take our talk audio are used to this clock,
// which runs one tick a second fast of 8 kHz.
uint32_t BackchannelTimestamp(Clock::WallTime moment);

}  // namespace corvana
