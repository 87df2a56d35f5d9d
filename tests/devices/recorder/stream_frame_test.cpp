/*
 * Follows a recorder's stream frame from raw bytes to the record that the program works with.
 * Encoded test frames are served by an in-memory stream, ReadStreamFrame splits them into header
 * and payload, and ConvertStreamHeader turns both into a record for one fixed channel. The last
 * tests run StreamFrameStamper, which rewrites the milliseconds and sequence in the headers and
 * remembers earlier frames, so the order of the frames in those lists matters.
 */
#include "devices/recorder/stream_frame.h"

#include <gmock/gmock.h>

#include "devices/recorder/recorder_frames.h"

namespace corvana {
namespace {

using test::Encode;
using test::TestFrame;

// Bytes of a reply, after which the peer has gone.
class BytesStream final : public ByteStream {
 public:
  explicit BytesStream(std::string bytes) : bytes_(std::move(bytes)) {}

  // Hands out what fits and moves on, ignoring the flag and the timeout. Input that is cut short
  // therefore ends in kIoFailed on the next call instead of a wait: 40 bytes read into a larger
  // buffer give 40, then the failure.
  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag, Milliseconds) override {
    if (at_ == bytes_.size()) return kIoFailed;
    const size_t count = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, count, buffer.data());
    at_ += count;
    return static_cast<IoCount>(count);
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

std::optional<StreamFrame> Read(const std::string& bytes) {
  BytesStream stream(bytes);
  return ReadStreamFrame(stream);
}

// The numbers all differ, so a record field filled from the wrong member shows up in the
// comparisons.
const RecorderChannel kChannel{
    .route = 2, .displayId = 0x123456, .deviceChannel = 3, .stream = 1, .name = "Gate"};

// Gives null when the bytes can't be read, so tests assert the record before they look into it.
// The payload is moved out because the frame read here is not needed afterwards.
FrameRecordPtr Convert(const TestFrame& frame) {
  std::optional<StreamFrame> read = Read(Encode(frame));
  if (!read) return nullptr;
  return ConvertStreamHeader(read->header, std::move(read->payload), kChannel);
}

TEST(StreamFrame, AVideoFrameBecomesAVideoRecordOfItsChannel) {
  TestFrame frame{.channel = 3, .payload = "h264", .last = true, .codec = 4};
  frame.time = {.year = 2024,
                .month = 5,
                .day = 6,
                .hour = 7,
                .minute = 8,
                .second = 9,
                .millisecond = 120,
                .sequence = 77};
  // The second value packs two numbers. The shift binds before the or, giving 0x2A0019: the low
  // half is read back as 25 frames a second, the high half as sequence 42.
  frame.params = {1, 25 | 0x2A << 16, 1920, 1080};
  const FrameRecordPtr record = Convert(frame);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, FrameRecordType::Video);
  const VideoTail& video = record->Video();
  EXPECT_EQ(video.format, MediaFormatCode::H265);
  EXPECT_EQ(AsText(video.data.View()), "h264");
  EXPECT_EQ(video.keyKind, KeyKind::Key);
  EXPECT_EQ(video.fps, 25);
  EXPECT_EQ(video.sequence, 0x2A);
  EXPECT_EQ(video.width, 1920);
  EXPECT_EQ(video.height, 1080);
  EXPECT_EQ(record->route, 2u);
  EXPECT_EQ(record->id, 0x123456u);
  EXPECT_EQ(record->stream, 1u);
  EXPECT_EQ(record->localTime.wYear, 2024);
  EXPECT_EQ(record->localTime.wSecond, 9);
  EXPECT_EQ(record->localTime.wMilliseconds, 120);
  // 6 May 2024 was a Monday, which this structure numbers 1, so the zero shows that the weekday is
  // left unset.
  EXPECT_EQ(record->localTime.wDayOfWeek, 0);
  EXPECT_EQ(record->milliseconds, 120);
  // This is the sequence from the frame's time, 77, and not the one packed into the params, which
  // went to the video part above.
  EXPECT_EQ(record->recorderValue, 77);
  EXPECT_TRUE(record->endOfReply);
  EXPECT_EQ(record->secondName.View(), "Gate");
  // std::tm counts months from 0 and years from 1900, so May 2024 is 4 and 124.
  std::tm local{.tm_sec = 9, .tm_min = 8, .tm_hour = 7, .tm_mday = 6, .tm_mon = 4, .tm_year = 124};
  // With -1, mktime decides by itself whether daylight saving applies, so the expected value
  // follows the time zone of the machine that runs the test.
  local.tm_isdst = -1;
  EXPECT_EQ(record->time, static_cast<uint32_t>(std::mktime(&local)));
}

TEST(StreamFrame, EachFrameTypeFillsTheRecordOfItsKind) {
  TestFrame audio{.type = 2, .payload = "pcm", .codec = 2, .params = {64000, 8000, 1, 16}};
  FrameRecordPtr record = Convert(audio);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Audio().format, MediaFormatCode::ALaw);
  EXPECT_EQ(record->Audio().params, (AudioParams{64000, 8000, 1, 16}));
  EXPECT_EQ(AsText(record->Audio().data.View()), "pcm");

