#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <memory>
#include <string>
#include <vector>

#include "devices/audio/sonvelt_codec.h"
#include "foundation/text/paths.h"
#include "sonvelt.h"
#include "support/tone.h"

namespace corvana {
namespace {

using test::MakeTone;
using test::Rms;
using test::SamplesOf;
using test::ToneShare;

constexpr double kFrequency = 500;  // ten periods in each piece of 160 samples at 8 kHz
constexpr double kAmplitude = 8000;
constexpr size_t kPieceBytes = 320;
constexpr size_t kPieces = 100;  // two seconds

struct CodecCase {
  const char* name;
  uint32_t id;
  uint32_t bitRate;
  AVCodecID decoder;
  int codedBits;  // G.726's code word size
  bool pieceHeader;
  bool aac;
  double minShare;  // what the codec's noise leaves of the tone
};

const CodecCase kCodecs[] = {
    {"L16", 1, 128000, AV_CODEC_ID_PCM_S16BE, 0, false, false, 0.99},
    {"PCMA", 33, 64000, AV_CODEC_ID_PCM_ALAW, 0, false, false, 0.99},
    {"PCMU", 34, 64000, AV_CODEC_ID_PCM_MULAW, 0, false, false, 0.99},
    {"G726_32", 35, 32000, AV_CODEC_ID_ADPCM_G726LE, 4, false, false, 0.95},
    {"G726_24", 35, 24000, AV_CODEC_ID_ADPCM_G726LE, 3, false, false, 0.9},
    {"AAC", 36, 32000, AV_CODEC_ID_AAC, 0, false, true, 0.9},
    {"NativeA711", 17, 64000, AV_CODEC_ID_PCM_ALAW, 0, true, false, 0.99},
    {"NativeU711", 18, 64000, AV_CODEC_ID_PCM_MULAW, 0, true, false, 0.99},
    {"NativeG726", 19, 64000, AV_CODEC_ID_ADPCM_G726LE, 2, true, false, 0.8},
};

struct ContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

// FFmpeg's own decoder for what the camera would receive, independent of the library.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(const CodecCase& codec)
      : context_(avcodec_alloc_context3(avcodec_find_decoder(codec.decoder))) {
    context_->sample_rate = 8000;
    av_channel_layout_default(&context_->ch_layout, 1);
    context_->bits_per_coded_sample = codec.codedBits;
    if (codec.aac) {
      // AAC-LC, 8 kHz (sampling index 11), one channel.
      static constexpr uint8_t kConfig[] = {0x15, 0x88};
      context_->extradata =
          static_cast<uint8_t*>(av_mallocz(sizeof kConfig + AV_INPUT_BUFFER_PADDING_SIZE));
      std::copy(std::begin(kConfig), std::end(kConfig), context_->extradata);
      context_->extradata_size = sizeof kConfig;
    }
    opened_ = avcodec_open2(context_.get(), nullptr, nullptr) == 0;
  }

  bool Opened() const { return opened_; }

  // Appends the decoded samples.
  bool Decode(ByteView unit, std::vector<int16_t>& samples) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = av_new_packet(packet, static_cast<int>(unit.size())) == 0;
    if (ok) {
      std::copy(unit.begin(), unit.end(), packet->data);
      ok = avcodec_send_packet(context_.get(), packet) == 0;
    }
    while (ok && avcodec_receive_frame(context_.get(), frame) == 0) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        if (frame->format == AV_SAMPLE_FMT_FLTP) {
          samples.push_back(
              static_cast<int16_t>(reinterpret_cast<float*>(frame->data[0])[i] * 32767));
        } else {
          samples.push_back(reinterpret_cast<int16_t*>(frame->data[0])[i]);
        }
      }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
  }

 private:
  std::unique_ptr<AVCodecContext, ContextFree> context_;
  bool opened_ = false;
};

