#include "codec.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace sonvelt {
namespace {

constexpr CodecRow kCodecs[] = {
    {SNV_CODEC_PCM, AV_CODEC_ID_PCM_S16BE, Framing::Bare, 0},
    {SNV_CODEC_ALAW, AV_CODEC_ID_PCM_ALAW, Framing::Bare, 0},
    {SNV_CODEC_ULAW, AV_CODEC_ID_PCM_MULAW, Framing::Bare, 0},
    {SNV_CODEC_G726, AV_CODEC_ID_ADPCM_G726LE, Framing::Bare, 32000},
    {SNV_CODEC_AAC, AV_CODEC_ID_AAC, Framing::AacHbr, 32000},
    {SNV_CODEC_NATIVE_ALAW, AV_CODEC_ID_PCM_ALAW, Framing::PieceHeader, 0},
    {SNV_CODEC_NATIVE_ULAW, AV_CODEC_ID_PCM_MULAW, Framing::PieceHeader, 0},
    {SNV_CODEC_NATIVE_G726, AV_CODEC_ID_ADPCM_G726LE, Framing::PieceHeader, 16000},
};

constexpr uint32_t kG726Rates[] = {16000, 24000, 32000, 40000};
constexpr uint32_t kG726SampleRate = 8000;
// G.726 code words of 2 to 5 bits fill whole bytes every 8 samples.
constexpr int kG726SampleGroup = 8;
// AAC's limit per channel and frame of 1,024 samples.
constexpr int64_t kAacMaxFrameBits = 6144;
constexpr int kAacFrameSamples = 1024;
constexpr uint32_t kLowestBitRate = 8000;
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kKilohertzBelow = 1000;
constexpr size_t kPieceHeaderSize = 4;
constexpr int kAacUnitSizeLimit = 1 << 13;
// Pushes FFmpeg's messages about these contexts below any level that it prints; a level above 255
// would be taken for a colour.
constexpr int kQuietLogOffset = 128;

void AppendSamples(std::span<const uint8_t> pcm, uint32_t bits, std::vector<int16_t>& samples) {
  if (bits == 8) {
    for (const uint8_t value : pcm) samples.push_back(static_cast<int16_t>((value - 128) << 8));
    return;
  }
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
  }
}

void AppendPcm(std::span<const int16_t> samples, uint32_t bits, std::vector<uint8_t>& pcm) {
  for (const int16_t sample : samples) {
    if (bits == 8) {
      pcm.push_back(static_cast<uint8_t>((sample >> 8) + 128));
    } else {
      pcm.push_back(static_cast<uint8_t>(sample & 0xff));
      pcm.push_back(static_cast<uint8_t>((sample >> 8) & 0xff));
    }
  }
}

void PutU16BE(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

int16_t FromFloat(float value) {
  return static_cast<int16_t>(std::clamp(value * 32768.0F, -32768.0F, 32767.0F));
}

// Writes interleaved samples into the frame in the encoder's sample format.
void FillFrame(AVFrame& frame, std::span<const int16_t> samples, int channels) {
  const int count = frame.nb_samples;
  switch (frame.format) {
    case AV_SAMPLE_FMT_S16:
      std::copy(samples.begin(), samples.end(), reinterpret_cast<int16_t*>(frame.data[0]));
      break;
    case AV_SAMPLE_FMT_U8:
      for (size_t i = 0; i < samples.size(); ++i) {
        frame.data[0][i] = static_cast<uint8_t>((samples[i] >> 8) + 128);
      }
      break;
    case AV_SAMPLE_FMT_FLTP:
      for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<float*>(frame.extended_data[c]);
        for (int i = 0; i < count; ++i) {
          plane[i] =
              static_cast<float>(samples[(static_cast<size_t>(i) * channels) + c]) / 32768.0F;
        }
      }
      break;
    default: break;
  }
}

// Appends a decoded frame as interleaved samples; false for a sample format that no codec here
// gives.
bool ReadFrame(const AVFrame& frame, int channels, std::vector<int16_t>& samples) {
  const int count = frame.nb_samples;
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c) {
      const size_t interleaved = (static_cast<size_t>(i) * channels) + c;
      switch (frame.format) {
        case AV_SAMPLE_FMT_S16:
          samples.push_back(reinterpret_cast<const int16_t*>(frame.data[0])[interleaved]);
          break;
        case AV_SAMPLE_FMT_S16P:
          samples.push_back(reinterpret_cast<const int16_t*>(frame.extended_data[c])[i]);
          break;
        case AV_SAMPLE_FMT_U8:
          samples.push_back(static_cast<int16_t>((frame.data[0][interleaved] - 128) << 8));
          break;
        case AV_SAMPLE_FMT_FLT:
          samples.push_back(FromFloat(reinterpret_cast<const float*>(frame.data[0])[interleaved]));
          break;
        case AV_SAMPLE_FMT_FLTP:
          samples.push_back(FromFloat(reinterpret_cast<const float*>(frame.extended_data[c])[i]));
          break;
        default: return false;
      }
    }
  }
  return true;
}

}  // namespace

