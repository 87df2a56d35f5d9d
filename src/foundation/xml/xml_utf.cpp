/*
 * Converts marked UTF-16 input to the UTF-8 that the parser reads, joining surrogate pairs into
 * single code points before encoding them one at a time.
 */
#include "foundation/xml/xml_utf.h"

#include "foundation/containers/bytes.h"

namespace corvana {
namespace {

constexpr char kBigEndianMark = '\xFE';
constexpr char kLittleEndianMark = '\xFF';
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kHighSurrogates = 0xD800;
constexpr uint32_t kLowSurrogates = 0xDC00;
constexpr uint32_t kSurrogatesEnd = 0xE000;

}  // namespace

size_t XmlEncodeUtf8(uint32_t value, std::array<char, kXmlLongestUtf8>& bytes) {
  if (value < 0x80) {
    bytes[0] = static_cast<char>(value);
    return 1;
  }
  // A sequence of n bytes holds 5n + 1 bits.
  size_t count = 2;
  while (count < bytes.size() && value >> (5 * count + 1)) ++count;
  // Fills from the last byte backwards, six bits each. 0x20AC needs three bytes: 0xAC, then 0x82,
  // and the remaining 2 joins the lead bits 0xE0 to give 0xE2.
  for (size_t i = count - 1; i > 0; --i, value >>= 6) {
    bytes[i] = static_cast<char>(0x80 | (value & 0x3F));
  }
  bytes[0] = static_cast<char>((0xFF00 >> count) | value);
  return count;
}

bool XmlIsUtf16(std::span<const char> bytes) {
  return !bytes.empty() && (bytes[0] == kBigEndianMark || bytes[0] == kLittleEndianMark);
}

std::string XmlUtf16ToUtf8(std::span<const char> bytes) {
  const bool bigEndian = !bytes.empty() && bytes[0] == kBigEndianMark;
  const auto readUnit = [bigEndian](ByteReader& reader) -> uint32_t {
    return bigEndian ? reader.U16BE() : reader.U16LE();
  };
  ByteReader reader(AsBytes({bytes.data(), bytes.size()}));
  reader.Skip(2);
  std::string text;
  // A unit of two bytes becomes at most three, and a pair of units four, so the text never
  // outgrows this.
  text.reserve(reader.Remaining() / 2 * 3);
  std::array<char, kXmlLongestUtf8> encoded;
  while (reader.Remaining() >= 2) {
    uint32_t point = readUnit(reader);
    if (point >= kHighSurrogates && point < kLowSurrogates && reader.Remaining() >= 2) {
      // Reads ahead on a copy, so that a unit which is no low surrogate is read again by itself:
      // 0xD800 0x0041 gives the replacement character and "A".
      ByteReader ahead = reader;
      const uint32_t low = readUnit(ahead);
      if (low >= kLowSurrogates && low < kSurrogatesEnd) {
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        point = 0x10000 + ((point - kHighSurrogates) << 10) + (low - kLowSurrogates);
        reader = ahead;
      }
    }
    if (point >= kHighSurrogates && point < kSurrogatesEnd) point = kReplacementCharacter;
    text.append(encoded.data(), XmlEncodeUtf8(point, encoded));
  }
  return text;
}

}  // namespace corvana
