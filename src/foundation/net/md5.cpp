#include "foundation/net/md5.h"

#include <algorithm>
#include <bit>

namespace corvana {
namespace {

constexpr size_t kLengthOffset = 56;  // where the bit count goes in the last block

// For each of the 64 steps: the word of the block, the rotation and the additive constant.
struct Step {
  uint8_t word;
  uint8_t rotation;
  uint32_t constant;
};

constexpr std::array<Step, 64> kSteps = {{
    {0, 7, 0xd76aa478},  {1, 12, 0xe8c7b756},  {2, 17, 0x242070db},  {3, 22, 0xc1bdceee},
    {4, 7, 0xf57c0faf},  {5, 12, 0x4787c62a},  {6, 17, 0xa8304613},  {7, 22, 0xfd469501},
    {8, 7, 0x698098d8},  {9, 12, 0x8b44f7af},  {10, 17, 0xffff5bb1}, {11, 22, 0x895cd7be},
    {12, 7, 0x6b901122}, {13, 12, 0xfd987193}, {14, 17, 0xa679438e}, {15, 22, 0x49b40821},
    {1, 5, 0xf61e2562},  {6, 9, 0xc040b340},   {11, 14, 0x265e5a51}, {0, 20, 0xe9b6c7aa},
    {5, 5, 0xd62f105d},  {10, 9, 0x02441453},  {15, 14, 0xd8a1e681}, {4, 20, 0xe7d3fbc8},
    {9, 5, 0x21e1cde6},  {14, 9, 0xc33707d6},  {3, 14, 0xf4d50d87},  {8, 20, 0x455a14ed},
    {13, 5, 0xa9e3e905}, {2, 9, 0xfcefa3f8},   {7, 14, 0x676f02d9},  {12, 20, 0x8d2a4c8a},
    {5, 4, 0xfffa3942},  {8, 11, 0x8771f681},  {11, 16, 0x6d9d6122}, {14, 23, 0xfde5380c},
    {1, 4, 0xa4beea44},  {4, 11, 0x4bdecfa9},  {7, 16, 0xf6bb4b60},  {10, 23, 0xbebfbc70},
    {13, 4, 0x289b7ec6}, {0, 11, 0xeaa127fa},  {3, 16, 0xd4ef3085},  {6, 23, 0x04881d05},
    {9, 4, 0xd9d4d039},  {12, 11, 0xe6db99e5}, {15, 16, 0x1fa27cf8}, {2, 23, 0xc4ac5665},
    {0, 6, 0xf4292244},  {7, 10, 0x432aff97},  {14, 15, 0xab9423a7}, {5, 21, 0xfc93a039},
    {12, 6, 0x655b59c3}, {3, 10, 0x8f0ccc92},  {10, 15, 0xffeff47d}, {1, 21, 0x85845dd1},
    {8, 6, 0x6fa87e4f},  {15, 10, 0xfe2ce6e0}, {6, 15, 0xa3014314},  {13, 21, 0x4e0811a1},
    {4, 6, 0xf7537e82},  {11, 10, 0xbd3af235}, {2, 15, 0x2ad7d2bb},  {9, 21, 0xeb86d391},
}};

constexpr size_t kStepsPerRound = 16;

// The round's mixing function of the other three state words.
uint32_t Mix(size_t round, uint32_t b, uint32_t c, uint32_t d) {
  switch (round) {
    case 0: return (b & c) | (~b & d);
    case 1: return (b & d) | (c & ~d);
    case 2: return b ^ c ^ d;
    default: return c ^ (b | ~d);
  }
}

size_t BufferedBytes(const Md5Context& context) {
  return context.bitCount[0] / 8 % Md5Context::kBlockSize;
}

void AddToBitCount(Md5Context& context, size_t byteCount) {
  const uint64_t bits = (uint64_t{context.bitCount[1]} << 32 | context.bitCount[0]) +
                        static_cast<uint64_t>(byteCount) * 8;
  context.bitCount = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

}  // namespace

void Md5Transform(Md5State& state, std::span<const uint8_t, Md5Context::kBlockSize> block) {
  std::array<uint32_t, kStepsPerRound> words{};
  ByteReader reader(block);
  for (uint32_t& word : words) word = reader.U32LE();

  auto [a, b, c, d] = state;
  for (size_t i = 0; i < kSteps.size(); ++i) {
    const Step& step = kSteps[i];
    const uint32_t sum = a + Mix(i / kStepsPerRound, b, c, d) + words[step.word] + step.constant;
    a = d;
    d = c;
    c = b;
    b += std::rotl(sum, step.rotation);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context& context, ByteView data) {
  size_t buffered = BufferedBytes(context);
  AddToBitCount(context, data.size());
  while (!data.empty()) {
    const size_t count = std::min(data.size(), Md5Context::kBlockSize - buffered);
    std::copy_n(data.begin(), count, context.buffer.begin() + static_cast<ptrdiff_t>(buffered));
    data = data.subspan(count);
    buffered += count;
    if (buffered == Md5Context::kBlockSize) {
      Md5Transform(context.state, context.buffer);
      buffered = 0;
    }
  }
}

Md5Digest Md5Final(Md5Context& context) {
  ByteVector length;
  ByteWriter(length).U32LE(context.bitCount[0]).U32LE(context.bitCount[1]);

  const size_t buffered = BufferedBytes(context);
  const size_t padding =
      (buffered < kLengthOffset ? kLengthOffset : kLengthOffset + Md5Context::kBlockSize) -
      buffered;
  std::array<uint8_t, Md5Context::kBlockSize> pad{0x80};
  Md5Update(context, ByteView(pad).first(padding));
  Md5Update(context, length);

  Md5Digest digest{};
  ByteVector bytes;
  ByteWriter writer(bytes);
  for (const uint32_t word : context.state) writer.U32LE(word);
  std::ranges::copy(bytes, digest.begin());
  context = Md5Context{};
  return digest;
}

}  // namespace corvana
