#include "devices/recorder/stream_frame.h"

#include <algorithm>
#include <utility>

#include "foundation/text/date_time.h"

namespace corvana {
namespace {

constexpr uint32_t kFirstType = 1;
constexpr uint32_t kLastType = 7;
constexpr uint32_t kDataKind = 17;
constexpr double kMillisecondsPerSecond = 1000.0;

template <typename Code, size_t N>
Code CodeOf(const std::array<Code, N>& codes, uint32_t codec) {
  return codec >= 1 && codec <= N ? codes[codec - 1] : Code::None;
}

constexpr std::array kVideoFormats = {MediaFormatCode::H264, MediaFormatCode::Mpeg4,
                                      MediaFormatCode::Jpeg, MediaFormatCode::H265};
constexpr std::array kAudioFormats = {MediaFormatCode::Pcm, MediaFormatCode::ALaw,
                                      MediaFormatCode::MuLaw, MediaFormatCode::G726,
                                      MediaFormatCode::Mpeg4Audio};

FrameRecordType RecordTypeOf(StreamFrameType type) {
  using enum StreamFrameType;
  switch (type) {
    case Video: return FrameRecordType::Video;
    case Audio: return FrameRecordType::Audio;
    case Data:
    case State: return FrameRecordType::RecorderData;
    case Other: return FrameRecordType::None;
    case Mark: return FrameRecordType::RecorderMark;
    case Metadata: return FrameRecordType::Metadata;
  }
  return FrameRecordType::None;
}

void FillTail(FrameRecord& record, const StreamFrameHeader& header, MediaBuffer payload) {
  switch (header.type) {
    case StreamFrameType::Video: {
      VideoTail& video = record.Video();
      video.format = CodeOf(kVideoFormats, header.codec);
      video.data = std::move(payload);
      video.keyKind = header.IsKeyFrame() ? KeyKind::Key : KeyKind::Other;
      video.fps = static_cast<uint8_t>(header.params[1]);
      video.sequence = header.FrameNumber();
      video.width = header.Width();
      video.height = header.Height();
      break;
    }
    case StreamFrameType::Audio: {
      AudioTail& audio = record.Audio();
      audio.format = CodeOf(kAudioFormats, header.codec);
      audio.data = std::move(payload);
      audio.params = {header.params[0], header.params[1], header.params[2], header.params[3]};
      break;
    }
    case StreamFrameType::Data:
      record.Recorder().code = kDataKind;
      record.Recorder().data = std::move(payload);
      break;
    case StreamFrameType::State: record.Recorder().state = header.codec; break;
    case StreamFrameType::Metadata: record.Metadata().text = std::move(payload); break;
    case StreamFrameType::Other:
    case StreamFrameType::Mark: break;
  }
}

// Waits for the whole buffer within one budget.
bool ReadFully(ByteStream& stream, std::span<uint8_t> buffer, Milliseconds budget) {
  const Deadline deadline(budget);
  for (size_t filled = 0; filled < buffer.size();) {
    if (deadline.Passed()) return false;
    const IoCount count =
        stream.ReceiveSome(buffer.subspan(filled), RecvFlag::None, deadline.Left());
    if (count < 0) return false;
    filled += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

bool StreamTime::SameSecond(const StreamTime& other) const {
  return year == other.year && month == other.month && day == other.day && hour == other.hour &&
         minute == other.minute && second == other.second;
}

std::optional<StreamFrameHeader> ParseStreamFrameHeader(ByteView bytes) {
  ByteReader reader(bytes);
  StreamFrameHeader header;
  reader.Skip(4);
  const uint32_t type = reader.U32LE();
  header.channel = reader.U32LE();
  reader.Skip(8);
  header.payloadLength = reader.U32LE();
  header.last = reader.U32LE() != 0;
  StreamTime& time = header.time;
  for (uint16_t* field : {&time.year, &time.month, &time.day, &time.hour, &time.minute,
                          &time.second, &time.millisecond, &time.sequence}) {
    *field = reader.U16LE();
  }
  reader.Skip(8);
  header.codec = reader.U32LE();
  for (uint32_t& param : header.params) param = reader.U32LE();
  if (!reader.Ok() || type < kFirstType || type > kLastType) return std::nullopt;
  header.type = static_cast<StreamFrameType>(type);
  if (header.payloadLength >= StreamFrameHeader::kLongestPayload) header.payloadLength = 0;
  return header;
}

std::optional<StreamFrame> ReadStreamFrame(ByteStream& stream, StreamFrameWaits waits) {
  std::array<uint8_t, StreamFrameHeader::kSize> bytes{};
  if (!ReadFully(stream, bytes, waits.header)) return std::nullopt;
  std::optional<StreamFrameHeader> header = ParseStreamFrameHeader(bytes);
  if (!header) return std::nullopt;
  StreamFrame frame{*header, {}};
  if (header->payloadLength > 0) {
    frame.payload = MediaBuffer(header->payloadLength);
    if (!ReadFully(stream, frame.payload.Bytes(), waits.payload)) return std::nullopt;
  }
  return frame;
}

FrameRecordPtr ConvertStreamHeader(const StreamFrameHeader& header, MediaBuffer payload,
                                   const RecorderChannel& channel) {
  FrameRecordPtr record = MakeFrameRecord(RecordTypeOf(header.type));
  FillTail(*record, header, std::move(payload));
  record->route = static_cast<uint32_t>(channel.route);
  record->id = static_cast<uint32_t>(channel.displayId);
  record->stream = static_cast<uint32_t>(channel.stream);
  const StreamTime& time = header.time;
  record->localTime = {.wYear = time.year,
                       .wMonth = time.month,
                       .wDayOfWeek = 0,
                       .wDay = time.day,
                       .wHour = time.hour,
                       .wMinute = time.minute,
                       .wSecond = time.second,
                       .wMilliseconds = time.millisecond};
  record->time = static_cast<uint32_t>(SystemTimeToTime(record->localTime));
  record->milliseconds = time.millisecond;
  record->recorderValue = time.sequence;
  record->endOfReply = header.last;
  record->secondName = channel.name;
  return record;
}

void StreamFrameStamper::Clear() {
  frames_.fill(0);
  overflows_.fill(0);
  lastTime_.reset();
}

void StreamFrameStamper::Stamp(StreamFrameHeader& header, StreamMode mode) {
  if (header.channel >= kChannels) return;
  const uint16_t fps = header.FramesPerSecond();
  const double step = fps == 0 ? 0.0 : kMillisecondsPerSecond / fps;
  uint32_t& count = frames_[header.channel];
  // A method reply may jump in time, so it starts counting again at each new second and at each
  // key frame, from the header's own milliseconds.
  if (mode == StreamMode::Method &&
      (!lastTime_ || !lastTime_->SameSecond(header.time) || header.IsKeyFrame())) {
    count = step > 0.0 ? static_cast<uint32_t>(header.time.millisecond / step) : 0;
    overflows_.fill(0);
  }
  lastTime_ = header.time;
  const double made = count * step;
  if (made >= kMillisecondsPerSecond) {
    header.time.millisecond = kLastMillisecond;
    header.time.sequence = static_cast<uint16_t>(overflows_[header.channel]++);
  } else {
    header.time.millisecond = static_cast<uint16_t>(made);
  }
  ++count;
}

}  // namespace corvana
