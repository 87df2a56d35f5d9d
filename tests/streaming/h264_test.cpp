/*
 * Feeds H.264 payloads to an assembler and compares the finished frames byte for byte with the
 * expected Annex B stream. Units may come alone, aggregated, in fragments or behind start codes,
 * and the result has to be the same. Parameter sets, from the session or from the stream, are held
 * back and written in front of key frames, while SEI units are left out of the output. A frame is
 * closed by the marker or by a packet with a new timestamp.
 */
#include "streaming/codecs/h264.h"

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing_support::Annexb;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::StreamFeeder;

// A camera's 1080p SPS, and units of the other kinds.
const ByteVector kSps =
    Bytes({0x67, 0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02, 0x27, 0xe5, 0xc0, 0x44, 0x00,
           0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58});
// The low five bits of the first byte tell the units apart: 8 for this PPS, 5 for the IDR slice, 1
// for the plain slice and 6 for the SEI.
const ByteVector kPps = Bytes({0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0});
const ByteVector kIdr = Bytes({0x65, 0x88, 0x84, 0x00, 0x33});
const ByteVector kSlice = Bytes({0x41, 0x9a, 0x24, 0x6c});
const ByteVector kSei = Bytes({0x06, 0x05, 0x10, 0xb9});

// Builds an aggregation packet: 0x78 carries type 24, and a 16-bit big-endian length goes before
// each unit, so kSlice becomes 00 04 41 9a 24 6c. A unit must be shorter than 65,536 bytes for its
// length to fit.
ByteVector StapA(std::initializer_list<ByteView> units) {
  ByteVector out = Bytes({0x78});
  for (const ByteView unit : units) {
    ByteWriter(out).U16BE(static_cast<uint32_t>(unit.size())).Bytes(unit);
  }
  return out;
}

// Splits the unit's header byte over two bytes: the top three bits join type 28, and the low five
// join the flags, 0x80 for the start and 0x40 for the end. For kIdr with the start flag, 0x65
// becomes 0x7c 0x85. The unit must not be empty, and the fragment must leave out the header byte,
// since the receiver rebuilds it.
ByteVector FuA(ByteView unit, uint8_t flags, ByteView fragment) {
  return Concat({Bytes({static_cast<uint8_t>((unit[0] & 0xe0) | 28),
                        static_cast<uint8_t>(flags | (unit[0] & 0x1f))}),
                 fragment});
}

TEST(H264, SingleIdrUnitIsAKeyFrame) {
  StreamFeeder feed(MediaFormatCode::H264);
  EXPECT_EQ(feed.Send(kIdr, true, 1000), AssemblyStatus::Continue);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
  EXPECT_EQ(feed.Frame(0).format, MediaFormatCode::H264);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kIdr}));
}

TEST(H264, StoredSetsGoInFrontOfKeyFramesOnly) {
  StreamFeeder feed(MediaFormatCode::H264);
  // The sets share the timestamp of the IDR slice and have no marker, so they give no frame of
  // their own.
  feed.Send(kSps, false, 1000);
  feed.Send(kPps, false, 1000);
  feed.Send(kIdr, true, 1000);
  feed.Send(kSlice, true, 4000);
  ASSERT_EQ(feed.frames.size(), 2u);

  const VideoTail& key = feed.Frame(0);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kSps, kPps, kIdr}));
  EXPECT_EQ(key.width, 1920);
  EXPECT_EQ(key.height, 1080);
  const auto& layout = std::get<NalLayout>(key.layout);
  EXPECT_EQ(layout.sps.offset, 4);
  EXPECT_EQ(layout.sps.length, kSps.size());
  // Offsets point past the four-byte start codes. With an SPS of 27 bytes and a PPS of 6, the PPS
  // starts at 4 + 27 + 4 = 35 and the picture at 35 + 6 + 4 = 45.
  EXPECT_EQ(layout.pps.offset, kSps.size() + 8);
  EXPECT_EQ(layout.pps.length, kPps.size());
  EXPECT_EQ(layout.pictureOffset, kSps.size() + kPps.size() + 12);
  EXPECT_EQ(layout.pictureLength, kIdr.size());

  const VideoTail& other = feed.Frame(1);
  EXPECT_EQ(other.keyKind, KeyKind::Other);
  EXPECT_EQ(feed.FrameBytes(1), Annexb({kSlice}));
  const auto& plain = std::get<NalLayout>(other.layout);
  // A length of 0 says that the frame holds no SPS, so the picture follows the first start code.
  EXPECT_EQ(plain.sps.length, 0);
  EXPECT_EQ(plain.pictureOffset, 4);
  EXPECT_EQ(other.sequence, 1);
}

