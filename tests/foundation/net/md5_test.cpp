#include "foundation/net/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

std::string Hex(const Md5Digest& digest) {
  std::string hex;
  for (const uint8_t byte : digest) hex += FormatString("%02x", byte);
  return hex;
}

TEST(Md5, MatchesTheReferenceSuite) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, expected] : cases) {
    Md5Context context;
    Md5Update(context, AsBytes(input));
    EXPECT_EQ(Hex(Md5Final(context)), expected) << input;
  }
}

TEST(Md5, PiecesAcrossBlocksGiveTheDigestOfTheWhole) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += static_cast<char>(i * 7);
  Md5Context whole;
  Md5Update(whole, AsBytes(input));
  const Md5Digest expected = Md5Final(whole);

  for (const size_t piece : {1, 55, 56, 63, 64, 65, 999}) {
    Md5Context context;
    for (size_t at = 0; at < input.size(); at += piece) {
      Md5Update(context, AsBytes(input).subspan(at, std::min(piece, input.size() - at)));
    }
    EXPECT_EQ(Md5Final(context), expected) << piece;
  }
}

TEST(Md5, TransformsOneBlockIntoTheState) {
  // The padded block of the empty input.
  std::array<uint8_t, Md5Context::kBlockSize> block{0x80};
  Md5State state = Md5Context().state;
  Md5Transform(state, block);

  ByteVector bytes;
  ByteWriter writer(bytes);
  for (const uint32_t word : state) writer.U32LE(word);
  Md5Digest digest{};
  std::ranges::copy(bytes, digest.begin());
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, AFinishedContextStartsAfresh) {
  Md5Context context;
  Md5Update(context, AsBytes("a secret"));
  Md5Final(context);
  EXPECT_EQ(context.bitCount[0], 0u);
  EXPECT_EQ(context.buffer, decltype(context.buffer){});

  Md5Update(context, AsBytes("abc"));
  EXPECT_EQ(Hex(Md5Final(context)), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace corvana
