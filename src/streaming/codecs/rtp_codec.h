#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"

namespace corvana {

// 00 00 00 01, the start code in front of every NAL unit of an Annex B stream.
inline constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
// 00 00 01, the shorter start code that Annex B allows too, and the prefix of MPEG-4's.
inline constexpr uint8_t kShortStartCode[] = {0, 0, 1};

struct PictureSize {
  uint16_t width = 0;
  uint16_t height = 0;

  bool operator==(const PictureSize&) const = default;
};

// A parameter set's size less its crop; none when nothing is left or it passes 16 bits.
std::optional<PictureSize> CroppedPictureSize(uint64_t width, uint64_t height, uint64_t cropX,
                                              uint64_t cropY);

// The JPEG header's landmarks that the decoder looks up: offsets of the two quantisation
// tables' data, of the first component's sampling byte and of the scan, and the restart interval.
struct JpegHeaderLayout {
  uint16_t luminanceTable = 0;
  uint16_t chrominanceTable = 0;
  uint16_t sampling = 0;
  uint16_t headerLength = 0;
  uint32_t restartInterval = 0;

  // The record's form: the four 16-bit offsets packed low half first, then the interval.
  JpegLayout Pack() const;
};

// The frame being assembled: the bytes so far, its key decision and, for JPEG, the header's
// layout. Its room starts at 1 MB and grows in 1 MB steps up to 2 MB. The receiver's thread.
class FrameBuffer {
 public:
  static constexpr size_t kStartCapacity = 1 << 20;
  static constexpr size_t kGrowthStep = 1 << 20;
  static constexpr size_t kMaxCapacity = 2 << 20;

  FrameBuffer();

  ByteView Data() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }

  // Makes room for need more bytes: false when the frame would pass its limit.
  bool Reserve(size_t need);
  // Each is false, and writes nothing, when the bytes would pass the room.
  bool Append(std::initializer_list<ByteView> parts);
  bool AppendUnit(ByteView unit) { return Append({kStartCode, unit}); }

  bool key = false;
  JpegHeaderLayout jpeg;

  // Empties the frame for the next one; the room stays.
  void Clear();

 private:
  ByteVector bytes_;
  size_t capacity_ = kStartCapacity;
};

// The stream's stored parameter sets, each 00 00 00 01 and the NAL unit, empty when there is none.
struct ParameterSets {
  // A larger set is refused: the record addresses the sets with 16-bit offsets.
  static constexpr size_t kMaxUnitSize = 16 << 10;

  ByteVector vps;  // H.265 only
  ByteVector sps;
  ByteVector pps;
  ByteVector config;  // MPEG-4 only: the headers up to the video object layer, as they came

  // Replaces the set with the unit; an empty or oversized unit is ignored.
  static void Store(ByteVector& set, ByteView unit);
};

// What outlives one frame and that the depacketiser keeps up to date.
struct StreamParameters {
  ParameterSets sets;
  PictureSize size;  // from the last parameter set or payload header read
};

// The parameter sets of the session description, as they were decoded, and sprop-max-don-diff.
struct SessionParameterSets {
  ByteVector vps;
  ByteVector sps;
  ByteVector pps;
  uint32_t maxDonDiff = 0;
  ByteVector config;  // MPEG-4: the headers of "config=", start codes included
};

// What a payload was, or why it cannot be taken; the stream cannot go on after a malformed one.
enum class PayloadResult {
  Media,           // for the frame, even when nothing of it was kept
  ParameterSet,    // only parameter sets, which are not part of the frame
  CutShort,        // malformed: shorter than its own headers
  PastFrameRoom,   // malformed: what it holds would pass the frame's room
  UnusableTables,  // malformed: JPEG quantisation tables cut short, of another size or never sent
};

constexpr bool IsMalformed(PayloadResult result) {
  return result != PayloadResult::Media && result != PayloadResult::ParameterSet;
}

inline bool StartsWith(ByteView bytes, ByteView prefix) {
  return bytes.size() >= prefix.size() && std::ranges::equal(bytes.first(prefix.size()), prefix);
}

// Sums up what the units of one packet were: parameter sets only when those were all it held.
class PayloadTally {
 public:
  // False for a malformed unit, which ends the packet.
  bool Add(PayloadResult result) {
    if (IsMalformed(result)) return false;
    media_ |= result == PayloadResult::Media;
    sets_ |= result == PayloadResult::ParameterSet;
    return true;
  }
  PayloadResult Result() const {
    return sets_ && !media_ ? PayloadResult::ParameterSet : PayloadResult::Media;
  }

 private:
  bool media_ = false;
  bool sets_ = false;
};

// Walks the units of an aggregation packet, each a 16-bit size and the unit, with skipAfter
// bytes after each, and hands every unit to handle. A unit that does not fit ends the packet.
template <typename Handle>
PayloadResult ForEachAggregatedUnit(ByteReader reader, size_t skipAfter, Handle handle) {
  constexpr size_t kSizeField = 2;
  PayloadTally tally;
  while (reader.Remaining() > kSizeField) {
    const uint16_t size = reader.U16BE();
    const ByteView unit = reader.Bytes(size);
    if (!reader.Ok()) break;
    if (const PayloadResult result = handle(unit); !tally.Add(result)) return result;
    reader.Skip(skipAfter);
  }
  return tally.Result();
}

// Whether a payload begins with a start code of three or four bytes. Some cameras send their
// units in Annex B form inside RTP: one behind a start code, or several, each behind its own.
bool StartsWithStartCode(ByteView payload);

// The next unit of an Annex B byte string: what follows its first start code up to the next one,
// without the zero bytes in front of that, and rest moves past it. Without a start code rest
// becomes empty and so does the unit; two start codes with nothing between give an empty unit.
ByteView NextAnnexBUnit(ByteView& rest);

// Hands the payload to handle or, when it begins with a start code, every unit behind its start
// codes, each as a payload of its own.
template <typename Handle>
PayloadResult ForEachPayloadUnit(ByteView payload, Handle handle) {
  if (!StartsWithStartCode(payload)) return handle(payload);
  PayloadTally tally;
  while (!payload.empty()) {
    const ByteView unit = NextAnnexBUnit(payload);
    if (unit.empty()) continue;
    if (const PayloadResult result = handle(unit); !tally.Add(result)) return result;
  }
  return tally.Result();
}

// A depacketiser: turns the payloads of one video stream into the frame being assembled. It keeps
// no frame state of its own; that lives in the buffer and parameters it is handed. The receiver's
// thread.
class CRTPCodec {
 public:
  virtual ~CRTPCodec() = default;

  // Takes the session's parameter sets. Sets that cannot be used are ignored.
  virtual void Init(const SessionParameterSets& session, StreamParameters& stream);
  virtual PayloadResult Depacketize(ByteView payload, FrameBuffer& frame,
                                    StreamParameters& stream) = 0;
  // Called once the frame holds all its payloads, before it is handed on.
  virtual void FinishFrame(FrameBuffer& frame, StreamParameters& stream);
  // Whether the finished frame needs the stored sets in front to decode alone: a key frame.
  virtual bool NeedsStoredSets(const FrameBuffer& frame) const { return frame.key; }
  virtual MediaFormatCode GetCodecId() const = 0;
  virtual std::string_view GetCodecName() const = 0;
};

// The depacketiser for a video format: JPEG, MPEG-4, H.264 or H.265; null for any other.
std::unique_ptr<CRTPCodec> MakeRtpCodec(MediaFormatCode format);

}  // namespace corvana
