#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/containers/bytes.h"

namespace corvana {

using Md5State = std::array<uint32_t, 4>;
using Md5Digest = std::array<uint8_t, 16>;

// The running state of one MD5 computation; a new context is ready for its first update. One
// thread at a time.
struct Md5Context {
  static constexpr size_t kBlockSize = 64;

  Md5State state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<uint32_t, 2> bitCount{};  // low word first
  std::array<uint8_t, kBlockSize> buffer{};
};

void Md5Update(Md5Context& context, ByteView data);
// Pads the input and gives its digest. The context is left as new, with nothing of the input in it.
Md5Digest Md5Final(Md5Context& context);
// Adds one block to the state.
void Md5Transform(Md5State& state, std::span<const uint8_t, Md5Context::kBlockSize> block);

}  // namespace corvana
