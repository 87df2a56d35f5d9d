#include "devices/native/native_media.h"

#include <gmock/gmock.h>

#include "devices/native/serial_collector.h"
#include "kelvaro/kelvaro.h"

namespace corvana {
namespace {

using kelvaro::FourCC;
using native::H264Layout;

ByteVector Unit(uint8_t header, size_t bodySize) {
  ByteVector unit{0, 0, 0, 1, header};
  for (size_t index = 0; index < bodySize; ++index) unit.push_back(static_cast<uint8_t>(index + 1));
  return unit;
}

ByteVector Join(std::initializer_list<ByteVector> parts) {
  ByteVector joined;
  for (const ByteVector& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(NativeH264Layout, FindsTheParameterSetsOfAKeyFrameWithinItsFirst40Bytes) {
  // SPS of 14 bytes, PPS of 8, then a picture of 44, all with their start codes.
  const ByteVector frame = Join({Unit(0x67, 9), Unit(0x68, 3), Unit(0x65, 39)});
  const NalLayout layout = H264Layout(frame, true);
  EXPECT_EQ(layout.sps.offset, 4);
  EXPECT_EQ(layout.sps.length, 10);
  EXPECT_EQ(layout.pps.offset, 18);
  EXPECT_EQ(layout.pps.length, 4);
  EXPECT_EQ(layout.pictureOffset, 26);
  EXPECT_EQ(layout.pictureLength, 40u);
}

TEST(NativeH264Layout, GivesOnlyThePictureOfOtherFramesAndNothingOfKeyFramesItCannotLayOut) {
  const ByteVector other = Join({Unit(0x61, 60)});
  EXPECT_EQ(H264Layout(other, false).pictureOffset, 4);
  EXPECT_EQ(H264Layout(other, false).pictureLength, other.size() - 4);

  const ByteVector shortKey = Join({Unit(0x67, 9), Unit(0x68, 3), Unit(0x65, 20)});
  const ByteVector lateNext = Join({Unit(0x67, 25), Unit(0x68, 10), Unit(0x65, 30)});
  const ByteVector noPps = Join({Unit(0x67, 9), Unit(0x65, 60)});
  for (const ByteVector& key : {shortKey, lateNext, noPps}) {
    const NalLayout layout = H264Layout(key, true);
    EXPECT_EQ(layout.sps.length, 0);
    EXPECT_EQ(layout.pictureOffset, 0);
    EXPECT_EQ(layout.pictureLength, 0u);
  }
}

TEST(NativeH264Prefix, HoldsBackSmallUnitsButNoSliceAndReadsNoShortPayloadPastItsEnd) {
  struct Case {
    ByteVector payload;
    bool prefix;
  };
  const Case cases[] = {
      {{}, true},
      {{0, 0, 1}, true},  // too short for a unit header
      {{0, 0, 0, 1, 0x61}, false},
      {Unit(0x67, 14), true},
      {Unit(0x67, 15), false},  // 20 bytes
      {Unit(0x68, 4), true},
  };
  for (const Case& test : cases) {
    // A copy of exactly its size, so that the sanitizer sees a read past it.
    const auto exact = std::make_unique<uint8_t[]>(std::max<size_t>(test.payload.size(), 1));
    std::ranges::copy(test.payload, exact.get());
    EXPECT_EQ(native::IsH264PrefixUnit(ByteView(exact.get(), test.payload.size())), test.prefix)
        << test.payload.size();
  }
}

ByteVector SerialPayload(uint32_t tag, uint32_t line, uint32_t stated, ByteView data) {
  ByteVector payload;
  ByteWriter(payload).U32LE(tag).U32LE(line).U32LE(stated).Zeros(4).Bytes(data);
  return payload;
}

TEST(NativeSerialMessage, TakesOnlyAWholeMessageWhoseStatedLengthFitsItsPayload) {
  const ByteVector data{0xFF, 0x01, 0x00, 0x59, 0x12, 0x34, 0x9F};
  const ByteVector whole = SerialPayload(FourCC("SERI"), FourCC("P232"), 7, data);
  const auto rs232 = native::ParseSerialMessage(whole);
  ASSERT_TRUE(rs232);
  EXPECT_TRUE(rs232->rs232);
  EXPECT_THAT(rs232->data, testing::ElementsAreArray(data));

  const ByteVector shorter = SerialPayload(FourCC("SERI"), FourCC("P485"), 3, data);
  const auto other = native::ParseSerialMessage(shorter);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->rs232);
  EXPECT_EQ(other->data.size(), 3u);

  EXPECT_FALSE(native::ParseSerialMessage(SerialPayload(FourCC("SERI"), 0, 8, data)));
  EXPECT_FALSE(native::ParseSerialMessage(SerialPayload(FourCC("SERX"), 0, 7, data)));
  EXPECT_FALSE(native::ParseSerialMessage(ByteView(data).first(6)));
}

TEST(NativeFormats, NameTheCodecsOfTheServersFourCharacterCodes) {
  EXPECT_EQ(native::VideoFormatOf(FourCC("MJPG")), MediaFormatCode::NativeJpeg);
  EXPECT_EQ(native::VideoFormatOf(FourCC("DX50")), MediaFormatCode::NativeMpeg4);
  EXPECT_EQ(native::VideoFormatOf(FourCC("MP4S")), MediaFormatCode::NativeMpeg4);
  EXPECT_EQ(native::VideoFormatOf(FourCC("H264")), MediaFormatCode::NativeH264);
  EXPECT_EQ(native::VideoFormatOf(FourCC("XVID")), MediaFormatCode::NativeH264);

  EXPECT_EQ(native::AudioFormatOf(FourCC("U711")).format, MediaFormatCode::NativeMuLaw);
  EXPECT_EQ(native::AudioFormatOf(FourCC("G726")).format, MediaFormatCode::NativeOtherAudio);
  EXPECT_EQ(native::AudioFormatOf(FourCC("G726")).bitRate, 16000u);
  EXPECT_EQ(native::AudioParamsOf(0, 8, 1, 4), (AudioParams{0, 8000, 1, 16}));
  EXPECT_EQ(native::AudioParamsOf(0, 16000, 2, 8), (AudioParams{0, 16000, 2, 8}));
}

TEST(SerialCollector, WaitsForTheAwaitedLengthAndDeliversWhatOverflowsTheBuffer) {
  CSerialCollector collector;
  collector.Expect(15);
  EXPECT_FALSE(collector.Add(ByteVector(10, 1)).reply);
  const CSerialCollector::Collected reply = collector.Add(ByteVector(5, 2));
  ASSERT_TRUE(reply.reply);
  EXPECT_EQ(reply.reply->size(), 15u);
  EXPECT_EQ(reply.expected, 15);

  // Without a wish each message is a reply; beyond the buffer the full part goes out first.
  ByteVector many(1100);
  for (size_t index = 0; index < many.size(); ++index) many[index] = static_cast<uint8_t>(index);
  const CSerialCollector::Collected overflow = collector.Add(many);
  ASSERT_EQ(overflow.full.size(), 1u);
  ASSERT_TRUE(overflow.reply);
  ByteVector delivered = overflow.full[0];
  delivered.insert(delivered.end(), overflow.reply->begin(), overflow.reply->end());
  EXPECT_EQ(delivered, many);
  EXPECT_EQ(overflow.full[0].size(), CSerialCollector::kCapacity);
}

}  // namespace
}  // namespace corvana
