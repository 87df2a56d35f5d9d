#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/library.h"
#include "sonvelt.h"

namespace corvana {

// One encoder of the audio codec library, which is loaded at run time with its first open: from
// the host's folder, else by its bare name. A default object is closed. One thread at a time.
class CSonvelt {
 public:
  // The header that the native ids' output carries in front of the reported length.
  static constexpr uint32_t kPieceHeaderSize = 4;

  CSonvelt() = default;
  ~CSonvelt() { Close(); }

  CSonvelt(const CSonvelt&) = delete;
  CSonvelt& operator=(const CSonvelt&) = delete;

  // False while open, without the library or one of its six entries, or when the codec refuses
  // the format; the object is closed then. The folder and the flag are not used: the library is
  // looked for where the host is, and always created in version 1.
  bool Open(std::string_view folder, uint32_t codec, uint32_t flag, uint32_t bitRate,
            uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The codec's piece for the PCM, of the length that the codec reports; nothing when it gave
  // none. The bytes are the library's until the next call.
  std::optional<std::span<const uint8_t>> Encode(std::span<const uint8_t> pcm);

  uint32_t Codec() const { return codec_; }

 private:
  bool Load();

  uint32_t codec_ = 0;
  uint32_t bitRate_ = 0;
  uint32_t sampleRate_ = 0;
  uint32_t channels_ = 0;
  uint32_t bitsPerSample_ = 0;
  void* handle_ = nullptr;
  platform::Library module_;
  SNV_CreateFunction create_ = nullptr;
  SNV_DeleteFunction delete_ = nullptr;
  SNV_OpenFunction open_ = nullptr;
  SNV_CloseFunction close_ = nullptr;
  SNV_CodeFunction decode_ = nullptr;
  SNV_CodeFunction encode_ = nullptr;
};

}  // namespace corvana
