/*
 * Sends JPEG payloads in their RTP form and checks the JFIF-style header that the assembler puts
 * in front of the scan data. The helpers build the main header and the quantisation table header;
 * the scan bytes must come out unchanged. Tables are computed from Q, taken from the packet, or
 * reused from an earlier packet with the same Q. Headers cut short and tables that can't be used
 * end the stream with a reason.
 */
#include "streaming/codecs/jpeg.h"

#include <gmock/gmock.h>

#include <numeric>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing_support::Bytes;
using testing_support::Concat;
using testing_support::StreamFeeder;
using enum AssemblyStatus;

// The four zeros are the type-specific byte and the 24-bit fragment offset. Sizes are in units of
// 8 pixels, so 80 and 60 stand for 640 x 480.
ByteVector MainHeader(uint8_t type, uint8_t q, uint8_t width8, uint8_t height8) {
  return Bytes({0, 0, 0, 0, type, q, width8, height8});
}

// A precision of 0 means 8-bit tables of 64 bytes each. Empty tables give a length of 0, which
// asks the receiver to use tables it already has.
ByteVector TableHeader(uint8_t precision, ByteView tables) {
  ByteVector out = Bytes({0, precision});
  ByteWriter(out).U16BE(static_cast<uint32_t>(tables.size())).Bytes(tables);
  return out;
}

// Consecutive values make a shifted or swapped table show up in a comparison.
ByteVector Sequence(uint8_t from, size_t count) {
  ByteVector out(count);
  std::iota(out.begin(), out.end(), from);
  return out;
}

const ByteVector kScan = Bytes({0xf8, 0x3a, 0x00, 0x11});

struct Header {
  ByteView bytes;
  // Reads a big-endian number, as JPEG stores them; at + 1 must lie within the bytes.
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); }
};

TEST(Jpeg, WritesAFullHeaderInFrontOfTheScan) {
  StreamFeeder feed(MediaFormatCode::Jpeg);
  feed.Send(Concat({MainHeader(1, 50, 80, 60), kScan}), true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  const VideoTail& frame = feed.Frame(0);
  const ByteVector data = feed.FrameBytes(0);
  ASSERT_EQ(data.size(), 605 + kScan.size());
  const Header header{data};
  EXPECT_EQ(header.U16(0), 0xffd8);
  EXPECT_EQ(header.U16(2), 0xffdb);
  EXPECT_EQ(header.U16(583 - 6), 480);  // SOF0 height, then width
  EXPECT_EQ(header.U16(583 - 4), 640);
  // The sampling factors of the first component: 0x22 for type 1, which is 4:2:0.
  EXPECT_EQ(data[583], 0x22);
  EXPECT_EQ(header.U16(591), 0xffda);
  EXPECT_TRUE(std::ranges::equal(ByteView(data).subspan(605), kScan));
  EXPECT_EQ(frame.keyKind, KeyKind::Key);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  const auto& layout = std::get<JpegLayout>(frame.layout);
  // Two offsets share a value, the first in the low 16 bits. The luminance table starts at 7,
  // after the 2-byte image start and 5 bytes of segment header; the chrominance table follows at 7
  // + 64 + 5 = 76.
  EXPECT_EQ(layout.values[0], 7u | 76u << 16);
  // The offset of the sampling factors and that of the scan; the next value is the restart
  // interval, 0 when there is none.
  EXPECT_EQ(layout.values[1], 583u | 605u << 16);
  EXPECT_EQ(layout.values[2], 0u);
}

TEST(Jpeg, QuantisationTablesFollowQ) {
  // Two tables in one run: 1 to 64 is for luminance, 65 to 128 for chrominance.
  const ByteVector two = Sequence(1, 128);
  const ByteVector one = Sequence(100, 64);
  const auto q50 = MakeQuantTables(50);
  const auto q90 = MakeQuantTables(90);
  const struct {
    const char* what;
    ByteVector payload;
    ByteVector luminance;
    ByteVector chrominance;
  } cases[] = {
      {"Q 50 is the standard's tables", MainHeader(1, 50, 2, 2), Concat({q50[0]}),
       Concat({q50[1]})},
      {"Q 90 scales them", MainHeader(1, 90, 2, 2), Concat({q90[0]}), Concat({q90[1]})},
      {"Q 255 with two tables", Concat({MainHeader(1, 255, 2, 2), TableHeader(0, two)}),
       Sequence(1, 64), Sequence(65, 64)},
      {"Q 128 with one table for both", Concat({MainHeader(0, 128, 2, 2), TableHeader(0, one)}),
       one, one},
  };
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::Jpeg);
    feed.Send(Concat({c.payload, kScan}), true, 1000);
    ASSERT_EQ(feed.frames.size(), 1u) << c.what;
    const ByteView data = feed.Frame(0).data.View();
    EXPECT_TRUE(std::ranges::equal(data.subspan(7, 64), c.luminance)) << c.what;
    EXPECT_TRUE(std::ranges::equal(data.subspan(76, 64), c.chrominance)) << c.what;
    EXPECT_TRUE(std::ranges::equal(data.subspan(605), kScan)) << c.what;
  }
  EXPECT_EQ(q50[0][0], 16);
  EXPECT_EQ(q50[1][63], 99);
  EXPECT_EQ(q90[0][0], 3);  // 16 x 20 / 100, rounded
  // At Q 1 the scale is 5000 percent, so 17 would become 850; entries are held to 255, the most
  // that 8 bits can store.
  EXPECT_EQ(MakeQuantTables(1)[1][0], 255);
}