// The access units of an RTP payload in the AAC-hbr mode.
std::vector<ByteVector> AacUnits(ByteView payload) {
  ByteReader reader(payload);
  const size_t units = reader.U16BE() / 16;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < units; ++i) sizes.push_back(reader.U16BE() >> 3);
  std::vector<ByteVector> result;
  for (const size_t size : sizes) {
    const ByteView unit = reader.Bytes(size);
    result.emplace_back(unit.begin(), unit.end());
  }
  EXPECT_TRUE(reader.Ok() && reader.Remaining() == 0);
  return result;
}

// The tone is there, at about its level, once the codec has settled.
void ExpectTone(const std::vector<int16_t>& samples, double minShare) {
  ASSERT_GT(samples.size(), 8000u);
  const std::span<const int16_t> settled = std::span(samples).subspan(4000, 4000);
  EXPECT_GT(ToneShare(settled, kFrequency, 8000), minShare);
  EXPECT_NEAR(Rms(settled), kAmplitude / std::sqrt(2.0), kAmplitude * 0.15);
}

class SonveltCodec : public testing::TestWithParam<CodecCase> {};

TEST_P(SonveltCodec, EncodesAToneThatTheCameraDecodesToTheSameTone) {
  const CodecCase& codec = GetParam();
  CSonvelt encoder;
  ASSERT_TRUE(encoder.Open("", codec.id, 1, codec.bitRate, 8000, 1, 16));
  ReferenceDecoder decoder(codec);
  ASSERT_TRUE(decoder.Opened());
  const ByteVector tone = MakeTone(kFrequency, 8000, kPieces * kPieceBytes / 2, kAmplitude);
  std::vector<int16_t> decoded;
  size_t pieces = 0;
  for (size_t offset = 0; offset < tone.size(); offset += kPieceBytes) {
    const auto piece = encoder.Encode(ByteView(tone).subspan(offset, kPieceBytes));
    if (!piece) continue;
    ++pieces;
    if (codec.pieceHeader) {
      const ByteView header(piece->data(), CSonvelt::kPieceHeaderSize);
      EXPECT_EQ(ByteVector(header.begin(), header.end()),
                (ByteVector{0x00, 0x01, static_cast<uint8_t>(piece->size() / 2), 0x00}));
      // The reported length leaves the header out.
      ASSERT_TRUE(
          decoder.Decode({piece->data() + CSonvelt::kPieceHeaderSize, piece->size()}, decoded));
    } else if (codec.aac) {
      for (const ByteVector& unit : AacUnits(*piece)) ASSERT_TRUE(decoder.Decode(unit, decoded));
    } else {
      EXPECT_EQ(piece->size(), kPieceBytes * codec.bitRate / 128000);
      ASSERT_TRUE(decoder.Decode(*piece, decoded));
    }
  }
  // AAC codes frames of 1,024 samples, the others every piece.
  EXPECT_GE(pieces, codec.aac ? kPieces * 160 / 1024 - 3 : kPieces);
  ExpectTone(decoded, codec.minShare);
}

std::string CodecName(const testing::TestParamInfo<CodecCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EachId, SonveltCodec, testing::ValuesIn(kCodecs), CodecName);

