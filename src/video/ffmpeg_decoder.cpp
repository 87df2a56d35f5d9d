#include "video/ffmpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "video/codec_id.h"

namespace corvana {
namespace {

constexpr uint64_t kThreadsFrom = 2'200'000;       // pixels above which threads are asked for
constexpr uint64_t kPixelsPerThread = 2'073'600;   // 1920 x 1080
constexpr uint64_t kRemainderForThread = 518'400;  // a quarter of that

// A damaged camera stream makes the decoder complain on every frame, and FFmpeg's log goes to the
// host's standard error. The messages of this decoder's context are moved below the level that
// FFmpeg prints by default; the log's own settings belong to the process and are left alone.
constexpr int kLogLevelOffset = AV_LOG_DEBUG;

}  // namespace

std::optional<int> DecoderThreadCount(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  if (pixels <= kThreadsFrom) return std::nullopt;
  const uint64_t threads =
      pixels / kPixelsPerThread + (pixels % kPixelsPerThread > kRemainderForThread);
  return static_cast<int>(threads);
}

void CFFMpeg::ContextFree::operator()(AVCodecContext* context) const {
  avcodec_free_context(&context);
}
void CFFMpeg::FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void CFFMpeg::PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }

CFFMpeg::CFFMpeg(OutputMode mode) : CBaseVD(mode) {}

CFFMpeg::~CFFMpeg() { Close(); }

bool CFFMpeg::Open(std::string_view source, MediaFormatCode codec, uint16_t width,
                   uint16_t height) {
  const std::optional<AVCodecID> id = CodecIdFromType(codec);
  if (!id) return false;
  const Guard guard(lock_);
  // The FFmpeg we build on finds every decoder it was built with by id: nothing is registered.
  codec_ = avcodec_find_decoder(*id);
  context_.reset(codec_ ? avcodec_alloc_context3(codec_) : nullptr);
  frame_.reset(av_frame_alloc());
  received_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!codec_ || !context_ || !frame_ || !received_ || !packet_) {
    Close();
    return false;
  }
  context_->width = width;
  context_->height = height;
  if (const std::optional<int> threads = DecoderThreadCount(width, height)) {
    context_->thread_count = *threads;
  }
  context_->log_level_offset = kLogLevelOffset;
  if (avcodec_open2(context_.get(), codec_, nullptr) < 0) {
    Close();
    return false;
  }
  return CBaseVD::Open(source, codec, width, height);
}

void CFFMpeg::Close() {
  const Guard guard(lock_);
  writer_.Reset();
  pictures_.Clear();
  packet_.reset();
  received_.reset();
  frame_.reset();
  context_.reset();
  codec_ = nullptr;
  CBaseVD::Close();
}

bool CFFMpeg::Decode(std::string_view source, FrameRecord& frame, FrameRecordPtr& picture) {
  const Guard guard(lock_);
  try {
    return CBaseVD::Decode(source, frame, picture);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

DecodeOutcome CFFMpeg::DecodeOne(DecodeJob& job) {
  if (!codec_ || !context_ || !frame_) return DecodeOutcome::Failed;
  const bool sent = Send(job);
  const bool received = ReceiveNewest();
  const bool hasPicture = frame_->buf[0] != nullptr;
  DecodeOutcome outcome = DecodeOutcome::Failed;
  if (sent && received) {
    if (!hasPicture) {
      outcome = DecodeOutcome::Accepted;
    } else if (job.capacity == 0 || WritePicture(job)) {
      outcome = DecodeOutcome::Picture;
    }
  }
  av_frame_unref(frame_.get());
  return outcome;
}

bool CFFMpeg::Send(const DecodeJob& job) {
  if (job.frame.empty() || job.frame.size() > INT_MAX) return false;
  // A packet of its own carries the zeroed padding that the bitstream readers run into.
  if (av_new_packet(packet_.get(), static_cast<int>(job.frame.size())) < 0) return false;
  std::ranges::copy(job.frame, packet_->data);
  if (job.key) packet_->flags |= AV_PKT_FLAG_KEY;
  int result = avcodec_send_packet(context_.get(), packet_.get());
  if (result == AVERROR(EAGAIN)) {
    // Pictures not yet taken hold new input back: take them, then hand the frame over.
    ReceiveNewest();
    result = avcodec_send_packet(context_.get(), packet_.get());
  }
  av_packet_unref(packet_.get());
  return result >= 0;
}

bool CFFMpeg::ReceiveNewest() {
  for (;;) {
    const int result = avcodec_receive_frame(context_.get(), received_.get());
    if (result == AVERROR(EAGAIN)) return true;
    if (result < 0) return false;
    // A live picture is shown as soon as it can be: an older one still waiting is dropped.
    av_frame_unref(frame_.get());
    av_frame_move_ref(frame_.get(), received_.get());
  }
}

bool CFFMpeg::WritePicture(DecodeJob& job) {
  const AVFrame& frame = *frame_;
  if (frame.width <= 0 || frame.height <= 0 || frame.width > UINT16_MAX ||
      frame.height > UINT16_MAX) {
    return false;
  }
  const size_t size = Yv12Layout::Of(frame.width, frame.height).Size();
  // A picture larger than its frame announced is not written.
  if (size > job.capacity) return false;
  MediaBuffer picture = pictures_.Take(size);
  if (!writer_.Write(frame, picture.Bytes())) return false;
  job.picture = std::move(picture);
  job.pictureWidth = static_cast<uint16_t>(frame.width);
  job.pictureHeight = static_cast<uint16_t>(frame.height);
  job.pictureColour = ColourSpaceOf(frame, codec_->id == AV_CODEC_ID_MJPEG);
  return true;
}

}  // namespace corvana
