#include "streaming/codecs/jpeg.h"

#include <algorithm>
#include <numeric>

namespace corvana {
namespace {

constexpr uint8_t kFirstRestartType = 64;
constexpr uint8_t kLastRestartType = 127;
constexpr uint8_t kTypeMask = 63;
constexpr uint8_t kFirstDynamicQ = 128;
constexpr uint16_t kLargestSize = 2048;  // what a size field of 0 stands for
constexpr uint16_t kSizeUnit = 8;

// The JPEG standard's example quantisation tables (Annex K.1), in zig-zag order.
constexpr QuantTable kLuminanceQuant = {
    16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
    26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
    56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
    95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
constexpr QuantTable kChrominanceQuant = {
    17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The standard's typical Huffman tables (Annex K.3): code counts per length, then the values.
struct HuffmanTable {
  uint8_t classAndId;
  std::array<uint8_t, 16> counts;
  std::span<const uint8_t> values;
};

constexpr uint8_t kDcValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kLuminanceAcValues[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kChrominanceAcValues[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

constexpr HuffmanTable kHuffmanTables[] = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues},
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLuminanceAcValues},
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues},
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChrominanceAcValues},
};

constexpr bool CountsMatchValues(const HuffmanTable& table) {
  return std::accumulate(table.counts.begin(), table.counts.end(), size_t{0}) ==
         table.values.size();
}
static_assert(std::ranges::all_of(kHuffmanTables, CountsMatchValues));

enum Marker : uint8_t {
  kSoi = 0xd8,
  kDqt = 0xdb,
  kDht = 0xc4,
  kSof0 = 0xc0,
  kDri = 0xdd,
  kSos = 0xda,
};

constexpr uint16_t kComponentCount = 3;
constexpr uint8_t kSampling422 = 0x21;
constexpr uint8_t kSampling420 = 0x22;
constexpr uint8_t kSamplingChroma = 0x11;
constexpr uint8_t kScanTail[] = {0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00};

uint16_t PixelsOf(uint8_t field) { return field ? field * kSizeUnit : kLargestSize; }

}  // namespace

QuantTables MakeQuantTables(uint8_t q) {
  const int factor = std::clamp<int>(q, 1, 99);
  const int scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
  const auto scaled = [scale](const QuantTable& base) {
    QuantTable table;
    std::ranges::transform(base, table.begin(), [scale](uint8_t entry) {
      return static_cast<uint8_t>(std::clamp((entry * scale + 50) / 100, 1, 255));
    });
    return table;
  };
  return {scaled(kLuminanceQuant), scaled(kChrominanceQuant)};
}

JpegHeaderLayout WriteJpegHeader(ByteVector& out, uint8_t type, uint8_t width8, uint8_t height8,
                                 const QuantTable& luminance, const QuantTable& chrominance,
                                 uint16_t restartInterval) {
  const size_t start = out.size();
  const auto offset = [&] { return static_cast<uint16_t>(out.size() - start); };
  const auto segment = [&](Marker marker, size_t contentSize) {
    ByteWriter(out).U8(0xff).U8(marker).U16BE(static_cast<uint32_t>(contentSize + 2));
  };
  JpegHeaderLayout layout;
  ByteWriter writer(out);
  writer.U8(0xff).U8(kSoi);

  const QuantTable* tables[] = {&luminance, &chrominance};
  for (uint8_t id = 0; id < 2; ++id) {
    segment(kDqt, 1 + tables[id]->size());
    writer.U8(id);
    (id == 0 ? layout.luminanceTable : layout.chrominanceTable) = offset();
    writer.Bytes(*tables[id]);
  }
  for (const HuffmanTable& table : kHuffmanTables) {
    segment(kDht, 1 + table.counts.size() + table.values.size());
    writer.U8(table.classAndId).Bytes(table.counts).Bytes(table.values);
  }

  constexpr size_t kSofSize = 6 + 3 * kComponentCount;
  segment(kSof0, kSofSize);
  writer.U8(8).U16BE(PixelsOf(height8)).U16BE(PixelsOf(width8)).U8(kComponentCount).U8(1);
  layout.sampling = offset();
  writer.U8((type & kTypeMask) == 0 ? kSampling422 : kSampling420).U8(0);
  writer.U8(2).U8(kSamplingChroma).U8(1).U8(3).U8(kSamplingChroma).U8(1);

  if (restartInterval != 0) {
    segment(kDri, 2);
    writer.U16BE(restartInterval);
  }
  segment(kSos, sizeof kScanTail);
  writer.Bytes(kScanTail);
  layout.headerLength = offset();
  layout.restartInterval = restartInterval;
  return layout;
}

// The quantisation tables of a frame's first packet: derived from Q below 128, else carried in a
// table header whose length says whether one table serves both or there are two. Only 8-bit
// tables fit a baseline header.
std::optional<QuantTables> CCodecJpeg::ReadQuantTables(uint8_t q, ByteReader& reader) {
  if (q < kFirstDynamicQ) return MakeQuantTables(q);
  reader.Skip(1);  // MBZ
  const uint8_t precision = reader.U8();
  const uint16_t length = reader.U16BE();
  const ByteView data = reader.Bytes(length);
  if (!reader.Ok() || precision != 0) return std::nullopt;
  if (length == 0) {
    if (!lastSent_ || lastSent_->q != q) return std::nullopt;
    return lastSent_->tables;
  }
  constexpr size_t kTableSize = std::tuple_size_v<QuantTable>;
  if (length != kTableSize && length != 2 * kTableSize) return std::nullopt;
  QuantTables tables;
  std::ranges::copy(data.first(kTableSize), tables[0].begin());
  std::ranges::copy(data.last(kTableSize), tables[1].begin());
  lastSent_ = SentTables{q, tables};
  return tables;
}

PayloadResult CCodecJpeg::Depacketize(ByteView payload, FrameBuffer& frame,
                                      StreamParameters& stream) {
  ByteReader reader(payload);
  reader.Skip(4);  // type-specific field and fragment offset
  const uint8_t type = reader.U8();
  const uint8_t q = reader.U8();
  const uint8_t width8 = reader.U8();
  const uint8_t height8 = reader.U8();
  uint16_t restartInterval = 0;
  if (type >= kFirstRestartType && type <= kLastRestartType) {
    restartInterval = reader.U16BE();
    reader.Skip(2);  // F, L and restart count
  }
  if (!reader.Ok()) return PayloadResult::CutShort;

  if (frame.Empty()) {
    const auto tables = ReadQuantTables(q, reader);
    if (!tables) return PayloadResult::UnusableTables;
    ByteVector header;
    frame.jpeg =
        WriteJpegHeader(header, type, width8, height8, (*tables)[0], (*tables)[1], restartInterval);
    if (!frame.Append({header})) return PayloadResult::PastFrameRoom;
    stream.size = {PixelsOf(width8), PixelsOf(height8)};
    frame.key = true;
  }
  return frame.Append({reader.Rest()}) ? PayloadResult::Media : PayloadResult::PastFrameRoom;
}

}  // namespace corvana