const CodecRow* FindCodec(uint32_t id) {
  const auto* row = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                                 [id](const CodecRow& candidate) { return candidate.id == id; });
  return row == std::end(kCodecs) ? nullptr : row;
}

AVCodecID Codec::CodecId(const PcmFormat& format) const {
  // Linear PCM goes out as L8 when the PCM itself has 8 bits.
  if (row_.codec == AV_CODEC_ID_PCM_S16BE && format.bitsPerSample == 8) return AV_CODEC_ID_PCM_U8;
  return row_.codec;
}

std::optional<int64_t> Codec::BitRate(uint32_t asked, const PcmFormat& format) const {
  switch (row_.codec) {
    case AV_CODEC_ID_ADPCM_G726LE:
      if (format.sampleRate != kG726SampleRate || format.channels != 1) return std::nullopt;
      return std::find(std::begin(kG726Rates), std::end(kG726Rates), asked) != std::end(kG726Rates)
                 ? asked
                 : row_.defaultBitRate;
    case AV_CODEC_ID_AAC: {
      const int64_t highest =
          kAacMaxFrameBits * format.channels * format.sampleRate / kAacFrameSamples;
      return std::min<int64_t>(asked >= kLowestBitRate ? asked : row_.defaultBitRate, highest);
    }
    default: return int64_t{format.sampleRate} * format.channels * 8;
  }
}

Codec::ContextPtr Codec::OpenContext(const AVCodec* codec, int64_t bitRate,
                                     const AVCodecContext* encoder) {
  ContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  context->log_level_offset = kQuietLogOffset;
  context->sample_rate = static_cast<int>(format_.sampleRate);
  av_channel_layout_default(&context->ch_layout, static_cast<int>(format_.channels));
  context->bit_rate = bitRate;
  if (!encoder) {
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // The access units go out raw; their configuration stays in the extradata.
    if (row_.codec == AV_CODEC_ID_AAC) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  } else {
    context->bits_per_coded_sample = encoder->bits_per_coded_sample;
    if (encoder->extradata_size > 0) {
      const auto size = static_cast<size_t>(encoder->extradata_size);
      context->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!context->extradata) return nullptr;
      std::copy_n(encoder->extradata, size, context->extradata);
      context->extradata_size = encoder->extradata_size;
    }
  }
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

bool Codec::Open(uint32_t bitRate, PcmFormat format) {
  Close();
  if (format.sampleRate > 0 && format.sampleRate < kKilohertzBelow) format.sampleRate *= 1000;
  if (format.sampleRate == 0 || format.channels == 0 || format.channels > kMaxChannels ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
    return false;
  }
  const AVCodecID id = CodecId(format);
  const AVCodec* encoderCodec = avcodec_find_encoder(id);
  const AVCodec* decoderCodec = avcodec_find_decoder(id);
  const auto rate = BitRate(bitRate, format);
  if (!encoderCodec || !decoderCodec || !rate) return false;
  if (const int* rates = encoderCodec->supported_samplerates) {
    while (*rates != 0 && *rates != static_cast<int>(format.sampleRate)) ++rates;
    if (*rates == 0) return false;
  }
  format_ = format;
  encoder_ = OpenContext(encoderCodec, *rate, nullptr);
  if (encoder_) decoder_ = OpenContext(decoderCodec, *rate, encoder_.get());
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!encoder_ || !decoder_ || !frame_ || !packet_) {
    Close();
    return false;
  }
  return true;
}

void Codec::Close() {
  encoder_.reset();
  decoder_.reset();
  frame_.reset();
  packet_.reset();
  nextPts_ = 0;
  waiting_.clear();
  format_ = {};
}

int Codec::SamplesPerFrame(size_t waiting) const {
  if (row_.codec == AV_CODEC_ID_AAC) {
    return waiting >= static_cast<size_t>(encoder_->frame_size) ? encoder_->frame_size : 0;
  }
  const size_t whole = row_.codec == AV_CODEC_ID_ADPCM_G726LE
                           ? waiting / kG726SampleGroup * kG726SampleGroup
                           : waiting;
  return static_cast<int>(std::min<size_t>(whole, kAacUnitSizeLimit));
}

