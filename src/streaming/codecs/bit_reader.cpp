/*
 * Reads fixed-width fields and Exp-Golomb codes from a byte view, one bit at a time through
 * ReadBit. Reading or skipping past the end clears ok_, which nothing sets again, so a parser can
 * read a whole structure and check Ok once afterwards.
 */
#include "streaming/codecs/bit_reader.h"

#include <algorithm>
#include <limits>

namespace corvana {

bool BitReader::ReadBit() {
  if (AtEnd()) {
    ok_ = false;
    return false;
  }
  const uint8_t byte = bytes_[position_ / 8];
  const bool bit = (byte >> (7 - position_ % 8)) & 1;
  ++position_;
  return bit;
}

uint32_t BitReader::ReadBits(int count) {
  if (count < 1 || count > kMaxBits) return 0;
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 1 | uint32_t{ReadBit()};
  return value;
}

void BitReader::Skip(size_t count) {
  const size_t available = bytes_.size() * 8 - position_;
  if (count > available) ok_ = false;
  position_ += std::min(count, available);
}

uint32_t BitReader::ReadUe() {
  int zeros = 0;
  while (zeros < kMaxBits) {
    if (AtEnd()) {
      ok_ = false;  // the code's 1 bit lies past the end
      break;
    }
    if (ReadBit()) break;
    ++zeros;
  }
  // Bits 00101 have two leading zeros, so the value is 3 plus the suffix 01, which is 4. The sum
  // is 64 bits wide because 32 zeros can take it past 32 bits.
  const uint64_t value = (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

int32_t BitReader::ReadSe() {
  const uint32_t code = ReadUe();
  // Half the code rounded up: 3 gives 2 and 4 gives -2.
  const int64_t magnitude = int64_t{code / 2} + code % 2;
  const int64_t value = code % 2 ? magnitude : -magnitude;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

ByteVector RemoveEmulationPrevention(ByteView unit, size_t limit) {
  const ByteView taken = unit.first(std::min(limit, unit.size()));
  ByteVector out;
  out.reserve(taken.size());
  int zeros = 0;
  for (size_t i = 0; i < taken.size(); ++i) {
    const uint8_t byte = taken[i];
    // The last byte is the last one within limit, so a 03 right at the cut stays.
    if (zeros >= 2 && byte == 0x03 && i + 1 < taken.size()) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
  return out;
}

}  // namespace corvana
