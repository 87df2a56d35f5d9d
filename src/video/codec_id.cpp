/*
 * Finds the decoder of a frame format by a linear search through a constant table, where several
 * formats may share one decoder.
 */
#include "video/codec_id.h"

#include <utility>

namespace corvana {
namespace {

// Each format has one row, so the order of the rows does not matter. A format without a row is
// reported as not decoded.
constexpr std::pair<MediaFormatCode, AVCodecID> kDecoders[] = {
    {MediaFormatCode::NativeJpeg, AV_CODEC_ID_MJPEG},
    {MediaFormatCode::Jpeg, AV_CODEC_ID_MJPEG},
    {MediaFormatCode::NativeMpeg1, AV_CODEC_ID_MPEG1VIDEO},
    {MediaFormatCode::NativeMpeg2, AV_CODEC_ID_MPEG2VIDEO},
    {MediaFormatCode::NativeMpeg4, AV_CODEC_ID_MPEG4},
    {MediaFormatCode::Mpeg4, AV_CODEC_ID_MPEG4},
    {MediaFormatCode::NativeH264, AV_CODEC_ID_H264},
    {MediaFormatCode::H264, AV_CODEC_ID_H264},
    {MediaFormatCode::H265, AV_CODEC_ID_HEVC},
};

}  // namespace

std::optional<AVCodecID> CodecIdFromType(MediaFormatCode format) {
  for (const auto& [code, id] : kDecoders) {
    if (code == format) return id;
  }
  return std::nullopt;
}

}  // namespace corvana
