/*
 * Runs H.265 payloads through an assembler and checks the rebuilt Annex B frames, their size and
 * their layout. The helpers build a parseable SPS and aggregation packets, with or without
 * decoding order numbers, which the session's maxDonDiff announces. VPS, SPS and PPS are stored as
 * they arrive and written in that order before a key frame. As with H.264, the end of a fragmented
 * unit doesn't end the frame; the marker or a new timestamp does.
 */
#include "streaming/codecs/h265.h"

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing_support::AddEmulationPrevention;
using testing_support::Annexb;
using testing_support::BitWriter;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::StreamFeeder;

// The unit type is in bits 1 to 6 of the first byte, so 0x40 >> 1 gives 32 for the VPS. The others
// are 34 for the PPS, 19 for the IDR, 21 for the CRA, 1 for the trailing picture and 39 for the
// SEI.
const ByteVector kVps = Bytes({0x40, 0x01, 0x0c, 0x01, 0xff, 0xff});
const ByteVector kPps = Bytes({0x44, 0x01, 0xc1, 0x72, 0xb4});
const ByteVector kIdr = Bytes({0x26, 0x01, 0xaf, 0x09, 0x40});  // IDR_W_RADL
const ByteVector kCra = Bytes({0x2a, 0x01, 0xac, 0x10});
const ByteVector kTrail = Bytes({0x02, 0x01, 0xd0, 0x09});
const ByteVector kSei = Bytes({0x4e, 0x01, 0x05, 0x10});

// An SPS unit of 1920 x 1088, 4:2:0, whose conformance window takes 8 rows off the bottom.
ByteVector Sps() {
  BitWriter w;
  w.Bits(16, 0x4201).Bits(4, 0).Bits(3, 0).Flag(true);
  w.Bits(8, 1).Bits(32, 0x60000000).Bits(48, 0x900000000000).Bits(8, 120);
  // The window offsets come as left, right, top and bottom, counted in chroma units. In 4:2:0 such
  // a unit is two rows high, so a bottom offset of 4 removes 8 rows and leaves 1088 - 8 = 1080.
  w.Ue(0).Ue(1).Ue(1920).Ue(1088).Flag(true).Ue(0).Ue(0).Ue(0).Ue(4);
  // The profile fields hold long runs of zero bytes that could be taken for a start code, so the
  // escape bytes have to be put in as in a real stream.
  return AddEmulationPrevention(w.Finish());
}

ByteVector Aggregation(std::initializer_list<ByteView> units, bool donl) {
  // 0x60 >> 1 is 48, the type of an aggregation packet. With donl, a 16-bit number goes before the
  // first unit and a one-byte difference before the later ones, ahead of their lengths.
  ByteVector out = Bytes({0x60, 0x01});
  if (donl) ByteWriter(out).U16BE(7);
  bool first = true;
  for (const ByteView unit : units) {
    if (donl && !first) out.push_back(1);  // DOND
    ByteWriter(out).U16BE(static_cast<uint32_t>(unit.size())).Bytes(unit);
    first = false;
  }
  return out;
}

TEST(H265, SingleIrapUnitIsAKeyFrame) {
  StreamFeeder feed(MediaFormatCode::H265);
  feed.Send(kIdr, true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kIdr}));
  EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
  EXPECT_EQ(feed.Frame(0).format, MediaFormatCode::H265);
}

TEST(H265, StoredSetsGoInFrontOfAKeyFrameWithTheirLayout) {
  const ByteVector sps = Sps();
  StreamFeeder feed(MediaFormatCode::H265);
  feed.Send(kVps, false, 1000);
  feed.Send(sps, false, 1000);
  feed.Send(kPps, false, 1000);
  feed.Send(kCra, true, 1000);
  feed.Send(kTrail, true, 4000);
  ASSERT_EQ(feed.frames.size(), 2u);
  // A CRA picture counts as a key frame just as an IDR does, so the stored sets go in front of it.
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kVps, sps, kPps, kCra}));
  EXPECT_EQ(feed.Frame(0).width, 1920);
  EXPECT_EQ(feed.Frame(0).height, 1080);
  const auto& layout = std::get<NalLayout>(feed.Frame(0).layout);
  EXPECT_EQ(layout.vps.offset, 4);
  EXPECT_EQ(layout.vps.length, kVps.size());
  EXPECT_EQ(layout.sps.offset, kVps.size() + 8);
  EXPECT_EQ(layout.pps.offset, kVps.size() + sps.size() + 12);
  // Four start codes take 16 bytes: 6 for the VPS, the SPS and 5 for the PPS come before the
  // picture.
  EXPECT_EQ(layout.pictureOffset, kVps.size() + sps.size() + kPps.size() + 16);
  EXPECT_EQ(layout.pictureLength, kCra.size());
  EXPECT_EQ(feed.FrameBytes(1), Annexb({kTrail}));
  EXPECT_EQ(feed.Frame(1).keyKind, KeyKind::Other);
}