// The library's own decoder takes back what its encoder gave, as a peer that uses it would.
TEST(SonveltLibrary, DecodesWhatItEncodes) {
  const platform::Library library = LoadCodecLibrary();
  ASSERT_TRUE(library);
  SNV_CreateFunction create = nullptr;
  SNV_DeleteFunction destroy = nullptr;
  SNV_OpenFunction open = nullptr;
  SNV_CloseFunction close = nullptr;
  SNV_CodeFunction encode = nullptr;
  SNV_CodeFunction decode = nullptr;
  ASSERT_TRUE(library.Find("SNV_Create", create) && library.Find("SNV_Delete", destroy) &&
              library.Find("SNV_Open", open) && library.Find("SNV_Close", close) &&
              library.Find("SNV_Encode", encode) && library.Find("SNV_Decode", decode));
  const ByteVector tone = MakeTone(kFrequency, 8000, kPieces * kPieceBytes / 2, kAmplitude);
  for (const CodecCase& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    void* encoder = create(codec.id, SNV_VERSION);
    void* decoder = create(codec.id, SNV_VERSION);
    ASSERT_TRUE(encoder && decoder);
    ASSERT_TRUE(open(encoder, codec.bitRate, 8000, 1, 16));
    ASSERT_TRUE(open(decoder, codec.bitRate, 8000, 1, 16));
    std::vector<int16_t> decoded;
    for (size_t offset = 0; offset < tone.size(); offset += kPieceBytes) {
      SNV_Block block{};
      block.input = tone.data() + offset;
      block.inputLength = kPieceBytes;
      if (!encode(encoder, &block)) continue;
      SNV_Block back{};
      back.input = block.output;
      back.inputLength = block.outputLength;
      ASSERT_TRUE(decode(decoder, &back));
      const auto samples = SamplesOf({back.output, back.outputLength});
      decoded.insert(decoded.end(), samples.begin(), samples.end());
    }
    ExpectTone(decoded, codec.minShare);
    EXPECT_TRUE(close(encoder));
    SNV_Block afterClose{};
    afterClose.input = tone.data();
    afterClose.inputLength = kPieceBytes;
    EXPECT_FALSE(encode(encoder, &afterClose));
    destroy(encoder);
    destroy(decoder);
  }
}

TEST(SonveltBinding, TakesTheGroupServersSixteenAsTheSampleRate) {
  CSonvelt codec;
  ASSERT_TRUE(codec.Open("", 34, 1, 64000, 16, 1, 16));
  const auto piece = codec.Encode(MakeTone(kFrequency, 16000, 160, kAmplitude));
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->size(), 160u);
}

TEST(SonveltBinding, RefusesWhatNoCodecTakesAndStaysClosed) {
  const struct {
    const char* name;
    uint32_t id, bitRate, sampleRate, channels, bits;
  } refused[] = {
      {"unknown id", 2, 64000, 8000, 1, 16},       {"video id", 67, 64000, 8000, 1, 16},
      {"24-bit PCM", 33, 64000, 8000, 1, 24},      {"no channels", 34, 64000, 8000, 0, 16},
      {"no sample rate", 34, 64000, 0, 1, 16},     {"G.726 at 16 kHz", 35, 32000, 16000, 1, 16},
      {"G.726 in stereo", 35, 32000, 8000, 2, 16}, {"AAC at 7 kHz", 36, 32000, 7000, 1, 16},
  };
  for (const auto& format : refused) {
    SCOPED_TRACE(format.name);
    CSonvelt codec;
    EXPECT_FALSE(codec.Open("", format.id, 1, format.bitRate, format.sampleRate, format.channels,
                            format.bits));
    EXPECT_FALSE(codec.IsOpen());
    EXPECT_FALSE(codec.Encode(MakeTone(kFrequency, 8000, 160, kAmplitude)));
  }
}

TEST(SonveltBinding, OpensOnceAndAgainAfterClose) {
  CSonvelt codec;
  ASSERT_TRUE(codec.Open("", 33, 1, 64000, 8000, 1, 16));
  EXPECT_FALSE(codec.Open("", 34, 1, 64000, 8000, 1, 16));
  EXPECT_EQ(codec.Codec(), 33u);
  codec.Close();
  EXPECT_FALSE(codec.IsOpen());
  EXPECT_FALSE(codec.Encode(MakeTone(kFrequency, 8000, 160, kAmplitude)));
  ASSERT_TRUE(codec.Open("", 34, 1, 64000, 8000, 1, 16));
  EXPECT_EQ(codec.Codec(), 34u);
}

}  // namespace
}  // namespace corvana
