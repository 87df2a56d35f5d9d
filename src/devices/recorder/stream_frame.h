#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/containers/bytes.h"
#include "foundation/net/socket.h"
#include "foundation/records/frame_record.h"

namespace corvana {

// The recorder's frame stream: each frame of a preview or play reply is a 72-byte little-endian
// header and a payload. Reading, conversion into frame records and the made-up milliseconds of
// video frames; no socket, thread or clock of its own.

enum class StreamFrameType : uint32_t {
  Video = 1,
  Audio = 2,
  Data = 3,
  State = 4,
  Other = 5,
  Mark = 6,  // a recorder event that belongs to every channel
  Metadata = 7,
};

// The date, time and sequence fields, which the timestamp rule rewrites for video.
struct StreamTime {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  uint16_t sequence = 0;

  // Down to the second.
  bool SameSecond(const StreamTime& other) const;
};

struct StreamFrameHeader {
  static constexpr size_t kSize = 72;
  // A length from here on stands for a frame without payload.
  static constexpr uint32_t kLongestPayload = 0x200000;

  StreamFrameType type{};
  uint32_t channel = 0;  // the device channel, 0-based
  uint32_t payloadLength = 0;
  bool last = false;  // the last frame of its reply
  StreamTime time;
  uint32_t codec = 0;
  // The four words from byte 56: for audio its parameters, for video the fields below.
  std::array<uint32_t, 4> params{};

  bool IsKeyFrame() const { return (params[0] & 0xFF) == 1; }
  uint16_t FramesPerSecond() const { return static_cast<uint16_t>(params[1]); }
  uint8_t FrameNumber() const { return static_cast<uint8_t>(params[1] >> 16); }
  uint16_t Width() const { return static_cast<uint16_t>(params[2]); }
  uint16_t Height() const { return static_cast<uint16_t>(params[3]); }
};

// None for a short header or a type outside 1 to 7.
std::optional<StreamFrameHeader> ParseStreamFrameHeader(ByteView bytes);

struct StreamFrame {
  StreamFrameHeader header;
  MediaBuffer payload;
};

// Each wait is a whole budget: the header must come within the first, the payload within the
// second.
struct StreamFrameWaits {
  Milliseconds header = 2000ms;
  Milliseconds payload = 5000ms;
};

// One frame; none when the stream fails or ends, a part is short, or the type is unknown.
std::optional<StreamFrame> ReadStreamFrame(ByteStream& stream, StreamFrameWaits waits = {});

// A mapped recorder channel: where its records go in the host, and its name.
struct RecorderChannel {
  static constexpr int32_t kUnset = -1;

  int32_t route = kUnset;  // the top byte of the host's display channel
  int32_t displayId = kUnset;
  int32_t deviceChannel = kUnset;
  int32_t stream = kUnset;
  std::string name;
};

// The frame as the record of its type, with the channel's ids and name; the payload goes with it
// when the type carries one and is freed otherwise. The device's key is left for the caller.
FrameRecordPtr ConvertStreamHeader(const StreamFrameHeader& header, MediaBuffer payload,
                                   const RecorderChannel& channel);

enum class StreamMode : uint32_t {
  Play = 0,    // after a play request
  Method = 1,  // after a method request
};

// Makes the milliseconds of video frames, which the recorder gives per second only, from each
// channel's frame count and rate. One owner thread, or a lock around it.
class StreamFrameStamper {
 public:
  static constexpr size_t kChannels = 1000;

  // Forgets every count and the last header time.
  void Clear();
  // Rewrites the milliseconds and, past the second's end, the sequence. A channel outside the
  // tables keeps its header.
  void Stamp(StreamFrameHeader& header, StreamMode mode);

 private:
  static constexpr uint16_t kLastMillisecond = 999;

  std::array<uint32_t, kChannels> frames_{};
  std::array<uint32_t, kChannels> overflows_{};
  std::optional<StreamTime> lastTime_;
};

}  // namespace corvana
