#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/records/host_callbacks.h"

namespace corvana::test {

// What a native device handed its host: a copy of each record's fields and bytes, and each
// result, from whatever thread handed them.
class NativeHost {
 public:
  struct Record {
    FrameRecordType type{};
    uint32_t route = 0;
    uint32_t id = 0;
    uint32_t stream = 0;
    uint32_t state = 0;
    uint32_t index = 0;
    ByteVector data;
    VideoInfo video;
    AudioParams audio;
    MediaFormatCode audioFormat{};
    bool rs232 = false;
  };

  HostCallbacks Callbacks() {
    return {.frame =
                [](FrameRecord* record, void* context) {
                  static_cast<NativeHost*>(context)->Take(*record);
                  return 0;
                },
            .result =
                [](CommandRecord* record, void* context) {
                  auto& host = *static_cast<NativeHost*>(context);
                  const std::lock_guard guard(host.mutex_);
                  host.results_.emplace_back(record->code, record->result);
                },
            .context = this};
  }

  std::vector<Record> Records() const {
    const std::lock_guard guard(mutex_);
    return records_;
  }
  std::vector<Record> Records(FrameRecordType type) const {
    std::vector<Record> records = Records();
    std::erase_if(records, [&](const Record& record) { return record.type != type; });
    return records;
  }
  size_t Count(FrameRecordType type) const { return Records(type).size(); }
  std::vector<std::pair<DeviceCommandCode, DeviceResult>> Results() const {
    const std::lock_guard guard(mutex_);
    return results_;
  }
  void Clear() {
    const std::lock_guard guard(mutex_);
    records_.clear();
  }

 private:
  void Take(const FrameRecord& frame) {
    Record record{frame.type, frame.route, frame.id, frame.stream};
    if (const auto* event = std::get_if<EventTail>(&frame.tail)) {
      record.state = event->state;
      record.index = event->index;
    } else if (const auto* video = std::get_if<VideoTail>(&frame.tail)) {
      record.video = static_cast<const VideoInfo&>(*video);
      record.data.assign(video->data.View().begin(), video->data.View().end());
    } else if (const auto* audio = std::get_if<AudioTail>(&frame.tail)) {
      record.audio = audio->params;
      record.audioFormat = audio->format;
      record.data.assign(audio->data.View().begin(), audio->data.View().end());
    } else if (const auto* serial = std::get_if<SerialTail>(&frame.tail)) {
      record.rs232 = serial->rs232;
      record.data.assign(serial->bytes.begin(), serial->bytes.begin() + serial->length);
    }
    const std::lock_guard guard(mutex_);
    records_.push_back(std::move(record));
  }

  mutable std::mutex mutex_;
  std::vector<Record> records_;
  std::vector<std::pair<DeviceCommandCode, DeviceResult>> results_;
};

}  // namespace corvana::test
