#include "devices/audio/wav_file.h"

#include <array>
#include <climits>
#include <string_view>

#include "foundation/containers/bytes.h"

namespace corvana {
namespace {

constexpr uint16_t kPcmFormat = 1;
constexpr uint16_t kPcmBits = 16;
constexpr uint32_t kFormatSize = 16;

bool Read(std::FILE& file, std::span<uint8_t> bytes) {
  return std::fread(bytes.data(), 1, bytes.size(), &file) == bytes.size();
}

// Chunks are padded to an even size, and a chunk may be larger than one seek can go.
bool SkipChunk(std::FILE& file, uint64_t size) {
  size += size & 1;
  while (size > 0) {
    const auto step = static_cast<long>(std::min<uint64_t>(size, LONG_MAX));
    if (std::fseek(&file, step, SEEK_CUR) != 0) return false;
    size -= static_cast<uint64_t>(step);
  }
  return true;
}

WavFormat ReadFormat(ByteView bytes) {
  ByteReader reader(bytes);
  WavFormat format;
  format.formatTag = reader.U16LE();
  format.channels = reader.U16LE();
  format.sampleRate = reader.U32LE();
  format.bytesPerSecond = reader.U32LE();
  format.blockAlign = reader.U16LE();
  format.bitsPerSample = reader.U16LE();
  return format;
}

}  // namespace

std::optional<WavData> FindWavData(std::FILE& file) {
  std::optional<WavFormat> format;
  for (int chunk = 0; chunk < kMaxWavChunks; ++chunk) {
    std::array<uint8_t, 8> header{};
    if (!Read(file, header)) return std::nullopt;
    ByteReader reader(header);
    const std::string_view id = AsText(reader.Bytes(4));
    const uint32_t size = reader.U32LE();
    if (chunk == 0) {
      std::array<uint8_t, 4> kind{};
      if (id != "RIFF" || !Read(file, kind) || AsText(kind) != "WAVE") return std::nullopt;
    } else if (id == "fmt ") {
      std::array<uint8_t, kFormatSize> bytes{};
      if (size < kFormatSize || !Read(file, bytes) || !SkipChunk(file, size - kFormatSize)) {
        return std::nullopt;
      }
      format = ReadFormat(bytes);
      if (format->formatTag != kPcmFormat || format->bitsPerSample != kPcmBits) return std::nullopt;
    } else if (id == "data") {
      WavData data;
      if (!format || std::fgetpos(&file, &data.start) != 0) return std::nullopt;
      data.format = *format;
      data.size = size;
      return data;
    } else if (!SkipChunk(file, size)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace corvana
