#pragma once

#include <optional>

#include "streaming/codecs/rtp_codec.h"

namespace corvana {

// Assembles MPEG-4 Visual frames: payloads are pieces of the elementary stream, appended as they
// are. A whole frame gives the picture size from a leading sequence header and is key when its
// first VOP is an I-VOP. The receiver's thread.
class CCodecMpeg4 final : public CRTPCodec {
 public:
  PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                            StreamParameters& stream) override;
  void FinishFrame(FrameBuffer& frame, StreamParameters& stream) override;
  MediaFormatCode GetCodecId() const override { return MediaFormatCode::Mpeg4; }
  std::string_view GetCodecName() const override { return "MPEG4"; }
};

// The size of the first video object layer in the frame; none when there is no rectangular
// layer or it is cut short.
std::optional<PictureSize> ParseMpeg4Vol(ByteView frame);

}  // namespace corvana
