#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/bytes.h"

namespace corvana::test {

// One chunk of a RIFF file.
struct Chunk {
  std::string id;
  ByteVector data;
  uint32_t size = UINT32_MAX;  // the data's own size unless given
};

void PutU16(ByteVector& bytes, uint32_t value);
void PutU32(ByteVector& bytes, uint32_t value);

// A "fmt " chunk's data for mono 8 kHz audio, with extra bytes after the 16 of the format.
ByteVector Format(uint16_t tag, uint16_t bits, size_t extra = 0);

// A RIFF file of the chunks, each padded to an even size as writers do.
ByteVector Riff(const std::vector<Chunk>& chunks, std::string_view kind = "WAVE");

// A WAV file of 16-bit mono 8 kHz samples.
ByteVector PcmWav(const ByteVector& samples);

}  // namespace corvana::test
