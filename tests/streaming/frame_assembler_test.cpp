/*
 * Sends numbered RTP packets into an assembler, mostly through a StreamFeeder, and checks the
 * returned status, the finished frames and the recorded drops. Where a loss falls decides its
 * outcome: inside an open frame it ends the stream, between frames it starts a phase of dropping
 * that lasts until a whole key frame. The other tests push payloads and frames past their size
 * limits and follow the time and the measured rate into the frame record.
 */
#include "streaming/rtp/frame_assembler.h"

#include <gmock/gmock.h>

#include "stream_fixtures.h"

namespace corvana {
namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;
using testing_support::StreamFeeder;
using enum AssemblyStatus;

// The low five bits of the first byte are the H.264 unit type: 0x65 gives 5, an IDR slice, and
// 0x41 gives 1, a slice of another picture.
const ByteVector kIdr = Bytes({0x65, 0x88, 0x84});
const ByteVector kSlice = Bytes({0x41, 0x9a, 0x24});

TEST(FrameAssembler, MakesNoAssemblerForOtherFormats) {
  EXPECT_FALSE(FrameAssembler::Make(MediaFormatCode::Yv12, {}));
  EXPECT_TRUE(FrameAssembler::Make(MediaFormatCode::Jpeg, {}));
}

TEST(FrameAssembler, GapInsideAFrameEndsTheStream) {
  StreamFeeder feed(MediaFormatCode::H264);
  EXPECT_EQ(feed.SendNumbered(10, kSlice, false, 1000), Continue);
  EXPECT_EQ(feed.SendNumbered(12, kSlice, true, 1000), SequenceBroken);
}

TEST(FrameAssembler, SequenceWrapsInsideAFrame) {
  StreamFeeder feed(MediaFormatCode::H264);
  EXPECT_EQ(feed.SendNumbered(65535, kSlice, false, 1000), Continue);
  // RTP sequence numbers are 16 bits wide, so 0 directly follows 65535 and no gap is seen.
  EXPECT_EQ(feed.SendNumbered(0, kSlice, true, 1000), Continue);
  EXPECT_EQ(feed.frames.size(), 1u);
}

TEST(FrameAssembler, GapBetweenFramesDropsUntilAKeyFrame) {
  const struct {
    const char* what;
    bool newTimestampAfterGap;
  } cases[] = {{"rest of the cut frame ends at its marker", false},
               {"rest of the cut frame ends at a new timestamp", true}};
  for (const auto& c : cases) {
    StreamFeeder feed(MediaFormatCode::H264);
    feed.SendNumbered(10, kSlice, true, 1000);
    // Packet 11 is missing, but the marker on packet 10 had closed its frame, so the stream goes
    // on and dropping begins.
    EXPECT_EQ(feed.SendNumbered(12, kIdr, false, 2000), Continue);  // the rest of a frame
    if (!c.newTimestampAfterGap) feed.Send(kIdr, true, 2000);
    feed.Send(kSlice, true, 3000);  // whole, but not a key frame
    feed.Send(kIdr, true, 4000);
    feed.Send(kSlice, true, 5000);
    ASSERT_EQ(feed.frames.size(), 3u) << c.what;
    // The cut frame's packets, then the whole frame that is no key frame.
    std::vector<AssemblyDrop> dropped(c.newTimestampAfterGap ? 1 : 2,
                                      AssemblyDrop::PacketAfterLoss);
    dropped.push_back(AssemblyDrop::FrameAfterLoss);
    EXPECT_EQ(feed.drops, dropped) << c.what;
    EXPECT_EQ(feed.Frame(1).keyKind, KeyKind::Key) << c.what;
    // Dropped frames use up no sequence number: the frame before the gap is 0 and the key frame is
    // 1.
    EXPECT_EQ(feed.Frame(1).sequence, 1) << c.what;
    EXPECT_EQ(feed.Frame(2).sequence, 2) << c.what;
  }
}

TEST(FrameAssembler, TooManyDroppedFramesEndTheStream) {
  StreamFeeder feed(MediaFormatCode::H264);
  feed.SendNumbered(10, kSlice, true, 0);
  feed.SendNumbered(12, kSlice, true, 1);
  AssemblyStatus status = Continue;
  uint32_t sent = 0;
  // The cap of 6000 ends the loop if the drop limit is never reached; status is then still
  // Continue and the check below fails.
  for (uint32_t timestamp = 2; status == Continue && sent < 6000; ++timestamp, ++sent) {
    status = feed.Send(kSlice, true, timestamp);
  }
  EXPECT_EQ(status, TooManyDropped);
  EXPECT_GE(sent, FrameAssembler::kMaxDropped);
  EXPECT_EQ(feed.frames.size(), 1u);  // only the frame before the gap
}

TEST(FrameAssembler, PayloadsOutsideTheirLimitsEndTheStream) {
  const ByteVector header = testing_support::RtpBytes(1, 0, true, {});
  auto empty = ParseRtpPacket(header);
  ASSERT_TRUE(empty);
  const ByteVector huge(FrameAssembler::kMaxPayloadSize + 1, 0x41);
  RtpPacket large = *empty;
  large.payload = huge;
  for (const RtpPacket& packet : {*empty, large}) {
    auto assembler = FrameAssembler::Make(MediaFormatCode::H264, {});
    EXPECT_EQ(assembler->Push(packet, Clock::WallTime{}).status, PayloadSize);
  }
}

TEST(FrameAssembler, FrameBufferGrowsToTwoMegabytesAndNoFurther) {
  const ByteVector piece(60000, 0x5a);
  StreamFeeder feed(MediaFormatCode::Mpeg4);
  for (int i = 0; i < 25; ++i) ASSERT_EQ(feed.Send(piece, i == 24, 1000), Continue);
  ASSERT_EQ(feed.frames.size(), 1u);
  EXPECT_EQ(feed.Frame(0).data.Size(), 1'500'000u);

  AssemblyStatus status = Continue;
  size_t bytes = 0;
  // No packet here has the marker, so the frame stays open and grows until a piece is refused.
  // That piece is counted in bytes too, which is why the lower bound allows for one piece plus the
  // slack.
  while (status == Continue && bytes <= FrameBuffer::kMaxCapacity) {
    status = feed.Send(piece, false, 2000);
    bytes += piece.size();
  }
  EXPECT_EQ(status, FrameTooLarge);
  EXPECT_GT(bytes, FrameBuffer::kMaxCapacity - piece.size() - FrameAssembler::kPayloadSlack);
}

TEST(FrameAssembler, RecordCarriesTimeAndMeasuredRate) {
  StreamFeeder feed(MediaFormatCode::H264);
  feed.now = Clock::WallTime{} + 1'700'000'000s;
  // A step of 3600 is 40 ms on the 90 kHz clock of H.264 over RTP, so 25 frames make a second.
  for (uint32_t i = 0; i < 25 * 7; ++i) feed.Send(i % 25 ? kSlice : kIdr, true, i * 3600);
  const FrameRecord& first = *feed.frames.front();
  EXPECT_EQ(first.type, FrameRecordType::Video);
  EXPECT_EQ(first.time, 1'700'000'000u);
  EXPECT_EQ(first.Video().fps, 30);  // before anything is measured
  EXPECT_FALSE(first.Video().statistics);
  const VideoTail& last = feed.frames.back()->Video();
  EXPECT_EQ(last.fps, 25);
  ASSERT_TRUE(last.statistics);
  EXPECT_EQ(last.statistics->averageFps, 25u);
  EXPECT_EQ(last.sequence, static_cast<uint8_t>(25 * 7 - 1));
}

}  // namespace
}  // namespace corvana