TEST(H265, AFrameEndsAtTheMarkerOfATrailingSei) {
  StreamFeeder feed(MediaFormatCode::H265);
  feed.Send(kIdr, false, 1000);
  feed.Send(kIdr, false, 1000);
  feed.Send(kSei, true, 1000);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kIdr, kIdr}));
}

TEST(H265, AggregatedUnitsAreTakenAsIfSentAloneWithOrWithoutDonl) {
  const ByteVector sps = Sps();
  for (const bool donl : {false, true}) {
    // The setting has to match the packets, because a reader expecting no order numbers would take
    // them for unit lengths.
    StreamFeeder feed(MediaFormatCode::H265, {.maxDonDiff = donl ? 1u : 0u});
    feed.Send(Aggregation({kVps, sps, kPps, kIdr}, donl), true, 1000);
    ASSERT_EQ(feed.frames.size(), 1u) << donl;
    EXPECT_EQ(feed.FrameBytes(0), Annexb({kVps, sps, kPps, kIdr})) << donl;
    EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key) << donl;
    EXPECT_EQ(feed.Frame(0).width, 1920) << donl;
  }
}

TEST(H265, FragmentsRebuildTheUnitHeaderAndEndOnlyWithTheFrame) {
  for (const bool donl : {false, true}) {
    StreamFeeder feed(MediaFormatCode::H265, {.maxDonDiff = donl ? 1u : 0u});
    const ByteVector don = donl ? Bytes({0, 9}) : ByteVector{};
    feed.Send(Concat({Bytes({0x62, 0x01, 0x93}), don, Bytes({1, 2})}), false, 1000);
    feed.Send(Concat({Bytes({0x62, 0x01, 0x13}), don, Bytes({3})}), false, 1000);
    feed.Send(Concat({Bytes({0x62, 0x01, 0x53}), don, Bytes({4})}), false, 1000);
    EXPECT_TRUE(feed.frames.empty());
    feed.Send(kTrail, true, 4000);
    ASSERT_EQ(feed.frames.size(), 2u);
    // The type comes from the third byte, 0x93 & 0x3f = 19, and is shifted into the first: 19 << 1
    // gives 0x26. The second byte, 0x01, is carried over.
    EXPECT_EQ(feed.FrameBytes(0), Bytes({0, 0, 0, 1, 0x26, 0x01, 1, 2, 3, 4})) << donl;
    EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
  }
}

TEST(H265, TakesUnitsBehindStartCodes) {
  const ByteVector sps = Sps();
  StreamFeeder feed(MediaFormatCode::H265);
  feed.Send(Concat({ByteView(kStartCode), sps}), false, 1000);
  feed.Send(Concat({Bytes({0, 0, 1}), kIdr}), true, 1000);
  // Several units in one packet, parameter sets among them.
  feed.Send(Concat({Bytes({0, 0, 1}), kVps, ByteView(kStartCode), kPps, Bytes({0, 0, 1}), kCra}),
            true, 4000);
  ASSERT_EQ(feed.frames.size(), 2u);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({sps, kIdr}));
  EXPECT_EQ(feed.Frame(0).height, 1080);
  // This SPS came with the first frame and is still stored. It goes between the new VPS and PPS,
  // so the output follows the fixed order and not the order of arrival.
  EXPECT_EQ(feed.FrameBytes(1), Annexb({kVps, sps, kPps, kCra}));
  EXPECT_EQ(feed.Frame(1).keyKind, KeyKind::Key);
}

TEST(H265, SessionSetsAreTakenByTheirOwnType) {
  const ByteVector sps = Sps();
  // 0x42 has the SPS type, 33, but a single byte is shorter than the two-byte unit header, so it
  // is not stored and the width stays 0.
  StreamFeeder feed(MediaFormatCode::H265, {.vps = kVps, .sps = Bytes({0x42}), .pps = kPps});
  feed.Send(kIdr, true, 1000);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kVps, kPps, kIdr}));
  EXPECT_EQ(feed.Frame(0).width, 0);
}

TEST(H265, AFragmentShorterThanItsHeadersEndsTheStream) {
  StreamFeeder plain(MediaFormatCode::H265);
  // Two bytes are just the unit header; the fragment header that should follow is absent.
  EXPECT_EQ(plain.Send(Bytes({0x62, 0x01}), true, 1000), AssemblyStatus::MalformedPayload);
  EXPECT_EQ(plain.lastPayload, PayloadResult::CutShort);
  StreamFeeder donl(MediaFormatCode::H265, {.maxDonDiff = 1});
  // Here the fragment header is present, but only one of the two bytes of the order number.
  EXPECT_EQ(donl.Send(Bytes({0x62, 0x01, 0x93, 0}), true, 1000), AssemblyStatus::MalformedPayload);
  EXPECT_EQ(donl.lastPayload, PayloadResult::CutShort);
}

}  // namespace
}  // namespace corvana
