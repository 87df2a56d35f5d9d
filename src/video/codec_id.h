#pragma once

#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "foundation/records/frame_record.h"

namespace corvana {

// The libavcodec decoder of a frame format; none for a format that is not decoded.
std::optional<AVCodecID> CodecIdFromType(MediaFormatCode format);

}  // namespace corvana