bool Codec::EncodeFrame(std::span<const int16_t> samples) {
  AVFrame& frame = *frame_;
  av_frame_unref(&frame);
  frame.nb_samples = static_cast<int>(samples.size() / format_.channels);
  frame.format = encoder_->sample_fmt;
  frame.sample_rate = encoder_->sample_rate;
  frame.pts = nextPts_;
  if (av_channel_layout_copy(&frame.ch_layout, &encoder_->ch_layout) < 0 ||
      av_frame_get_buffer(&frame, 0) < 0) {
    return false;
  }
  FillFrame(frame, samples, static_cast<int>(format_.channels));
  nextPts_ += frame.nb_samples;
  // G.726 codes sample by sample and only proposes a frame length; any multiple of 8 samples
  // makes whole bytes, so each frame says its own.
  if (row_.codec == AV_CODEC_ID_ADPCM_G726LE) encoder_->frame_size = frame.nb_samples;
  if (avcodec_send_frame(encoder_.get(), &frame) < 0) return false;
  for (;;) {
    const int result = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (result == AVERROR(EAGAIN)) return true;
    if (result < 0) return false;
    const std::span<const uint8_t> data(packet_->data, static_cast<size_t>(packet_->size));
    if (row_.framing == Framing::AacHbr) {
      if (data.size() >= kAacUnitSizeLimit) {
        av_packet_unref(packet_.get());
        return false;
      }
      unitSizes_.push_back(static_cast<uint16_t>(data.size()));
    }
    payload_.insert(payload_.end(), data.begin(), data.end());
    av_packet_unref(packet_.get());
  }
}

bool Codec::Publish(SNV_Block& block) {
  if (payload_.empty()) return false;
  output_.clear();
  switch (row_.framing) {
    case Framing::Bare: break;
    case Framing::PieceHeader:
      output_ = {0x00, 0x01, static_cast<uint8_t>((payload_.size() / 2) & 0xff), 0x00};
      break;
    case Framing::AacHbr:
      PutU16BE(output_, static_cast<uint32_t>(unitSizes_.size() * 16));
      for (const uint16_t size : unitSizes_) PutU16BE(output_, uint32_t{size} << 3);
      break;
  }
  const size_t header = row_.framing == Framing::PieceHeader ? kPieceHeaderSize : 0;
  output_.insert(output_.end(), payload_.begin(), payload_.end());
  block.output = output_.data();
  block.outputLength = static_cast<uint32_t>(output_.size() - header);
  return true;
}

bool Codec::Encode(SNV_Block& block) {
  if (!IsOpen() || (!block.input && block.inputLength > 0)) return false;
  const std::span<const uint8_t> pcm(block.input, block.inputLength);
  payload_.clear();
  unitSizes_.clear();
  AppendSamples(pcm, format_.bitsPerSample, waiting_);
  const size_t channels = format_.channels;
  size_t used = 0;
  bool ok = true;
  while (ok) {
    const int count = SamplesPerFrame((waiting_.size() - used) / channels);
    if (count == 0) break;
    const size_t length = static_cast<size_t>(count) * channels;
    ok = EncodeFrame({waiting_.data() + used, length});
    used += length;
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(used));
  return ok && Publish(block);
}

bool Codec::Drain(AVCodecContext& context, std::vector<int16_t>& decoded) {
  for (;;) {
    const int result = avcodec_receive_frame(&context, frame_.get());
    if (result == AVERROR(EAGAIN)) return true;
    if (result < 0) return false;
    const bool read = ReadFrame(*frame_, static_cast<int>(format_.channels), decoded);
    av_frame_unref(frame_.get());
    if (!read) return false;
  }
}

bool Codec::DecodePacket(std::span<const uint8_t> data, std::vector<int16_t>& decoded) {
  // The decoder may read a little past the end, so the bytes go into a padded packet of its own.
  if (av_new_packet(packet_.get(), static_cast<int>(data.size())) < 0) return false;
  std::copy(data.begin(), data.end(), packet_->data);
  const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
  av_packet_unref(packet_.get());
  return sent >= 0 && Drain(*decoder_, decoded);
}

bool Codec::Decode(SNV_Block& block) {
  if (!IsOpen() || !block.input || block.inputLength == 0) return false;
  // A native piece comes with its header, which the length leaves out.
  const size_t header = row_.framing == Framing::PieceHeader ? kPieceHeaderSize : 0;
  const std::span<const uint8_t> coded(block.input + header, block.inputLength);
  std::vector<int16_t> decoded;
  if (row_.framing == Framing::AacHbr) {
    // The AU-headers length in bits, then one 16-bit header for each access unit.
    if (coded.size() < 2) return false;
    const size_t headerBits = (size_t{coded[0]} << 8) | coded[1];
    const size_t units = headerBits / 16;
    if (headerBits % 16 != 0 || units == 0 || coded.size() < 2 + units * 2) return false;
    size_t offset = 2 + units * 2;
    for (size_t unit = 0; unit < units; ++unit) {
      const size_t size = ((size_t{coded[2 + unit * 2]} << 8) | coded[3 + unit * 2]) >> 3;
      if (size == 0 || offset + size > coded.size()) return false;
      if (!DecodePacket(coded.subspan(offset, size), decoded)) return false;
      offset += size;
    }
  } else if (!DecodePacket(coded, decoded)) {
    return false;
  }
  if (decoded.empty()) return false;
  output_.clear();
  AppendPcm(decoded, format_.bitsPerSample, output_);
  block.output = output_.data();
  block.outputLength = static_cast<uint32_t>(output_.size());
  return true;
}

}  // namespace sonvelt
