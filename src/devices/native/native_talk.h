#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/containers/bytes.h"
#include "platform/types.h"

// What a native device's talk sends and offers the host, apart from its device and session.
namespace corvana::native {

// The microphone's buffers, and what each callback encodes at a time.
inline constexpr uint32_t kCaptureBuffers = 2;
inline constexpr uint32_t kCaptureBufferSize = 3840;
inline constexpr size_t kMicPieceSize = 320;

// The codec id of the codec binding, which the host is told too, for a server's audio codec.
std::optional<uint32_t> TalkCodecOf(uint32_t fourcc);

// What talk captures and offers the host: mono 16-bit PCM, at 32 kHz when the server's rate is
// 32 (kHz), else at 8 kHz.
WAVEFORMATEX CaptureFormatOf(uint32_t sessionRate);

// What DEVCMD_TALK_OPEN fills for the host: the PCM to send and the buffers to capture it in.
struct TalkFormat {
  WAVEFORMATEX wave{};
  uint32_t bufferCount = 0;
  uint32_t bufferSize = 0;
  uint32_t reserved = 0;
};
TalkFormat TalkFormatOf(uint32_t sessionRate);

// Encoded audio gathered for one send, which is due once the batch holds kDueSize bytes. Bytes
// are only ever appended where they fit, so a batch never holds more than its capacity.
class CAudioBatch {
 public:
  static constexpr size_t kDueSize = 900;
  static constexpr size_t kPieceHeaderSize = 4;

  explicit CAudioBatch(size_t capacity) : bytes_(capacity) {}

  // Whether that many more bytes fit, with a byte of the capacity to spare.
  bool Fits(size_t size) const { return size < bytes_.size() - fill_; }
  // False, and nothing appended, when the bytes do not fit.
  bool Append(ByteView bytes);
  // A group's piece behind its header 00 01 n/2 00, which carries the low 8 bits of n/2.
  bool AppendPiece(ByteView piece);
  bool IsDue() const { return fill_ >= kDueSize; }
  ByteView Bytes() const { return ByteView(bytes_).first(fill_); }
  size_t Fill() const { return fill_; }
  void Clear() { fill_ = 0; }

 private:
  ByteVector bytes_;
  size_t fill_ = 0;
};

}  // namespace corvana::native
