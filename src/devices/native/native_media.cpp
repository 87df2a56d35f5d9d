#include "devices/native/native_media.h"

#include <algorithm>
#include <iterator>

#include "kelvaro/kelvaro.h"
#include "streaming/codecs/rtp_codec.h"

namespace corvana::native {
namespace {

using kelvaro::FourCC;

struct VideoEntry {
  uint32_t codec;
  MediaFormatCode format;
};
constexpr VideoEntry kVideoFormats[] = {
    {FourCC("MJPG"), MediaFormatCode::NativeJpeg},  {FourCC("MPG1"), MediaFormatCode::NativeMpeg1},
    {FourCC("MPG2"), MediaFormatCode::NativeMpeg2}, {FourCC("DX50"), MediaFormatCode::NativeMpeg4},
    {FourCC("MP4S"), MediaFormatCode::NativeMpeg4},
};

struct KindEntry {
  char letter;
  KeyKind kind;
};
constexpr KindEntry kFrameKinds[] = {
    {'H', KeyKind::Key}, {'P', KeyKind::Other}, {'B', KeyKind::Bidirectional}};

struct AudioEntry {
  uint32_t codec;
  AudioFormat format;
};
constexpr AudioEntry kAudioFormats[] = {
    {FourCC("A711"), {MediaFormatCode::NativeALaw, 0}},
    {FourCC("U711"), {MediaFormatCode::NativeMuLaw, 0}},
};
constexpr AudioFormat kOtherAudio{MediaFormatCode::NativeOtherAudio, 16000};

constexpr uint32_t kLowestHzRate = 8000;
constexpr uint8_t kNonIdrSlice = 0x61;
constexpr uint8_t kSps = 7;
constexpr uint8_t kPps = 8;
constexpr size_t kStartCodeSize = sizeof kStartCode;
constexpr size_t kParameterSetWindow = 40;
constexpr size_t kShortestLaidOutKeyFrame = 50;

constexpr uint32_t kSerialTag = FourCC("SERI");
constexpr uint32_t kRs232Line = FourCC("P232");

// The next start code at or after `from` whose unit has the type, within the window; any unit
// when the type is none.
std::optional<size_t> FindUnit(ByteView window, size_t from, std::optional<uint8_t> type) {
  for (size_t at = from; at + kStartCodeSize <= window.size(); ++at) {
    if (!StartsWith(window.subspan(at), kStartCode)) continue;
    if (!type) return at;
    if (at + kStartCodeSize < window.size() && (window[at + kStartCodeSize] & 0x1F) == *type) {
      return at;
    }
  }
  return std::nullopt;
}

uint16_t Narrow(size_t value) { return static_cast<uint16_t>(value); }

}  // namespace

MediaFormatCode VideoFormatOf(uint32_t codec) {
  const auto found = std::ranges::find(kVideoFormats, codec, &VideoEntry::codec);
  return found == std::end(kVideoFormats) ? MediaFormatCode::NativeH264 : found->format;
}

KeyKind FrameKindOf(char letter) {
  const auto found = std::ranges::find(kFrameKinds, letter, &KindEntry::letter);
  return found == std::end(kFrameKinds) ? KeyKind::None : found->kind;
}

AudioFormat AudioFormatOf(uint32_t codec) {
  const auto found = std::ranges::find(kAudioFormats, codec, &AudioEntry::codec);
  return found == std::end(kAudioFormats) ? kOtherAudio : found->format;
}

AudioParams AudioParamsOf(uint32_t bitRate, uint32_t rate, uint8_t channels, uint8_t bits) {
  return {bitRate, rate < kLowestHzRate ? rate * 1000 : rate, channels,
          bits == 4 ? 16u : uint32_t{bits}};
}

bool IsH264PrefixUnit(ByteView payload) {
  if (payload.size() > kLargestPrefixUnit) return false;
  // Too short to hold a unit header, so it cannot be a slice either.
  return payload.size() <= kStartCodeSize || payload[kStartCodeSize] != kNonIdrSlice;
}

NalLayout H264Layout(ByteView frame, bool key) {
  NalLayout layout;
  if (!key) {
    if (frame.size() >= kStartCodeSize) {
      layout.pictureOffset = kStartCodeSize;
      layout.pictureLength = static_cast<uint32_t>(frame.size() - kStartCodeSize);
    }
    return layout;
  }
  if (frame.size() < kShortestLaidOutKeyFrame) return layout;
  const ByteView window = frame.first(kParameterSetWindow);
  const auto sps = FindUnit(window, 0, kSps);
  const auto pps = sps ? FindUnit(window, *sps + kStartCodeSize, kPps) : std::nullopt;
  const auto next = pps ? FindUnit(window, *pps + kStartCodeSize, std::nullopt) : std::nullopt;
  if (!next) return layout;
  // Counted from the SPS's start code, as the frame's own offsets are.
  const size_t toPps = *pps - *sps;
  const size_t toNext = *next - *pps;
  layout.sps = {Narrow(kStartCodeSize), Narrow(toPps - kStartCodeSize)};
  layout.pps = {Narrow(toPps + kStartCodeSize), Narrow(toNext - kStartCodeSize)};
  layout.pictureOffset = Narrow(toPps + toNext + kStartCodeSize);
  layout.pictureLength = static_cast<uint32_t>(frame.size() - toPps - toNext - kStartCodeSize);
  return layout;
}

std::optional<SerialMessage> ParseSerialMessage(ByteView payload) {
  ByteReader reader(payload);
  const uint32_t tag = reader.U32LE();
  const uint32_t line = reader.U32LE();
  const uint32_t length = reader.U32LE();
  reader.Skip(4);
  const ByteView data = reader.Bytes(length);
  if (!reader.Ok() || tag != kSerialTag) return std::nullopt;
  return SerialMessage{line == kRs232Line, data};
}

}  // namespace corvana::native
