#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/records/colour_space.h"
#include "foundation/records/frame_record.h"
#include "foundation/records/media_buffer.h"

namespace corvana {

// Bytes of the picture buffer that a frame of this format and size may fill: the largest decoded
// picture that the frame is allowed to give. 0 for a format that is not decoded.
size_t FrameBufferSize(MediaFormatCode format, uint32_t width, uint32_t height);

// What a decoder did with one frame.
enum class DecodeOutcome {
  Failed,
  Accepted,  // taken without a picture yet: the decoder holds it back for reordering or threads
  Picture,
};

// One frame handed to a decoder, and the picture it gives back.
struct DecodeJob {
  ByteView frame;
  bool key = false;
  MediaFormatCode codec = MediaFormatCode::None;
  // The size that the codec is open for.
  uint16_t width = 0;
  uint16_t height = 0;
  // The largest picture that may be written; 0 decodes without keeping the picture.
  size_t capacity = 0;

  // A packed YV12 picture (see yv12_picture.h), its size and how its samples become RGB, when the
  // outcome is Picture and a capacity was given.
  MediaBuffer picture;
  uint16_t pictureWidth = 0;
  uint16_t pictureHeight = 0;
  ColourSpace pictureColour;
};

// The stream-level rules of decoding: which frames may be decoded (a key frame first, no gap in
// the sequence, a sane size), when the codec is opened again (another stream, codec or size), when
// it is given up (four failed key frames in a row), and the picture record made from a frame. The
// codec itself is a subclass's. Not thread-safe: the subclass serialises the calls.
class CBaseVD {
 public:
  enum class OutputMode : uint32_t {
    DecodeOnly = 0,  // frames are decoded and their pictures dropped
    OwnBuffer = 1,   // every picture gets a buffer of its own
  };

  static constexpr uint32_t kMaxSide = 5000;
  // A side up to this is taken as unknown, and the open codec's size stands for it.
  static constexpr uint32_t kUnknownSide = 100;
  static constexpr uint32_t kFailedKeyFramesToClose = 4;

  explicit CBaseVD(OutputMode mode) : mode_(mode) {}
  virtual ~CBaseVD() = default;

  CBaseVD(const CBaseVD&) = delete;
  CBaseVD& operator=(const CBaseVD&) = delete;

  // Records what the codec is now open for; a subclass opens its codec first.
  virtual bool Open(std::string_view source, MediaFormatCode codec, uint16_t width,
                    uint16_t height);
  virtual void Close();
  // Decodes one video frame of the named stream. True when the frame was decoded or accepted; a
  // picture record is stored in picture only when a picture came out and the mode keeps it. The
  // frame's statistics block moves to the picture.
  virtual bool Decode(std::string_view source, FrameRecord& frame, FrameRecordPtr& picture);

  // What the codec is open for; read on the thread that decodes.
  MediaFormatCode Codec() const { return codec_; }
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  const std::string& Source() const { return source_; }
  bool IsOpen() const { return codec_ != MediaFormatCode::None; }

 protected:
  virtual DecodeOutcome DecodeOne(DecodeJob& job) = 0;
  // Forgets what the codec was open for.
  void Reset();

 private:
  bool NeedsReopen(std::string_view source, MediaFormatCode codec, uint16_t width,
                   uint16_t height) const;
  void CountFailure(bool key);
  static FrameRecordPtr MakePicture(FrameRecord& frame, DecodeJob& job);

  const OutputMode mode_;
  MediaFormatCode codec_ = MediaFormatCode::None;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  std::string source_;
  uint8_t lastSequence_ = 0;
  bool keySeen_ = false;
  uint32_t failedKeyFrames_ = 0;
};

}  // namespace corvana
