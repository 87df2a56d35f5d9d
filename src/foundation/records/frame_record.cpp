#include "foundation/records/frame_record.h"

#include "foundation/text/date_time.h"

namespace corvana {
namespace {

decltype(FrameRecord::tail) TailOf(FrameRecordType type) {
  using enum FrameRecordType;
  switch (type) {
    case Video: return VideoTail{};
    case Audio: return AudioTail{};
    case CameraStatus:
    case AlarmInput:
    case NativeStatus:
    case Motion:
    case VideoLoss: return EventTail{};
    case SerialData: return SerialTail{};
    case RecorderData: return RecorderTail{};
    case Metadata: return MetadataTail{};
    case Custom: return CustomTail{};
    case None:
    case RecorderMark: break;
  }
  return {};
}

}  // namespace

void FrameHead::SetTime(Clock::WallTime moment) {
  localTime = ToLocalTime(moment);
  time = static_cast<uint32_t>(std::chrono::system_clock::to_time_t(moment));
  milliseconds = localTime.wMilliseconds;
}

FrameRecordPtr MakeFrameRecord(FrameRecordType type) {
  FrameRecordPtr record(std::make_unique<FrameRecord>().release());
  record->type = type;
  record->tail = TailOf(type);
  return record;
}

void FreeFrameRecord(FrameRecord* record) {
  if (!record) return;
  if (const auto* custom = std::get_if<CustomTail>(&record->tail); custom && custom->release) {
    return custom->release(record);
  }
  const std::unique_ptr<FrameRecord> owned(record);
  const auto* video = std::get_if<VideoTail>(&record->tail);
  if (video && video->format == MediaFormatCode::PictureObject) {
    if (video->object) video->object->Release();
    if (video->inUse) *video->inUse = 0;
  }
}

}  // namespace corvana
