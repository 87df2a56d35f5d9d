/*
 * Checks Base64 encoding and decoding against fixed pairs, all byte values, text that goes on
 * after the padding, and malformed text. Decoding returns an optional, so refused text differs
 * from text that decodes to nothing.
 */
#include "foundation/net/base64.h"

#include <gtest/gtest.h>

#include <numeric>

namespace corvana {
namespace {

using namespace std::string_view_literals;

// Lengths 0 to 6 cover whole groups as well as endings with one and with two padding characters.
const std::pair<std::string_view, std::string_view> kReferenceVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

std::optional<std::string> DecodedText(std::string_view text) {
  const auto bytes = Base64Decode(text);
  if (!bytes) return std::nullopt;
  return std::string(AsText(*bytes));
}

TEST(Base64, MatchesTheReferenceVectorsBothWays) {
  for (const auto& [data, text] : kReferenceVectors) {
    EXPECT_EQ(Base64Encode(AsBytes(data)), text);
    EXPECT_EQ(DecodedText(text), data) << text;
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  // 256 bytes are 85 groups of three and one byte over, so the text also ends in padding.
  ByteVector bytes(256);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  const std::string text = Base64Encode(bytes);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  EXPECT_EQ(Base64Decode(text), bytes);
}

TEST(Base64, DecodingStopsAtThePaddedGroup) {
  // A parameter set in a session description is followed by more attributes.
  EXPECT_EQ(DecodedText("Zm8=;profile-level-id=42"), "fo");
  // "Zm9v" is a valid group, yet it is ignored because the padding before it ended the data.
  EXPECT_EQ(DecodedText("Zg==Zm9v"), "f");
  EXPECT_EQ(DecodedText("Zm9vYg== ~\x80"), "foob");
}

TEST(Base64, RefusesTextOutsideTheAlphabetOrCutShort) {
  // The first two end inside a group without padding. The last needs the sv suffix: without it the
  // view would end at the zero byte and hold just the valid "Zm9v".
  const std::string_view cases[] = {"Zm9vYm",         "Zm9",       "Zm9 v",       "Zm9v\r\nYmFy",
                                    "Zm9vYm\xC3\xA9", "Zm9v;Ym==", "Zm9v\0YmFy"sv};
  for (const std::string_view text : cases) {
    EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace corvana
