#pragma once

#include <optional>

#include "streaming/codecs/rtp_codec.h"

namespace corvana {

// Assembles MPEG-4 Visual frames: payloads are pieces of the elementary stream, appended as they
// are. A whole frame gives the picture size from a leading sequence header and is key when its
// first VOP is an I-VOP. The configuration, the session's or the last one in band, goes in front
// of every key frame that brings no video object layer of its own. The receiver's thread.
class CCodecMpeg4 final : public CRTPCodec {
 public:
  void Init(const SessionParameterSets& session, StreamParameters& stream) override;
  PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                            StreamParameters& stream) override;
  void FinishFrame(FrameBuffer& frame, StreamParameters& stream) override;
  bool NeedsStoredSets(const FrameBuffer& frame) const override;
  MediaFormatCode GetCodecId() const override { return MediaFormatCode::Mpeg4; }
  std::string_view GetCodecName() const override { return "MPEG4"; }
};

// The size of the first video object layer in the frame; none when there is no rectangular
// layer or it is cut short.
std::optional<PictureSize> ParseMpeg4Vol(ByteView frame);

// Where the bits of the first video object layer header begin, after its start code; none
// without one.
std::optional<size_t> FindMpeg4Vol(ByteView frame);

// Where the headers that lead a frame end, at its first group of VOPs or VOP, when they hold a
// video object layer; none when no layer comes before the first VOP.
std::optional<size_t> LeadingHeadersEnd(ByteView frame);

}  // namespace corvana
