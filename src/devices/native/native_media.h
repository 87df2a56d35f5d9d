#pragma once

#include <cstdint>
#include <optional>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"

// What a native server's media messages mean, read from their fields and payloads alone.
namespace corvana::native {

// Small H.264 units (parameter sets, delimiters) that a server sends apart from the frame they
// belong to; they are held back and put in front of the next frame.
inline constexpr size_t kPrefixCapacity = 1024;
inline constexpr size_t kLargestPrefixUnit = 19;

MediaFormatCode VideoFormatOf(uint32_t codec);
KeyKind FrameKindOf(char letter);

struct AudioFormat {
  MediaFormatCode format = MediaFormatCode::None;
  uint32_t bitRate = 0;
};
AudioFormat AudioFormatOf(uint32_t codec);
// The server gives low rates in kHz, and 4-bit samples decode to 16 bits.
AudioParams AudioParamsOf(uint32_t bitRate, uint32_t rate, uint8_t channels, uint8_t bits);

// Whether an H.264 payload is such a small unit rather than a frame: shorter than
// kLargestPrefixUnit + 1 bytes and not a non-IDR slice behind its start code.
bool IsH264PrefixUnit(ByteView payload);

// Where the parameter sets and the picture lie in an H.264 frame that begins with start codes.
// A key frame shows its SPS and PPS when both start codes and the next one lie in its first 40
// bytes; otherwise only the picture behind the first start code is given.
NalLayout H264Layout(ByteView frame, bool key);

// A serial reply relayed by the server: the camera's bytes and the line that they came on.
struct SerialMessage {
  bool rs232 = false;
  ByteView data;
};
// None unless the payload is a whole serial message whose stated length fits in it.
std::optional<SerialMessage> ParseSerialMessage(ByteView payload);

}  // namespace corvana::native
