#pragma once

#include <optional>

#include "streaming/codecs/bit_reader.h"
#include "streaming/codecs/rtp_codec.h"

namespace corvana {

// Depacketises H.265 (single NAL unit packets, aggregation packets and fragmentation units, with
// DONL when the session announces sprop-max-don-diff) into an Annex B frame. VPS, SPS and PPS are
// stored, not written; an SPS gives the picture size. The receiver's thread.
class CCodecH265 final : public CRTPCodec {
 public:
  void Init(const SessionParameterSets& session, StreamParameters& stream) override;
  PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                            StreamParameters& stream) override;
  MediaFormatCode GetCodecId() const override { return MediaFormatCode::H265; }
  std::string_view GetCodecName() const override { return "H265"; }

 private:
  // One payload, or one unit behind a start code in it, in Annex B form.
  PayloadResult WriteNal(ByteView payload, FrameBuffer& frame, StreamParameters& stream);
  PayloadResult HandleAggregation(ByteView payload, FrameBuffer& frame, StreamParameters& stream);
  PayloadResult HandleFragment(ByteView payload, FrameBuffer& frame, StreamParameters& stream);

  bool donl_ = false;  // set for the session
};

// The picture size that an SPS gives (the bytes after its 2-byte NAL header), cropped to its
// conformance window; none when the SPS is not valid.
std::optional<PictureSize> ParseH265Sps(ByteView sps);

// Moves the reader past profile_tier_level() of an SPS.
void SkipProfileTierLevel(BitReader& reader, uint32_t maxSubLayersMinus1);

}  // namespace corvana