TEST(H264, AFrameEndsAtTheMarkerOrANewTimestamp) {
  // The unit without its header byte. A start fragment with these bytes yields the whole of kIdr,
  // and the end fragment after it appends them once more, without a start code or header.
  const auto idrPart = ByteView(kIdr).subspan(1);
  const struct {
    const char* what;
    std::vector<std::pair<ByteVector, bool>> first;  // payloads of timestamp 1000, marker
    ByteVector expected;
  } cases[] = {
      {"marker on a trailing SEI", {{kIdr, false}, {kSei, true}}, Annexb({kIdr})},
      {"no marker at all", {{kIdr, false}, {kSlice, false}}, Annexb({kIdr, kSlice})},
      {"four fragmented slices, the marker on the last",
       {{FuA(kIdr, 0x80, idrPart), false},
        {FuA(kIdr, 0x40, idrPart), false},
        {FuA(kIdr, 0x80, idrPart), false},
        {FuA(kIdr, 0x40, idrPart), false},
        {FuA(kIdr, 0x80, idrPart), false},
        {FuA(kIdr, 0x40, idrPart), false},
        {FuA(kIdr, 0x80, idrPart), false},
        {FuA(kIdr, 0x40, idrPart), true}},
       Concat({Annexb({kIdr}), idrPart, Annexb({kIdr}), idrPart, Annexb({kIdr}), idrPart,
               Annexb({kIdr}), idrPart})},
  };
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::H264);
    for (const auto& [payload, marker] : c.first) feed.Send(payload, marker, 1000);
    // The new timestamp closes a frame that is still open, as in the case without a marker. Two
    // frames in all also show that the first one was not split, neither by the SEI nor by the end
    // bits of the fragments.
    feed.Send(kSlice, true, 4000);
    ASSERT_EQ(feed.frames.size(), 2u) << c.what;
    EXPECT_EQ(feed.FrameBytes(0), c.expected) << c.what;
    EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key) << c.what;
  }
}

TEST(H264, FragmentsRebuildTheUnitHeader) {
  StreamFeeder feed(MediaFormatCode::H264);
  const ByteVector first = Bytes({0x7c, 0x85, 1, 2});
  const ByteVector middle = Bytes({0x7c, 0x05, 3});
  const ByteVector last = Bytes({0x7c, 0x45, 4, 5});
  feed.Send(first, false, 1000);
  feed.Send(middle, false, 1000);
  feed.Send(last, false, 1000);
  EXPECT_TRUE(feed.frames.empty());  // the end bit alone does not end the picture
  feed.Send(kSlice, true, 4000);
  ASSERT_EQ(feed.frames.size(), 2u);
  // The header comes back from both bytes of the first fragment: 0x7c & 0xe0 is 0x60, 0x85 & 0x1f
  // is 5, together 0x65. The later fragments add only their data.
  EXPECT_EQ(feed.FrameBytes(0), Bytes({0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5}));
  EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
}

TEST(H264, AggregatedUnitsAreTakenAsIfSentAlone) {
  StreamFeeder feed(MediaFormatCode::H264);
  feed.Send(StapA({kSps, kPps, kSei, kIdr}), true, 1000);
  feed.Send(StapA({kSlice, kSlice}), true, 4000);
  ASSERT_EQ(feed.frames.size(), 2u);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kSps, kPps, kIdr}));
  EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key);
  EXPECT_EQ(feed.Frame(0).width, 1920);
  EXPECT_EQ(feed.FrameBytes(1), Annexb({kSlice, kSlice}));
  EXPECT_EQ(feed.Frame(1).keyKind, KeyKind::Other);
}

