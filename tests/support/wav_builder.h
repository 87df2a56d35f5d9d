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

// The 16 bytes of a mono 8000 Hz "fmt " chunk, followed by extra bytes.
ByteVector Format(uint16_t tag, uint16_t bits, size_t extra = 0);

// A RIFF file of the chunks, each padded to an even size as writers do.
ByteVector Riff(const std::vector<Chunk>& chunks, std::string_view kind = "WAVE");

// A mono 8000 Hz WAV file of the 16-bit samples.
ByteVector PcmWav(ByteView samples);

}  // namespace corvana::test