  record = Convert({.type = 3, .payload = "data"});
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, FrameRecordType::RecorderData);
  EXPECT_EQ(record->Recorder().code, 17u);
  EXPECT_EQ(AsText(record->Recorder().data.View()), "data");

  // Type 4 carries its codec field over as the state and drops the payload, although the frame had
  // four bytes of it.
  record = Convert({.type = 4, .payload = "gone", .codec = 9});
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, FrameRecordType::RecorderData);
  EXPECT_EQ(record->Recorder().state, 9u);
  EXPECT_EQ(record->Recorder().data.Size(), 0u);

  record = Convert({.type = 7, .payload = "<meta/>"});
  ASSERT_TRUE(record);
  EXPECT_EQ(AsText(record->Metadata().text.View()), "<meta/>");

  // Type 5 still gives a record that names its channel, so the record type None must not be taken
  // for a failed conversion, which would be null.
  for (const auto& [type, recordType] :
       {std::pair{5u, FrameRecordType::None}, std::pair{6u, FrameRecordType::RecorderMark}}) {
    record = Convert({.type = type, .payload = "x"});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, recordType);
    EXPECT_EQ(record->secondName.View(), "Gate");
  }
}

TEST(StreamFrame, UnknownCodecsAndMissingDatesGiveNoValue) {
  // An unknown codec doesn't reject the frame; the record arrives with the format None.
  TestFrame frame{.codec = 9};
  frame.time.year = 0;
  const FrameRecordPtr record = Convert(frame);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Video().format, MediaFormatCode::None);
  EXPECT_EQ(record->time, 0u);
  // A complete date can lie out of reach too: 1899 is before the base year of std::tm, and the
  // time is again 0.
  frame.time = {.year = 1899, .month = 12, .day = 31};
  EXPECT_EQ(Convert(frame)->time, 0u);
}

TEST(StreamFrame, ABrokenFrameFailsTheRead) {
  const std::string whole = Encode({.payload = "payload"});
  // The first two cases stop inside the header and two bytes before the end of the payload. Type 8
  // is one past the highest type that converts above.
  const std::pair<std::string, std::string> cases[] = {
      {"short header", whole.substr(0, 40)},
      {"short payload", whole.substr(0, whole.size() - 2)},
      {"type 0", Encode({.type = 0})},
      {"type 8", Encode({.type = 8})},
      {"nothing", ""},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(Read(bytes)) << name;
}

TEST(StreamFrame, AnOverlongLengthStandsForNoPayload) {
  // A stated length equal to kLongestPayload already counts as overlong. The read still succeeds,
  // with the length in the header set to 0 and the four bytes that follow not taken as payload.
  const std::string bytes =
      Encode({.payload = "next", .statedLength = StreamFrameHeader::kLongestPayload});
  BytesStream stream(bytes);
  const std::optional<StreamFrame> frame = ReadStreamFrame(stream);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->header.payloadLength, 0u);
  EXPECT_EQ(frame->payload.Size(), 0u);
  // This length is below the limit and is taken at its word: the reader wants 2,097,151 bytes and
  // fails when the stream ends after three.
  EXPECT_FALSE(Read(Encode({.payload = "abc", .statedLength = 0x1FFFFF})));
}