TEST(H264, UnitsBehindStartCodesAreTakenAsIfSentAlone) {
  const ByteVector shortCode = Bytes({0, 0, 1});
  const ByteVector longCode(std::begin(kStartCode), std::end(kStartCode));
  // A start fragment that already holds the whole unit. No end fragment follows, so the marker has
  // to close the frame.
  const auto idrFirst = FuA(kIdr, 0x80, ByteView(kIdr).subspan(1));
  const struct {
    const char* what;
    std::vector<ByteVector> payloads;  // the last one with the marker
    ByteVector expected;
    // Cases that don't set this expect the size from the SPS; the first two send no SPS and expect
    // 0.
    uint16_t height = 1080;  // from the SPS
  } cases[] = {
      {"one unit behind 3 bytes", {Concat({shortCode, kIdr})}, Annexb({kIdr}), 0},
      {"one unit behind 4 bytes", {Concat({longCode, kIdr})}, Annexb({kIdr}), 0},
      {"sets and a slice in one packet, both lengths",
       {Concat({longCode, kSps, shortCode, kPps, longCode, kIdr})},
       Annexb({kSps, kPps, kIdr})},
      {"sets alone in packets of their own, then the slice",
       {Concat({shortCode, kSps}), Concat({longCode, kPps}), Concat({shortCode, kIdr})},
       Annexb({kSps, kPps, kIdr})},
      {"trailing zeros and an empty unit",
       {Concat({longCode, kSps, Bytes({0, 0}), longCode, longCode, kPps, shortCode, kIdr})},
       Annexb({kSps, kPps, kIdr})},
      {"a fragment behind a start code",
       {Concat({longCode, kSps, longCode, kPps}), Concat({shortCode, idrFirst})},
       Annexb({kSps, kPps, kIdr})},
  };
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::H264);
    for (size_t i = 0; i < c.payloads.size(); ++i) {
      // All payloads share one timestamp and just the last has the marker, so sets in packets of
      // their own must not close the frame early.
      EXPECT_EQ(feed.Send(c.payloads[i], i + 1 == c.payloads.size(), 1000),
                AssemblyStatus::Continue)
          << c.what;
    }
    ASSERT_EQ(feed.frames.size(), 1u) << c.what;
    EXPECT_EQ(feed.FrameBytes(0), c.expected) << c.what;
    EXPECT_EQ(feed.Frame(0).keyKind, KeyKind::Key) << c.what;
    EXPECT_EQ(feed.Frame(0).height, c.height) << c.what;
  }
}

TEST(H264, AggregationEndsAtAUnitThatDoesNotFit) {
  StreamFeeder feed(MediaFormatCode::H264);
  ByteVector packet = StapA({kSlice});
  // Announces 200 bytes but supplies one. The unit before it is kept, the status stays Continue
  // and the packet's marker still ends the frame.
  ByteWriter(packet).U16BE(200).U8(0x41);
  EXPECT_EQ(feed.Send(packet, true, 1000), AssemblyStatus::Continue);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kSlice}));
}

TEST(H264, TakesUsableParameterSetsOfTheSessionAndIgnoresTheRest) {
  const struct {
    const char* what;
    SessionParameterSets session;
    ByteVector expected;
    uint16_t width;
  } cases[] = {
      {"both", {.sps = kSps, .pps = kPps}, Annexb({kSps, kPps, kIdr}), 1920},
      {"SPS that is not one", {.sps = Bytes({0x41, 1}), .pps = kPps}, Annexb({kPps, kIdr}), 0},
      {"empty PPS", {.sps = kSps}, Annexb({kSps, kIdr}), 1920},
  };
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::H264, c.session);
    // A session set that can't be used must not stop the assembler from being made. It is skipped
    // by itself: 0x41 is no SPS, so the width stays 0, yet the PPS beside it is still written.
    ASSERT_TRUE(feed.assembler) << c.what;
    feed.Send(kIdr, true, 1000);
    ASSERT_EQ(feed.frames.size(), 1u) << c.what;
    EXPECT_EQ(feed.FrameBytes(0), c.expected) << c.what;
    EXPECT_EQ(feed.Frame(0).width, c.width) << c.what;
  }
}

TEST(H264, InBandSetsReplaceTheStoredOnes) {
  StreamFeeder feed(MediaFormatCode::H264, {.sps = kSps, .pps = kPps});
  const ByteVector newPps = Bytes({0x68, 0xce, 0x38, 0x80});
  feed.Send(newPps, false, 1000);
  feed.Send(kIdr, true, 1000);
  // A new PPS replaces just the stored PPS; the SPS from the session stays in place.
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kSps, newPps, kIdr}));
  EXPECT_EQ(feed.assembler->Codec().GetCodecName(), "H264");
}

TEST(H264, ParameterSetTooLargeToAddressIsNotStored) {
  StreamFeeder feed(MediaFormatCode::H264, {.sps = kSps, .pps = kPps});
  ByteVector hugePps(ParameterSets::kMaxUnitSize + 1, 0x11);
  // Makes the filler a PPS by its type, 8, so that its size, one byte over the limit, is the
  // reason it is refused. The PPS stored before stays in use.
  hugePps[0] = 0x68;
  feed.Send(hugePps, false, 1000);
  feed.Send(kIdr, true, 1000);
  EXPECT_EQ(feed.FrameBytes(0), Annexb({kSps, kPps, kIdr}));
}

}  // namespace
}  // namespace corvana
