#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "foundation/containers/queue.h"
#include "foundation/records/colour_space.h"
#include "foundation/records/fixed_text.h"
#include "foundation/records/media_buffer.h"
#include "foundation/threads/clock.h"
#include "platform/types.h"

namespace corvana {

enum class FrameRecordType : uint32_t {
  None = 0,
  Video = 1,  // a compressed frame or a decoded picture
  Audio = 2,
  CameraStatus = 3,
  AlarmInput = 4,
  NativeStatus = 5,
  Motion = 6,
  VideoLoss = 7,
  RecorderMark = 8,
  SerialData = 9,
  RecorderData = 10,
  Metadata = 11,
  Custom = 12,
};

// Video and audio use some of the same numbers; the record's type says which is meant.
enum class MediaFormatCode : uint32_t {
  None = 0,

  Yv12 = 6,  // packed: the Y plane, then V, then U
  NativeJpeg = 33,
  NativeMpeg1 = 34,
  NativeMpeg2 = 35,
  NativeMpeg4 = 36,
  NativeH264 = 37,
  H264Variant = 48,
  JpegVariant = 50,
  Jpeg = 65,
  Mpeg4 = 66,
  H264 = 67,
  H265 = 68,
  PictureObject = 128,

  Pcm = 1,
  NativeALaw = 17,
  NativeMuLaw = 18,
  NativeOtherAudio = 19,
  ALaw = 33,
  MuLaw = 34,
  G726 = 35,
  Mpeg4Audio = 36,
};

enum class KeyKind : uint8_t { None = 0, Key = 1, Other = 2, Bidirectional = 3 };

// Where the pieces of an H.264 or H.265 frame lie in its data, start codes left out.
struct NalLayout {
  struct ParameterSet {
    uint16_t offset = 0;
    uint16_t length = 0;
  };
  ParameterSet vps, sps, pps;  // a VPS only in H.265
  uint16_t pictureOffset = 0;
  uint32_t pictureLength = 0;
};

struct JpegLayout {
  std::array<uint32_t, 3> values{};
};

struct FrameStatistics {
  uint32_t largestIntervalMs = 0;
  uint32_t largestFps = 0;
  uint32_t averageFps = 0;
};

// A picture that lives in its decoder's memory, such as a texture.
class PictureObject {
 public:
  virtual void Release() = 0;
  // What the renderer takes as a hardware picture.
  virtual void* Picture() = 0;

 protected:
  ~PictureObject() = default;
};

// What a video frame and the picture decoded from it have in common.
struct VideoInfo {
  MediaFormatCode format = MediaFormatCode::None;
  KeyKind keyKind = KeyKind::None;
  uint8_t fps = 0;       // 0 when unknown
  uint8_t sequence = 0;  // counts frames and wraps
  uint16_t width = 0;
  uint16_t height = 0;
  std::variant<std::monostate, NalLayout, JpegLayout> layout;
};

struct VideoTail : VideoInfo {
  MediaBuffer data;
  // Of a decoded picture: how its samples become RGB, as the stream gave it.
  ColourSpace colour;
  std::optional<FrameStatistics> statistics;
  MediaBuffer extra;
  // For MediaFormatCode::PictureObject, in place of the data. Freeing the record releases the
  // object and clears its decoder's flag.
  PictureObject* object = nullptr;
  uint32_t* inUse = nullptr;
};

struct AudioParams {
  uint32_t bitRate = 0;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;

  bool operator==(const AudioParams&) const = default;
};

struct AudioTail {
  MediaFormatCode format = MediaFormatCode::None;
  MediaBuffer data;
  AudioParams params;
};

struct EventTail {
  uint32_t state = 0;  // 1 on or lost, 0 off or restored
  uint32_t index = 0;  // the stream's video id in a video-loss record
};

struct SerialTail {
  static constexpr size_t kCapacity = 64;
  bool rs232 = false;
  uint32_t length = 0;
  std::array<uint8_t, kCapacity> bytes{};
};

struct RecorderTail {
  uint32_t code = 0;
  MediaBuffer data;
  uint32_t state = 0;  // a recorder state value that comes without data
};

struct MetadataTail {
  MediaBuffer text;
};

struct FrameRecord;

struct CustomTail {
  MediaBuffer data;
  // When set, it frees the whole record in FreeFrameRecord's place.
  void (*release)(FrameRecord* record) = nullptr;
};

struct FrameHead {
  FrameRecordType type = FrameRecordType::None;
  uint32_t route = 0;
  uint32_t id = 0;
  uint32_t stream = 0;
  SYSTEMTIME localTime{};
  uint16_t recorderValue = 0;
  bool endOfReply = false;
  uint32_t time = 0;  // seconds since 1970
  uint16_t milliseconds = 0;
  DeviceKey name;
  DeviceKey secondName;

  // Sets the local time, the time and the milliseconds.
  void SetTime(Clock::WallTime moment);
};

// Carries media and events from their makers to the host, and pictures to the display thread. It
// has one owner at a time, and its type decides which tail it has.
struct FrameRecord : FrameHead {
  std::variant<std::monostate, VideoTail, AudioTail, EventTail, SerialTail, RecorderTail,
               MetadataTail, CustomTail>
      tail;

  VideoTail& Video() { return std::get<VideoTail>(tail); }
  const VideoTail& Video() const { return std::get<VideoTail>(tail); }
  AudioTail& Audio() { return std::get<AudioTail>(tail); }
  const AudioTail& Audio() const { return std::get<AudioTail>(tail); }
  EventTail& Event() { return std::get<EventTail>(tail); }
  const EventTail& Event() const { return std::get<EventTail>(tail); }
  SerialTail& Serial() { return std::get<SerialTail>(tail); }
  const SerialTail& Serial() const { return std::get<SerialTail>(tail); }
  RecorderTail& Recorder() { return std::get<RecorderTail>(tail); }
  const RecorderTail& Recorder() const { return std::get<RecorderTail>(tail); }
  MetadataTail& Metadata() { return std::get<MetadataTail>(tail); }
  const MetadataTail& Metadata() const { return std::get<MetadataTail>(tail); }
};

// Frees the record and all that it owns. Null is ignored.
void FreeFrameRecord(FrameRecord* record);

struct FrameRecordDeleter {
  void operator()(FrameRecord* record) const { FreeFrameRecord(record); }
};
using FrameRecordPtr = std::unique_ptr<FrameRecord, FrameRecordDeleter>;
using FrameQueue = CQueue<FrameRecord, FrameRecordDeleter>;

// A zeroed record with the tail of its type.
FrameRecordPtr MakeFrameRecord(FrameRecordType type);

}  // namespace corvana
