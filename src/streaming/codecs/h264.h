#pragma once

#include <array>
#include <optional>

#include "streaming/codecs/bit_reader.h"
#include "streaming/codecs/rtp_codec.h"

namespace corvana {

// Depacketises H.264 (single NAL unit packets, STAP-A and FU-A, non-interleaved) into an Annex B
// frame. SPS and PPS are stored, not written, and give the picture size. The receiver's thread.
class CCodecH264 final : public CRTPCodec {
 public:
  void Init(const SessionParameterSets& session, StreamParameters& stream) override;
  PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                            StreamParameters& stream) override;
  MediaFormatCode GetCodecId() const override { return MediaFormatCode::H264; }
  std::string_view GetCodecName() const override { return "H264"; }
};

// The picture size that an SPS gives (the bytes after its NAL header, emulation prevention
// still in), cropped; none when the SPS is not valid.
std::optional<PictureSize> ParseH264Sps(ByteView sps);

// Reads one scaling list of 16 or 64 entries into list and tells whether the default list is
// meant.
bool SkipScalingList(std::span<uint8_t> list, BitReader& reader);

}  // namespace corvana
