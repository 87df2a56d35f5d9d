#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "streaming/codecs/rtp_codec.h"

namespace corvana {

using QuantTable = std::array<uint8_t, 64>;     // in zig-zag order
using QuantTables = std::array<QuantTable, 2>;  // luminance, chrominance

// Rebuilds baseline JPEG images from RTP JPEG: a full header in front of the first packet's scan
// data, then the scan data of every packet. Every frame is a key frame. The receiver's thread.
class CCodecJpeg final : public CRTPCodec {
 public:
  PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                            StreamParameters& stream) override;
  MediaFormatCode GetCodecId() const override { return MediaFormatCode::Jpeg; }
  std::string_view GetCodecName() const override { return "JPEG"; }

 private:
  std::optional<QuantTables> ReadQuantTables(uint8_t q, ByteReader& reader);

  // A sender may leave out tables that have not changed since it last sent them for that Q.
  struct SentTables {
    uint8_t q = 0;
    QuantTables tables;
  };
  std::optional<SentTables> lastSent_;
};

// The luminance and chrominance tables that a Q factor of 1 to 99 stands for (0 counts as 1,
// above 99 as 99).
QuantTables MakeQuantTables(uint8_t q);

// Appends SOI, the two quantisation tables, the standard Huffman tables, SOF0, DRI when there is
// an interval, and SOS. The sizes are in units of 8 pixels, 0 standing for 2,048 pixels.
JpegHeaderLayout WriteJpegHeader(ByteVector& out, uint8_t type, uint8_t width8, uint8_t height8,
                                 const QuantTable& luminance, const QuantTable& chrominance,
                                 uint16_t restartInterval);

}  // namespace corvana
