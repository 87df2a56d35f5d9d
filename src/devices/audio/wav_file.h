#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace corvana {

// The "fmt " chunk's first 16 bytes.
struct WavFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// Where the samples of a WAV file are.
struct WavData {
  WavFormat format;
  uint32_t size = 0;  // of the "data" chunk
  std::fpos_t start{};
};

// The most chunk headers that a file may have up to its "data" chunk, "RIFF" included.
inline constexpr int kMaxWavChunks = 10;

// Walks a RIFF "WAVE" file from its start to its "data" chunk, which must follow a "fmt " chunk of
// 16-bit linear PCM; other chunks are skipped. Leaves the file at the first sample. Nothing for a
// file of another kind or format.
std::optional<WavData> FindWavData(std::FILE& file);

}  // namespace corvana
