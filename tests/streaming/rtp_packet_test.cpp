#include "streaming/rtp/rtp_packet.h"

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing::ElementsAre;
using testing_support::Bytes;
using testing_support::Concat;

TEST(RtpPacket, ReadsTheFixedHeader) {
  const ByteVector bytes =
      Bytes({0x80, 0xe0, 0x12, 0x34, 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04, 0x65, 0x88});
  const auto packet = ParseRtpPacket(bytes);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->header.version, 2);
  EXPECT_TRUE(packet->header.marker);
  EXPECT_EQ(packet->header.payloadType, 96);
  EXPECT_EQ(packet->header.sequence, 0x1234);
  EXPECT_EQ(packet->header.timestamp, 0xdeadbeef);
  EXPECT_EQ(packet->header.ssrc, 0x01020304u);
  EXPECT_THAT(packet->payload, ElementsAre(0x65, 0x88));
}

TEST(RtpPacket, TakesCsrcExtensionAndPaddingOffThePayload) {
  const ByteVector header = Bytes({0xb2, 0x60, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7});  // P, X, 2 CSRC
  const ByteVector csrcs = Bytes({1, 1, 1, 1, 2, 2, 2, 2});
  const ByteVector extension = Bytes({0xbe, 0xde, 0, 1, 9, 9, 9, 9});
  const ByteVector payloadAndPadding = Bytes({0x41, 0x42, 0, 0, 3});
  const ByteVector bytes = Concat({header, csrcs, extension, payloadAndPadding});
  const auto packet = ParseRtpPacket(bytes);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->header.csrcCount, 2);
  EXPECT_THAT(packet->payload, ElementsAre(0x41, 0x42));
}

TEST(RtpPacket, RefusesWhatDoesNotFitThePacket) {
  const struct {
    const char* what;
    ByteVector bytes;
  } cases[] = {
      {"short header", Bytes({0x80, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"version 1", Bytes({0x40, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x41})},
      {"CSRC list past the end", Bytes({0x83, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4})},
      {"extension past the end",
       Bytes({0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xbe, 0xde, 0, 2, 1, 2, 3, 4})},
      {"padding longer than the payload",
       Bytes({0xa0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 9})},
      {"padding bit without a payload", Bytes({0xa0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseRtpPacket(c.bytes)) << c.what;
}

TEST(RtpPacket, HostOrderTakesTheWordsAsTheyLie) {
  // The bit fields from the least significant bit: version 2, marker, type 96, sequence 7.
  const uint32_t bits = 2 | 1 << 8 | 96 << 9 | 7 << 16;
  ByteVector bytes;
  ByteWriter(bytes).U32LE(bits).U32LE(0x11223344).U32LE(5).U8(0x41);
  const auto packet = ParseRtpPacket(bytes, RtpByteOrder::Host);
  ASSERT_TRUE(packet);
  EXPECT_TRUE(packet->header.marker);
  EXPECT_EQ(packet->header.payloadType, 96);
  EXPECT_EQ(packet->header.sequence, 7);
  EXPECT_EQ(packet->header.timestamp, 0x11223344u);
}

TEST(RtpPacket, ReorderBitFieldsWritesBackWhatItRead) {
  // 0x80 0xe0 0x12 0x34 as a little-endian word.
  const uint32_t network = 0x3412e080;
  const uint32_t bits = ReorderBitFields(network, kRtpReadWidths);
  EXPECT_EQ(bits & 3, 2u);
  EXPECT_EQ(bits >> 8 & 1, 1u);
  EXPECT_EQ(bits >> 9 & 0x7f, 96u);
  EXPECT_EQ(bits >> 16, 0x1234u);
  EXPECT_EQ(ReorderBitFields(bits, kRtpWriteWidths), network);
}

TEST(RtpPacket, RecognisesRtcpApplicationPackets) {
  const uint32_t hostApp = 2 | 204 << 8 | 3 << 16;  // the bit fields from the least significant bit
  ByteVector hostOrder;
  ByteWriter(hostOrder).U32LE(hostApp);
  const struct {
    const char* what;
    ByteVector bytes;
    RtpByteOrder order;
    bool app;
  } cases[] = {
      {"application packet", Bytes({0x81, 204, 0, 3, 'n', 'a', 'm', 'e'}), RtpByteOrder::Network,
       true},
      {"sender report", Bytes({0x80, 200, 0, 6}), RtpByteOrder::Network, false},
      {"receiver report", Bytes({0x81, 201, 0, 7}), RtpByteOrder::Network, false},
      {"version 1", Bytes({0x40, 204, 0, 3}), RtpByteOrder::Network, false},
      {"shorter than a word", Bytes({0x80, 204, 0}), RtpByteOrder::Network, false},
      {"host order", hostOrder, RtpByteOrder::Host, true},
      {"host-order word read as network order", hostOrder, RtpByteOrder::Network, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRtcpApp(c.bytes, c.order), c.app) << c.what;
}

}  // namespace
}  // namespace corvana