// The milliseconds and sequence that the stamper gives a run of frames.
std::vector<std::pair<int, int>> Stamped(StreamFrameStamper& stamper,
                                         const std::vector<TestFrame>& frames, StreamMode mode) {
  std::vector<std::pair<int, int>> stamps;
  for (const TestFrame& frame : frames) {
    std::optional<StreamFrame> read = Read(Encode(frame));
    // One unreadable frame discards the stamps gathered so far, so a result never holds just part
    // of a run.
    if (!read) return {};
    stamper.Stamp(read->header, mode);
    stamps.emplace_back(read->header.time.millisecond, read->header.time.sequence);
  }
  return stamps;
}

TEST(StreamFrame, APlayReplyCountsItsFramesPastTheEndOfTheSecond) {
  StreamFrameStamper stamper;
  // At 25 frames a second the step is 1000 / 25 = 40 ms, so frame 24 gets 960. Frame 25 would
  // reach 1000, outside the second, and is held at 999; from then on the sequence counts up and
  // keeps the frames in order.
  const std::vector<TestFrame> frames(28, test::Video(0, 25));
  const auto stamps = Stamped(stamper, frames, StreamMode::Play);
  ASSERT_EQ(stamps.size(), 28u);
  EXPECT_EQ(stamps[0], std::pair(0, 0));
  EXPECT_EQ(stamps[1], std::pair(40, 0));
  EXPECT_EQ(stamps[24], std::pair(960, 0));
  EXPECT_EQ(stamps[25], std::pair(999, 0));
  EXPECT_EQ(stamps[26], std::pair(999, 1));
  EXPECT_EQ(stamps[27], std::pair(999, 2));

  // Without this the next frame would carry on the old run instead of starting again at 0.
  stamper.Clear();
  EXPECT_EQ(Stamped(stamper, {test::Video(0, 25)}, StreamMode::Play)[0], std::pair(0, 0));
}

TEST(StreamFrame, AMethodReplyStartsAgainAtKeyFramesAndNewSeconds) {
  StreamFrameStamper stamper;
  // Ten frames a second are 100 ms apart. The key frame's 350 lands on 300, the step below it, the
  // plain frame after it counts on to 400, and the frame of a new second starts from its own 500.
  TestFrame key = test::Video(1, 10, "k", true);
  key.time.millisecond = 350;
  TestFrame later = test::Video(1, 10);
  TestFrame nextSecond = later;
  nextSecond.time.second = 10;
  nextSecond.time.millisecond = 500;
  EXPECT_THAT(Stamped(stamper, {later, key, later, nextSecond}, StreamMode::Method),
              testing::ElementsAre(std::pair(0, 0), std::pair(300, 0), std::pair(400, 0),
                                   std::pair(500, 0)));
}

TEST(StreamFrame, ChannelsOutsideTheTablesAndRatesOfZeroAreSafe) {
  StreamFrameStamper stamper;
  // kChannels is the first number past the tables. Such channels have no counter, so their frames
  // keep the milliseconds they came with.
  TestFrame outside = test::Video(StreamFrameStamper::kChannels, 25);
  outside.time.millisecond = 321;
  TestFrame huge = test::Video(0xFFFFFFFF, 25);
  huge.time.millisecond = 7;
  // A rate of 0 gives no step to count by: both frames get 0, although they state 450.
  TestFrame still = test::Video(2, 0);
  still.time.millisecond = 450;
  EXPECT_THAT(
      Stamped(stamper, {outside, huge, still, still}, StreamMode::Method),
      testing::ElementsAre(std::pair(321, 0), std::pair(7, 0), std::pair(0, 0), std::pair(0, 0)));
}

}  // namespace
}  // namespace corvana
