/*
 * Tells the host which microphone audio to capture and packs encoded audio into batches for
 * sending. The codec lookup and the formats depend on their argument alone, while a batch is a
 * fixed buffer with a fill mark: it is appended to until it is due, read through Bytes, then
 * cleared for reuse.
 */
#include "devices/native/native_talk.h"

#include <algorithm>
#include <iterator>

#include "kelvaro/kelvaro.h"

namespace corvana::native {
namespace {

using kelvaro::FourCC;

struct TalkCodec {
  uint32_t fourcc;
  uint32_t id;
};

constexpr TalkCodec kTalkCodecs[] = {
    {FourCC("A711"), 17},
    {FourCC("U711"), 18},
    {FourCC("G726"), 19},
};

constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kPcmBits = 16;
constexpr uint16_t kPcmBlockAlign = 2;
// What the host's format record says of its size.
constexpr uint16_t kPcmExtraSize = 18;
constexpr uint32_t kHighRateField = 32;
constexpr uint32_t kHighRate = 32000;
constexpr uint32_t kLowRate = 8000;

}  // namespace

std::optional<uint32_t> TalkCodecOf(uint32_t fourcc) {
  const auto codec = std::ranges::find(kTalkCodecs, fourcc, &TalkCodec::fourcc);
  if (codec == std::end(kTalkCodecs)) return std::nullopt;
  return codec->id;
}

WAVEFORMATEX CaptureFormatOf(uint32_t sessionRate) {
  WAVEFORMATEX format{};
  format.wFormatTag = kPcmTag;
  format.nChannels = 1;
  format.nSamplesPerSec = sessionRate == kHighRateField ? kHighRate : kLowRate;
  // 64,000 bytes a second at 32 kHz and 16,000 at 8 kHz.
  format.nAvgBytesPerSec = format.nSamplesPerSec * kPcmBlockAlign;
  format.nBlockAlign = kPcmBlockAlign;
  format.wBitsPerSample = kPcmBits;
  format.cbSize = kPcmExtraSize;
  return format;
}

TalkFormat TalkFormatOf(uint32_t sessionRate) {
  return {CaptureFormatOf(sessionRate), kCaptureBuffers, kCaptureBufferSize, 0};
}

bool CAudioBatch::Append(ByteView bytes) {
  // Holds the fill at or below the capacity, so the unsigned subtraction in Fits never wraps.
  if (!Fits(bytes.size())) return false;
  std::ranges::copy(bytes, bytes_.begin() + static_cast<std::ptrdiff_t>(fill_));
  fill_ += bytes.size();
  return true;
}

bool CAudioBatch::AppendPiece(ByteView piece) {
  // Header and piece are measured together, so neither Append below can fail and no header goes in
  // without its piece. A piece of 320 bytes needs more than 324 free and carries 160 in its
  // header.
  if (!Fits(piece.size() + kPieceHeaderSize)) return false;
  const uint8_t header[kPieceHeaderSize] = {0x00, 0x01, static_cast<uint8_t>(piece.size() / 2),
                                            0x00};
  Append(header);
  Append(piece);
  return true;
}

}  // namespace corvana::native
