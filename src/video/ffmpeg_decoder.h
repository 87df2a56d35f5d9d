#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/lock.h"
#include "video/picture_pool.h"
#include "video/video_decoder.h"
#include "video/yv12_picture.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace corvana {

// Decoding threads for a picture of this size: none asked for (the library's one) up to
// 2,200,000 pixels; above, one per 2,073,600 pixels and one more for a remainder over 518,400.
std::optional<int> DecoderThreadCount(uint32_t width, uint32_t height);

// The video decoder over FFmpeg's libavcodec: frame records of the cameras' codecs in, packed
// YV12 picture records out. Every call takes the decoder's own lock; the frame-queue thread of
// the current stream decodes, the display object opens and closes.
class CFFMpeg final : public CBaseVD {
 public:
  explicit CFFMpeg(OutputMode mode);
  ~CFFMpeg() override;

  bool Open(std::string_view source, MediaFormatCode codec, uint16_t width,
            uint16_t height) override;
  void Close() override;
  bool Decode(std::string_view source, FrameRecord& frame, FrameRecordPtr& picture) override;

 protected:
  DecodeOutcome DecodeOne(DecodeJob& job) override REQUIRES(lock_);

 private:
  struct ContextFree {
    void operator()(AVCodecContext* context) const;
  };
  struct FrameFree {
    void operator()(AVFrame* frame) const;
  };
  struct PacketFree {
    void operator()(AVPacket* packet) const;
  };

  bool Send(const DecodeJob& job) REQUIRES(lock_);
  // Takes every picture that the decoder has ready and keeps the newest in frame_.
  bool ReceiveNewest() REQUIRES(lock_);
  bool WritePicture(DecodeJob& job) REQUIRES(lock_);

  CLock lock_;
  // All null while closed.
  const AVCodec* codec_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<AVCodecContext, ContextFree> context_ GUARDED_BY(lock_);
  std::unique_ptr<AVFrame, FrameFree> frame_ GUARDED_BY(lock_);
  std::unique_ptr<AVFrame, FrameFree> received_ GUARDED_BY(lock_);
  std::unique_ptr<AVPacket, PacketFree> packet_ GUARDED_BY(lock_);
  CYv12Writer writer_ GUARDED_BY(lock_);
  // Freed on close; the pictures still held elsewhere free their own blocks.
  CPicturePool pictures_;
};

}  // namespace corvana