TEST(Jpeg, TablesLeftOutAreThoseLastSentForTheSameQ) {
  StreamFeeder feed(MediaFormatCode::Jpeg);
  const ByteVector noTables = TableHeader(0, {});
  feed.Send(Concat({MainHeader(1, 200, 2, 2), TableHeader(0, Sequence(1, 128)), kScan}), true, 0);
  EXPECT_EQ(feed.Send(Concat({MainHeader(1, 200, 2, 2), noTables, kScan}), true, 1), Continue);
  ASSERT_EQ(feed.frames.size(), 2u);
  EXPECT_EQ(feed.FrameBytes(1), feed.FrameBytes(0));
  // Tables are kept by their Q value, so those sent for 200 don't serve 201.
  EXPECT_EQ(feed.Send(Concat({MainHeader(1, 201, 2, 2), noTables, kScan}), true, 2),
            MalformedPayload);
  EXPECT_EQ(feed.lastPayload, PayloadResult::UnusableTables);
}

TEST(Jpeg, RestartMarkersAddARestartSegment) {
  StreamFeeder feed(MediaFormatCode::Jpeg);
  // Type 64 announces a four-byte restart header, here with an interval of 8. The width byte is 0,
  // which is taken as 2048 pixels.
  feed.Send(Concat({MainHeader(64, 50, 0, 60), Bytes({0, 8, 0xff, 0xff}), kScan}), true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  const ByteVector data = feed.FrameBytes(0);
  ASSERT_EQ(data.size(), 611 + kScan.size());
  EXPECT_EQ(data[583], 0x21);
  EXPECT_EQ(Header{data}.U16(583 - 4), 2048);
  // The restart segment takes 6 bytes at 591, ahead of the scan header, which moves the scan from
  // 605 to 611.
  EXPECT_TRUE(std::ranges::equal(ByteView(data).subspan(591, 6), Bytes({0xff, 0xdd, 0, 4, 0, 8})));
  EXPECT_EQ(feed.Frame(0).width, 2048);
  const auto& layout = std::get<JpegLayout>(feed.Frame(0).layout);
  EXPECT_EQ(layout.values[1], 583u | 611u << 16);
  EXPECT_EQ(layout.values[2], 8u);
}

TEST(Jpeg, OnlyTheFirstPacketOfAFrameGetsTheHeader) {
  StreamFeeder feed(MediaFormatCode::Jpeg);
  const ByteVector tables = TableHeader(0, Sequence(1, 128));
  feed.Send(Concat({MainHeader(1, 200, 80, 60), tables, Bytes({1, 2})}), false, 1000);
  // The later packets repeat the main header but carry no table header, although Q is 200. All
  // three have offset 0, so it is the place in the frame that decides which packet gets the JPEG
  // header.
  feed.Send(Concat({MainHeader(1, 200, 80, 60), Bytes({3})}), false, 1000);
  feed.Send(Concat({MainHeader(1, 200, 80, 60), Bytes({4, 5})}), true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  const ByteVector data = feed.FrameBytes(0);
  EXPECT_EQ(data.size(), 605 + 5u);
  EXPECT_TRUE(std::ranges::equal(ByteView(data).subspan(605), Bytes({1, 2, 3, 4, 5})));
}

TEST(Jpeg, PayloadsShorterThanTheirHeadersOrUnusableTablesEndTheStream) {
  constexpr PayloadResult kCut = PayloadResult::CutShort;
  constexpr PayloadResult kTables = PayloadResult::UnusableTables;
  const struct {
    const char* what;
    ByteVector payload;
    PayloadResult why;
  } cases[] = {
      {"short main header", Bytes({0, 0, 0, 0, 1, 50, 80}), kCut},
      {"short restart header", Concat({MainHeader(64, 50, 80, 60), Bytes({0, 8})}), kCut},
      {"tables cut short", Concat({MainHeader(1, 128, 80, 60), Bytes({0, 0, 0, 128, 1, 2})}),
       kTables},
      {"16-bit tables", Concat({MainHeader(1, 128, 80, 60), TableHeader(1, Sequence(0, 128))}),
       kTables},
      {"three tables", Concat({MainHeader(1, 128, 80, 60), TableHeader(0, Sequence(0, 192))}),
       kTables},
      {"no tables ever sent", Concat({MainHeader(1, 128, 80, 60), TableHeader(0, {})}), kTables},
  };
  for (const auto& c : cases) {
    // A new feeder for each case keeps tables and an ended stream from carrying over; the last
    // case relies on no tables being stored.
    StreamFeeder feed(MediaFormatCode::Jpeg);
    EXPECT_EQ(feed.Send(c.payload, true, 1000), MalformedPayload) << c.what;
    EXPECT_EQ(feed.lastPayload, c.why) << c.what;
  }
}

}  // namespace
}  // namespace corvana
