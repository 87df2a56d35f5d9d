#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/bytes.h"

namespace corvana {

// Reads a bit string most significant bit first, with the Exp-Golomb codes of the video
// standards. Bits past the end read as 0 and the cursor stays there; Ok tells whether that
// happened. Any thread; one reader per parse.
class BitReader {
 public:
  static constexpr int kMaxBits = 32;

  explicit BitReader(ByteView bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return position_ >= bytes_.size() * 8; }

  // The next count bits, for a count of 1 to 32; any other count reads nothing and gives 0.
  uint32_t ReadBits(int count);
  bool ReadFlag() { return ReadBits(1) != 0; }
  void Skip(size_t count);
  // ue(v): leading zero bits (at most 32) up to a 1 bit, then as many bits; saturates at the top.
  // A code that the end cuts short counts as read past the end.
  uint32_t ReadUe();
  // se(v): ue values 1, 2, 3, 4 ... map to 1, -1, 2, -2 ...
  int32_t ReadSe();

 private:
  bool ReadBit();

  ByteView bytes_;
  size_t position_ = 0;  // in bits
  bool ok_ = true;
};

// The payload of a NAL unit with its emulation-prevention bytes removed: every 03 after 00 00
// goes, except one that is the last byte. At most limit bytes of the input are taken.
ByteVector RemoveEmulationPrevention(ByteView unit, size_t limit = SIZE_MAX);

// The two offsets of one direction of a crop window, summed: left and right, or top and bottom.
inline uint64_t ReadCrop(BitReader& reader) {
  const uint64_t first = reader.ReadUe();
  return first + reader.ReadUe();
}

}  // namespace corvana
