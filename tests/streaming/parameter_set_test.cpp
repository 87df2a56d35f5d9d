/*
 * Checks the bit reader and the parsers that take the picture size from H.264 and H.265 sequence
 * parameter sets. H264Sps and H265Sps write parameter sets from a few fields, and the tests parse
 * them back; FirstSps supplies sets taken from stream files. The tests share one rule: a parser
 * gives the exact size or none, also when the bytes stop early. This matters because the reader
 * returns zeros past its end, which could otherwise pass for field values.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

#include "stream_fixtures.h"
#include "streaming/codecs/bit_reader.h"
#include "streaming/codecs/h264.h"
#include "streaming/codecs/h265.h"
#include "video/video_fixtures.h"

namespace corvana {
namespace {

using testing_support::AddEmulationPrevention;
using testing_support::BitWriter;
using testing_support::Bytes;

TEST(BitReader, ReadsBitsAndExpGolombCodesAndZerosPastTheEnd) {
  // 1 | 010 | 011 | 00100 | 00101 | 1010 1100 | then the end
  const ByteVector bytes = Bytes({0xa6, 0x42, 0xd6, 0x00});
  BitReader reader(bytes);
  // An unsigned code is n zeros, a 1 and n more bits, read as a binary number less 1: 00100 is 4 -
  // 1 = 3. Signed codes map 1, 2, 3, 4 to 1, -1, 2, -2, so 011 reads as -1 and 00101 as -2.
  EXPECT_EQ(reader.ReadUe(), 0u);
  EXPECT_EQ(reader.ReadUe(), 1u);
  EXPECT_EQ(reader.ReadSe(), -1);
  EXPECT_EQ(reader.ReadUe(), 3u);
  EXPECT_EQ(reader.ReadSe(), -2);
  EXPECT_EQ(reader.ReadBits(8), 0xacu);
  EXPECT_TRUE(reader.Ok());
  EXPECT_EQ(reader.ReadBits(0), 0u);
  EXPECT_EQ(reader.ReadBits(32), 0u);  // 6 zero bits left, then nothing
  EXPECT_FALSE(reader.Ok());
  // Past the end there is no 1 bit to close a code, yet the call has to return.
  EXPECT_EQ(reader.ReadUe(), 0u);
}

TEST(BitReader, RemovesEmulationPreventionExceptAtTheLastByte) {
  // A 3 after two zeros is dropped, which happens twice here. The final 3 also follows two zeros
  // but is the last byte, so it stays.
  EXPECT_EQ(RemoveEmulationPrevention(Bytes({0, 0, 3, 1, 0, 0, 3, 0, 0, 3})),
            Bytes({0, 0, 1, 0, 0, 0, 0, 3}));
  // The second argument limits the input to 3 bytes. The 3 is then the last byte and stays as
  // well.
  EXPECT_EQ(RemoveEmulationPrevention(Bytes({0, 0, 3, 1, 2}), 3), Bytes({0, 0, 3}));
}

// The fields of an H.264 SPS that decide the picture size.
struct H264Fields {
  uint32_t profile = 66;
  uint32_t chromaFormat = 1;
  bool scalingLists = false;
  uint32_t pocType = 0;
  // 120 macroblocks of 16 are 1920 columns, and 68 map units of 16 are 1088 rows. With
  // frameMbsOnly false a map unit covers 32 rows, so 34 of them give the same height.
  uint32_t widthInMbs = 120;
  uint32_t heightInMapUnits = 68;
  bool frameMbsOnly = true;
  // Crops count in units that depend on the chroma format and on field coding, not in rows or
  // columns.
  uint32_t cropBottom = 0;
  uint32_t cropRight = 0;
  uint32_t spsId = 0;
  uint32_t level = 40;
};

ByteVector H264Sps(const H264Fields& f) {
  BitWriter w;
  w.Bits(8, f.profile).Bits(8, 0).Bits(8, f.level).Ue(f.spsId);
  // Only profile 100 writes these fields here; with another profile, chromaFormat and scalingLists
  // do not reach the bits.
  if (f.profile == 100) {
    w.Ue(f.chromaFormat);
    if (f.chromaFormat == 3) w.Flag(false);  // separate_colour_plane_flag
    w.Ue(0).Ue(0).Flag(false).Flag(f.scalingLists);
    if (f.scalingLists) {
      // Eight lists belong to the chroma formats below 3; 4:4:4 has twelve, so scalingLists does
      // not go with chromaFormat 3. In each list the value starts at 8: 8 + 3 = 11, 11 - 5 = 6, 6
      // - 6 = 0.
      for (int list = 0; list < 8; ++list) {
        // Two entries of their own (11, 6), then a delta to 0: the rest repeat the last one.
        w.Flag(true).Se(3).Se(-5).Se(-6);
      }
    }
  }
  w.Ue(0).Ue(f.pocType);
  if (f.pocType == 0) w.Ue(2);
  // Order type 1 has a counted cycle: Ue(3) announces the three signed offsets behind it, and a
  // parser has to skip just that many to find the size.
  if (f.pocType == 1) w.Flag(false).Se(-2).Se(1).Ue(3).Se(1).Se(-1).Se(4);
  w.Ue(4).Flag(false).Ue(f.widthInMbs - 1).Ue(f.heightInMapUnits - 1).Flag(f.frameMbsOnly);
  if (!f.frameMbsOnly) w.Flag(true);
  w.Flag(true);  // direct_8x8_inference_flag
  const bool crop = f.cropBottom || f.cropRight;
  w.Flag(crop);
  if (crop) w.Ue(0).Ue(f.cropRight).Ue(0).Ue(f.cropBottom);
  w.Flag(false);  // no VUI
  return AddEmulationPrevention(w.Finish());
}

// A 1080p SPS after its NAL header, whose fields up to the crop offsets take 10 bytes.
const ByteVector kCameraSps =
    Bytes({0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02, 0x27, 0xe5, 0xc0, 0x44, 0x00,
           0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58});

TEST(H264Sps, GivesTheCroppedPictureSize) {
  const struct {
    const char* what;
    ByteVector sps;
    PictureSize size;
  } cases[] = {
      {"camera 1080p, its emulation prevention in the VUI", kCameraSps, {1920, 1080}},
      {"progressive, 1088 cropped by 4 rows of 2", H264Sps({.cropBottom = 4}), {1920, 1080}},
      {"1080i: field pairs crop in units of 4",
       H264Sps({.profile = 77, .heightInMapUnits = 34, .frameMbsOnly = false, .cropBottom = 2}),
       {1920, 1080}},
      {"fields without crop",
       H264Sps({.heightInMapUnits = 34, .frameMbsOnly = false}),
       {1920, 1088}},
      {"profile 100 with eight scaling lists",
       H264Sps({.profile = 100, .scalingLists = true, .cropBottom = 4}),
       {1920, 1080}},
      {"4:4:4 crops in single samples",
       H264Sps({.profile = 100, .chromaFormat = 3, .cropBottom = 8, .cropRight = 8}),
       {1912, 1080}},
      {"picture order type 1",
       H264Sps({.pocType = 1, .widthInMbs = 80, .heightInMapUnits = 45}),
       {1280, 720}},
      {"emulation prevention ahead of the size",
       H264Sps({.widthInMbs = 40, .heightInMapUnits = 30, .spsId = 255, .level = 0}),
       {640, 480}},
  };
  // The crops by hand: 4 x 2 = 8 rows for 4:2:0 frames, 2 x 4 = 8 for field pairs and 8 x 1 = 8
  // for 4:4:4, each time from 1088 down to 1080.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseH264Sps(c.sps), std::optional(c.size)) << c.what;
  }
  const ByteVector emulationPrevention = Bytes({0, 0, 3});
  // Index 7 must stay the case with level 0 and SPS id 255, whose bits make three zero bytes in a
  // row. Finding 0, 0, 3 proves that the parse above had an escape byte to remove ahead of the
  // size.
  EXPECT_NE(std::search(cases[7].sps.begin(), cases[7].sps.end(), emulationPrevention.begin(),
                        emulationPrevention.end()),
            cases[7].sps.end());
}

TEST(H264Sps, RefusesSizesThatCannotBe) {
  BitWriter longCycle;
  // Profile 66, no constraint flags and level 30, then order type 1 with a cycle count of 256.
  longCycle.Bits(24, 0x42001e).Ue(0).Ue(0).Ue(1).Flag(false).Se(0).Se(0).Ue(256);
  const ByteVector cases[] = {
      H264Sps({.heightInMapUnits = 2, .cropBottom = 20}),  // crops away every row
      longCycle.Finish(),                                  // a cycle longer than 255 frames
      H264Sps({.profile = 100, .chromaFormat = 4}),
      H264Sps({.widthInMbs = 5000}),  // wider than 16 bits
  };
  // In numbers: 2 x 16 = 32 rows are fewer than the 20 x 2 = 40 cropped, chroma format 4 is beyond
  // the last one, 3, and 5000 x 16 = 80000 is beyond 65535.
  for (const ByteVector& sps : cases) EXPECT_FALSE(ParseH264Sps(sps));
}

TEST(H264Sps, CutBeforeTheEndOfItsSizeGivesNoSize) {
  constexpr size_t kSizeBytes = 10;
  for (size_t length = 0; length <= kCameraSps.size(); ++length) {
    const auto size = ParseH264Sps(ByteView(kCameraSps).first(length));
    // The rest is the VUI, which some encoders send cut short and which the size needs not.
    EXPECT_EQ(size, length < kSizeBytes ? std::nullopt : std::optional(PictureSize{1920, 1080}))
        << length;
  }
}

TEST(H264Sps, ScalingListRepeatsItsLastEntryAfterAZeroDelta) {
  BitWriter w;
  w.Se(-8);  // next 0 at once: the default list
  const ByteVector bits = w.Finish();
  BitReader reader(bits);
  std::array<uint8_t, 16> list{};
  // True stands for the default list, chosen because 8 - 8 is 0 at the first entry. The second
  // list below has an entry of its own, 8 + 2 = 10, before its 0, so the result is false.
  EXPECT_TRUE(SkipScalingList(list, reader));
  EXPECT_EQ(list[15], 8);

  BitWriter other;
  other.Se(2).Se(-10);  // 10, then next 0
  const ByteVector otherBits = other.Finish();
  BitReader otherReader(otherBits);
  EXPECT_FALSE(SkipScalingList(list, otherReader));
  EXPECT_EQ(list[0], 10);
  EXPECT_EQ(list[15], 10);
}

// Width and height are in samples here, not in blocks as in H264Fields.
struct H265Fields {
  uint32_t maxSubLayersMinus1 = 0;
  uint32_t chromaFormat = 1;
  uint32_t width = 1920;
  uint32_t height = 1088;
  uint32_t windowBottom = 0;
};

ByteVector H265Sps(const H265Fields& f) {
  BitWriter w;
  w.Bits(4, 0).Bits(3, f.maxSubLayersMinus1).Flag(true);
  // general profile, tier and level: profile 1, compatibility flags and constraints all zero
  w.Bits(8, 1).Bits(32, 0).Bits(48, 0).Bits(8, 120);
  for (uint32_t i = 0; i < f.maxSubLayersMinus1; ++i) w.Flag(true).Flag(true);
  // The two flags of each sub-layer are padded as if there were eight: 2 sub-layers give 4 flag
  // bits and 2 x 6 = 12 bits of padding. With none, no padding is written.
  if (f.maxSubLayersMinus1 > 0) w.Bits(2 * (8 - static_cast<int>(f.maxSubLayersMinus1)), 0);
  for (uint32_t i = 0; i < f.maxSubLayersMinus1; ++i) w.Bits(88, 0).Bits(8, 90);
  w.Ue(0).Ue(f.chromaFormat);
  if (f.chromaFormat == 3) w.Flag(false);
  w.Ue(f.width).Ue(f.height).Flag(f.windowBottom != 0);
  if (f.windowBottom) w.Ue(0).Ue(0).Ue(0).Ue(f.windowBottom);
  w.Ue(0).Ue(0).Ue(4);  // bit depths, log2_max_pic_order_cnt_lsb_minus4
  // Unlike H264Sps, this returns the bits without emulation prevention. Tests add it where they
  // want it, and the byte count in the cut test holds for this bare form.
  return w.Finish();
}

TEST(H265Sps, GivesTheSizeInsideTheConformanceWindow) {
  const struct {
    const char* what;
    ByteVector sps;
    PictureSize size;
  } cases[] = {
      {"4:2:0, bottom offset 4",
       AddEmulationPrevention(H265Sps({.windowBottom = 4})),
       {1920, 1080}},
      {"no window", AddEmulationPrevention(H265Sps({})), {1920, 1088}},
      {"no emulation prevention removed", H265Sps({.windowBottom = 4}), {1920, 1080}},
      {"two sub-layers",
       AddEmulationPrevention(H265Sps({.maxSubLayersMinus1 = 2, .windowBottom = 4})),
       {1920, 1080}},
      {"4:2:2 crops rows singly", H265Sps({.chromaFormat = 2, .windowBottom = 4}), {1920, 1084}},
      {"monochrome crops rows singly",
       H265Sps({.chromaFormat = 0, .windowBottom = 4}),
       {1920, 1084}},
  };
  // A bottom offset of 4 takes 8 rows off in 4:2:0 but only 4 in 4:2:2 and monochrome, hence 1080
  // against 1084.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseH265Sps(c.sps), std::optional(c.size)) << c.what;
  }
  // The profile's zero flags need emulation prevention, so the first case has some to remove.
  EXPECT_GT(cases[0].sps.size(), cases[2].sps.size());
}

TEST(H265Sps, CutBeforeTheEndOfItsConformanceWindowGivesNoSize) {
  // The fields up to the window's last offset take 159 bits.
  constexpr size_t kSizeBytes = 20;
  const ByteVector sps = H265Sps({.windowBottom = 4});
  for (size_t length = 0; length <= sps.size(); ++length) {
    const auto size = ParseH265Sps(ByteView(sps).first(length));
    // 19 bytes hold 152 bits, fewer than the 159 needed, so 20 is the first length that gives a
    // size.
    EXPECT_EQ(size, length < kSizeBytes ? std::nullopt : std::optional(PictureSize{1920, 1080}))
        << length;
  }
}

TEST(H265Sps, RefusesSizesThatCannotBe) {
  EXPECT_FALSE(ParseH265Sps(H265Sps({.width = 0})));
  // 8 rows less 4 x 2 leaves an empty picture.
  EXPECT_FALSE(ParseH265Sps(H265Sps({.height = 8, .windowBottom = 4})));
  EXPECT_FALSE(ParseH265Sps(H265Sps({.chromaFormat = 5})));
  EXPECT_FALSE(ParseH265Sps({}));
}

// The first SPS of a stream that the build made, after its NAL header.
ByteVector FirstSps(const std::string& name, bool h265) {
  // The unit type is in bits 1 to 6 of the first byte for H.265 (33 is an SPS) and in the low five
  // bits for H.264 (7). The NAL header left out is two bytes long or one. A stream without an SPS
  // gives an empty vector, which the caller asserts against.
  const ByteVector stream = testing_support::ReadFile(testing_support::StreamPath(name));
  ByteView rest = stream;
  while (!rest.empty()) {
    const ByteView unit = NextAnnexBUnit(rest);
    if (unit.empty()) continue;
    if (h265 && (unit[0] >> 1 & 0x3f) == 33) return ByteVector(unit.begin() + 2, unit.end());
    if (!h265 && (unit[0] & 0x1f) == 7) return ByteVector(unit.begin() + 1, unit.end());
  }
  return {};
}

TEST(EncodersSps, GivesItsSizeAndNoOtherOneWhenCut) {
  const struct {
    const char* name;
    bool h265;
    PictureSize size;
  } cases[] = {
      {"bframes.stream", false, {320, 240}}, {"slices.stream", false, {640, 360}},
      {"full444.stream", false, {129, 105}}, {"deep.stream", false, {128, 104}},
      {"uhd.stream", true, {3840, 2160}},    {"grey.stream", true, {129, 105}},
  };
  // An odd size such as 129 by 105 can only come from crops in single samples, so it would show a
  // wrong crop unit.
  for (const auto& c : cases) {
    const ByteVector sps = FirstSps(c.name, c.h265);
    ASSERT_FALSE(sps.empty()) << c.name;
    const auto parse = [&](ByteView bytes) {
      return c.h265 ? ParseH265Sps(bytes) : ParseH264Sps(bytes);
    };
    EXPECT_EQ(parse(sps), std::optional(c.size)) << c.name;
    for (size_t length = 0; length < sps.size(); ++length) {
      const auto size = parse(ByteView(sps).first(length));
      // A cut behind the size fields may still give the size, so both results pass; a different
      // size does not.
      EXPECT_TRUE(!size || *size == c.size) << c.name << " cut to " << length;
    }
    // Four bytes end before the size: H.264 spends three on profile, constraints and level, and
    // the H.265 profile fields alone take twelve.
    EXPECT_FALSE(parse(ByteView(sps).first(4))) << c.name;
  }
}

}  // namespace
}  // namespace corvana
