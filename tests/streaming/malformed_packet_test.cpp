// Truncated and bit-flipped packets of every codec, fed through the parser and the assembler. Run
// under the sanitizers, this shows that no packet reads or writes out of bounds, and that each one
// either goes on or ends the stream.

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using testing_support::Bytes;
using testing_support::Concat;
using testing_support::RtpBytes;

// One codec's payloads in sending order. The markers are set so that each intact stream makes two
// frames, which the test checks before it damages a packet.
struct Stream {
  const char* name;
  MediaFormatCode format;
  SessionParameterSets session;
  std::vector<std::pair<ByteVector, bool>> payloads;  // and their markers
};

std::vector<Stream> Streams() {
  const ByteVector sps = Bytes({0x67, 0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02, 0x27, 0xe5,
                                0xc0, 0x44, 0x00, 0x00, 0x03, 0x00, 0x04});
  const ByteVector h265Sps =
      Bytes({0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03,
             0x00, 0x00, 0x03, 0x00, 0x78, 0xa0, 0x03, 0xc0, 0x80, 0x10, 0xe5, 0x96});
  // An aggregation packet (0x78, type 24) whose two-byte lengths 4 and 3 frame a PPS and an IDR
  // slice, so damage can also hit an inner length.
  ByteVector stapA = Bytes({0x78, 0, 4, 0x68, 0xeb, 0xe3, 0xcb, 0, 3, 0x65, 0x88, 0x84});
  // As maxDonDiff is above 0, order numbers are mixed in: 0, 1 after the two header bytes belongs
  // to the first unit, and the lone 9 is the step to the second. Both units are 4 bytes long.
  ByteVector aggregation =
      Bytes({0x60, 0x01, 0, 1, 0, 4, 0x40, 0x01, 0x0c, 0x01, 9, 0, 4, 0x26, 0x01, 0xaf, 0x09});
  // A quantization table header of 4 bytes, whose last two give the length 128, then 128 entries:
  // 4 + 128 = 132. The packet that it ends has Q 255, which announces tables in the packet.
  ByteVector table(132, 9);
  table[0] = 0;
  table[1] = 0;
  table[2] = 0;
  table[3] = 128;
  return {
      {"H.264",
       MediaFormatCode::H264,
       {},
       {{sps, false},
        {stapA, false},
        {Bytes({0x7c, 0x85, 1, 2, 3}), false},
        {Bytes({0x7c, 0x45, 4}), true},
        {Bytes({0x41, 0x9a, 0x24}), true}}},
      {"H.265",
       MediaFormatCode::H265,
       {.maxDonDiff = 1},
       {{h265Sps, false},
        {aggregation, true},
        {Bytes({0x62, 0x01, 0x93, 0, 2, 1, 2}), false},
        {Bytes({0x62, 0x01, 0x53, 0, 3, 3}), true}}},
      {"JPEG",
       MediaFormatCode::Jpeg,
       {},
       {{Bytes({0, 0, 0, 0, 1, 50, 80, 60, 1, 2}), false},
        {Bytes({0, 0, 0, 8, 1, 50, 80, 60, 3}), true},
        {Concat({Bytes({0, 0, 0, 0, 65, 255, 80, 60, 0, 8, 0xff, 0xff}), table}), true}}},
      {"MPEG-4",
       MediaFormatCode::Mpeg4,
       {},
       {{Bytes({0, 0, 1, 0xb0, 0xf5, 0, 0, 1, 0x20, 0x08, 0xc8, 0x0d, 0x88}), false},
        {Bytes({0, 0, 1, 0xb6, 0x10}), true},
        {Bytes({0, 0, 1, 0xb6, 0x50, 0x01}), true}}},
  };
}

// Feeds the stream with one packet replaced and counts the frames; none when a frame's layout
// leaves its data.
std::optional<size_t> FeedWithReplacement(const Stream& stream, size_t index,
                                          ByteView replacement) {
  // A fresh assembler for each call keeps one damaged packet from affecting the next trial.
  auto assembler = FrameAssembler::Make(stream.format, stream.session);
  auto now = Clock::WallTime{};
  size_t frames = 0;
  for (size_t i = 0; i < stream.payloads.size(); ++i) {
    const auto& [payload, marker] = stream.payloads[i];
    const ByteVector original = RtpBytes(static_cast<uint16_t>(i), 0, marker, payload);
    const auto packet = ParseRtpPacket(i == index ? replacement : ByteView(original));
    if (!packet) return frames;  // the receiver ends the stream
    AssemblyResult result = assembler->Push(*packet, now += 40ms);
    for (const FrameRecordPtr& frame : result.frames) {
      const VideoTail& video = frame->Video();
      // Only NAL unit codecs have this layout. A picture range past the data gives an empty
      // result, which the callers tell apart from a count of 0.
      if (const auto* layout = std::get_if<NalLayout>(&video.layout)) {
        if (layout->pictureOffset + layout->pictureLength > video.data.Size()) return {};
      }
      ++frames;
    }
    if (result.status != AssemblyStatus::Continue) return frames;
  }
  return frames;
}

TEST(MalformedPackets, NeverDoWorseThanEndTheStream) {
  for (const Stream& stream : Streams()) {
    // SIZE_MAX is no packet's index, so this run is undamaged and proves that the streams get as
    // far as making frames.
    EXPECT_EQ(FeedWithReplacement(stream, SIZE_MAX, {}), std::optional<size_t>(2)) << stream.name;
    for (size_t index = 0; index < stream.payloads.size(); ++index) {
      const auto& [payload, marker] = stream.payloads[index];
      const ByteVector packet = RtpBytes(static_cast<uint16_t>(index), 0, marker, payload);
      for (size_t length = 0; length < packet.size(); ++length) {
        // An optional holding 0 is still true: losing frames is allowed, and only a layout outside
        // its data gives none. Lengths below 12 cut the fixed RTP header itself.
        EXPECT_TRUE(FeedWithReplacement(stream, index, ByteView(packet).first(length)))
            << stream.name << " packet " << index << " cut to " << length;
      }
      for (size_t bit = 0; bit < packet.size() * 8; ++bit) {
        ByteVector flipped = packet;
        // Bits count from the top of each byte: bit 10 is in byte 1 with the mask 0x80 >> 2 =
        // 0x20.
        flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> bit % 8);
        EXPECT_TRUE(FeedWithReplacement(stream, index, flipped))
            << stream.name << " packet " << index << " bit " << bit;
      }
    }
  }
}

}  // namespace
}  // namespace corvana
