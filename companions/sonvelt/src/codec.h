#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sonvelt.h"

namespace sonvelt {

// How a codec's output is framed for its carrier.
enum class Framing { Bare, PieceHeader, AacHbr };

struct CodecRow {
  uint32_t id;
  AVCodecID codec;
  Framing framing;
  uint32_t defaultBitRate;  // where the codec has a choice of rates
};

const CodecRow* FindCodec(uint32_t id);

// The PCM on the caller's side of a codec.
struct PcmFormat {
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t bitsPerSample;  // 8 unsigned or 16 signed little-endian
};

// One handle: an encoder and a decoder of one codec in one format. One thread at a time.
class Codec {
 public:
  explicit Codec(const CodecRow& row) : row_(row) {}

  bool Open(uint32_t bitRate, PcmFormat format);
  void Close();
  bool IsOpen() const { return encoder_ != nullptr; }

  // Read the block's input and fill its output, which is the codec's until the next call.
  bool Encode(SNV_Block& block);
  bool Decode(SNV_Block& block);

 private:
  struct ContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  };
  struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  };
  struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  };
  using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

  AVCodecID CodecId(const PcmFormat& format) const;
  std::optional<int64_t> BitRate(uint32_t asked, const PcmFormat& format) const;
  ContextPtr OpenContext(const AVCodec* codec, int64_t bitRate, const AVCodecContext* encoder);
  int SamplesPerFrame(size_t waiting) const;
  bool EncodeFrame(std::span<const int16_t> samples);
  bool Drain(AVCodecContext& context, std::vector<int16_t>& decoded);
  bool DecodePacket(std::span<const uint8_t> data, std::vector<int16_t>& decoded);
  bool Publish(SNV_Block& block);

  const CodecRow& row_;
  PcmFormat format_{};
  ContextPtr encoder_;
  ContextPtr decoder_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  int64_t nextPts_ = 0;
  std::vector<int16_t> waiting_;     // interleaved samples short of a whole frame
  std::vector<uint8_t> payload_;     // this call's coded bytes
  std::vector<uint16_t> unitSizes_;  // this call's AAC access units
  std::vector<uint8_t> output_;      // what the caller is given
};

}  // namespace sonvelt
