#include "support/wav_builder.h"

namespace corvana::test {
namespace {

constexpr uint32_t kRate = 8000;

void PutU16(ByteVector& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(ByteVector& bytes, uint32_t value) {
  PutU16(bytes, value & 0xffff);
  PutU16(bytes, value >> 16);
}

}  // namespace

ByteVector Format(uint16_t tag, uint16_t bits, size_t extra) {
  ByteVector format;
  PutU16(format, tag);
  PutU16(format, 1);
  PutU32(format, kRate);
  PutU32(format, kRate * bits / 8);
  PutU16(format, bits / 8);
  PutU16(format, bits);
  format.resize(format.size() + extra, 0xee);
  return format;
}

ByteVector Riff(const std::vector<Chunk>& chunks, std::string_view kind) {
  ByteVector body(kind.begin(), kind.end());
  for (const Chunk& chunk : chunks) {
    body.insert(body.end(), chunk.id.begin(), chunk.id.end());
    PutU32(body, chunk.size == UINT32_MAX ? static_cast<uint32_t>(chunk.data.size()) : chunk.size);
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    if (chunk.data.size() % 2 != 0) body.push_back(0);
  }
  ByteVector file{'R', 'I', 'F', 'F'};
  PutU32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

ByteVector PcmWav(ByteView samples) {
  return Riff({{"fmt ", Format(1, 16)}, {"data", ByteVector(samples.begin(), samples.end())}});
}

}  // namespace corvana::test
