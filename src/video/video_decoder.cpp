#include "video/video_decoder.h"

#include <utility>

namespace corvana {
namespace {

struct BufferFactor {
  MediaFormatCode format;
  // Bytes per pixel, in halves.
  uint32_t halves;
};

// A native picture format of four bytes per pixel.
constexpr auto kNativeFourBytes = static_cast<MediaFormatCode>(19);

// How much room a frame of each format may fill: pictures of the compressed codecs come out at up
// to two bytes per pixel, a packed YV12 picture at one and a half, and JPEG at up to four.
constexpr BufferFactor kBufferFactors[] = {
    {MediaFormatCode::NativeMpeg1, 4}, {MediaFormatCode::NativeMpeg2, 4},
    {MediaFormatCode::NativeMpeg4, 4}, {MediaFormatCode::NativeH264, 4},
    {MediaFormatCode::H264Variant, 4}, {MediaFormatCode::Mpeg4, 4},
    {MediaFormatCode::H264, 4},        {MediaFormatCode::H265, 4},
    {MediaFormatCode::Yv12, 3},        {kNativeFourBytes, 8},
    {MediaFormatCode::NativeJpeg, 8},  {MediaFormatCode::Jpeg, 8},
};

bool IsKnownSide(uint32_t side) { return side > CBaseVD::kUnknownSide; }

}  // namespace

size_t FrameBufferSize(MediaFormatCode format, uint32_t width, uint32_t height) {
  for (const BufferFactor& factor : kBufferFactors) {
    if (factor.format == format) return size_t{width} * height * factor.halves / 2;
  }
  return 0;
}

bool CBaseVD::Open(std::string_view source, MediaFormatCode codec, uint16_t width,
                   uint16_t height) {
  source_ = source;
  codec_ = codec;
  width_ = width;
  height_ = height;
  lastSequence_ = 0;
  keySeen_ = false;
  failedKeyFrames_ = 0;
  return true;
}

void CBaseVD::Close() {
  Reset();
  lastSequence_ = 0;
  keySeen_ = false;
  failedKeyFrames_ = 0;
}

void CBaseVD::Reset() {
  source_.clear();
  codec_ = MediaFormatCode::None;
  width_ = 0;
  height_ = 0;
}

bool CBaseVD::Decode(std::string_view source, FrameRecord& frame, FrameRecordPtr& picture) {
  auto* video = std::get_if<VideoTail>(&frame.tail);
  if (frame.type != FrameRecordType::Video || !video) return false;
  const bool key = video->keyKind == KeyKind::Key;
  if (!keySeen_ && !key) return false;
  // After a gap every frame but a key frame would decode against a picture that never came.
  if (!key && video->sequence != static_cast<uint8_t>(lastSequence_ + 1)) return false;

  uint16_t width = video->width;
  uint16_t height = video->height;
  if (IsKnownSide(width) && IsKnownSide(height)) {
    if (width > kMaxSide || height > kMaxSide) return false;
  } else {
    // Some sources give no size with their frames: the stream's size is the open codec's.
    if (!IsOpen() || width_ == 0 || height_ == 0) return false;
    width = width_;
    height = height_;
  }

  if (NeedsReopen(source, video->format, width, height)) {
    Close();
    if (!Open(source, video->format, width, height)) {
      Close();
      return false;
    }
  }

  DecodeJob job{.frame = video->data.View(),
                .key = key,
                .codec = video->format,
                .width = width,
                .height = height,
                .capacity = mode_ == OutputMode::OwnBuffer
                                ? FrameBufferSize(video->format, width, height)
                                : 0};
  const DecodeOutcome outcome = DecodeOne(job);
  if (outcome == DecodeOutcome::Failed) {
    CountFailure(key);
    return false;
  }
  failedKeyFrames_ = 0;
  if (key) keySeen_ = true;
  lastSequence_ = video->sequence;
  if (outcome == DecodeOutcome::Picture && job.picture.Size() > 0) {
    picture = MakePicture(frame, job);
  }
  return true;
}

bool CBaseVD::NeedsReopen(std::string_view source, MediaFormatCode codec, uint16_t width,
                          uint16_t height) const {
  return !IsOpen() || source != source_ || codec != codec_ || width != width_ || height != height_;
}

void CBaseVD::CountFailure(bool key) {
  // A codec that fails on key frames in a row is made anew by the next key frame.
  if (key && ++failedKeyFrames_ >= kFailedKeyFramesToClose) Close();
}

FrameRecordPtr CBaseVD::MakePicture(FrameRecord& frame, DecodeJob& job) {
  FrameRecordPtr picture = MakeFrameRecord(FrameRecordType::Video);
  // The head and the frame's description are copied; the buffers are the picture's own.
  static_cast<FrameHead&>(*picture) = static_cast<const FrameHead&>(frame);
  VideoTail& source = frame.Video();
  VideoTail& target = picture->Video();
  static_cast<VideoInfo&>(target) = static_cast<const VideoInfo&>(source);
  target.format = MediaFormatCode::Yv12;
  target.width = job.pictureWidth;
  target.height = job.pictureHeight;
  target.data = std::move(job.picture);
  target.colour = job.pictureColour;
  target.statistics = std::exchange(source.statistics, std::nullopt);
  return picture;
}

}  // namespace corvana
