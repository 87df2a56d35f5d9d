/*
 * Binds the codec library's entries at run time and drives one encoder through them. Open loads
 * the library, then creates and opens the handle that Encode needs; Close undoes whatever part of
 * that was reached, so Open can be tried again after a failure.
 */
#include "devices/audio/sonvelt_codec.h"

#include "foundation/text/paths.h"

namespace corvana {

bool CSonvelt::Load() {
  if (module_ && create_ && delete_ && open_ && close_ && decode_ && encode_) return true;
  module_ = LoadCodecLibrary();
  return module_ && module_.Find("SNV_Create", create_) && module_.Find("SNV_Delete", delete_) &&
         module_.Find("SNV_Open", open_) && module_.Find("SNV_Close", close_) &&
         module_.Find("SNV_Decode", decode_) && module_.Find("SNV_Encode", encode_);
}

bool CSonvelt::Open(std::string_view /*folder*/, uint32_t codec, uint32_t /*flag*/,
                    uint32_t bitRate, uint32_t sampleRate, uint32_t channels,
                    uint32_t bitsPerSample) {
  if (handle_) return false;
  if (!Load()) {
    Close();
    return false;
  }
  handle_ = create_(codec, SNV_VERSION);
  // A handle that was created but refuses the format is still deleted, through Close.
  if (!handle_ || open_(handle_, bitRate, sampleRate, channels, bitsPerSample) == 0) {
    Close();
    return false;
  }
  codec_ = codec;
  bitRate_ = bitRate;
  sampleRate_ = sampleRate;
  channels_ = channels;
  bitsPerSample_ = bitsPerSample;
  return true;
}

void CSonvelt::Close() {
  // delete_ points into the library, so the handle goes while module_ still holds it.
  if (module_ && handle_) delete_(handle_);
  handle_ = nullptr;
  create_ = nullptr;
  delete_ = nullptr;
  open_ = nullptr;
  close_ = nullptr;
  decode_ = nullptr;
  encode_ = nullptr;
  module_ = {};
  codec_ = bitRate_ = sampleRate_ = channels_ = bitsPerSample_ = 0;
}

std::optional<std::span<const uint8_t>> CSonvelt::Encode(std::span<const uint8_t> pcm) {
  if (!handle_) return std::nullopt;
  SNV_Block block{};
  block.input = pcm.data();
  // Counted in bytes, not samples: a full piece from the group server gives 320 for 160 samples.
  block.inputLength = static_cast<uint32_t>(pcm.size());
  // The block starts zeroed, so an output the library never set reads as null here.
  if (encode_(handle_, &block) == 0 || !block.output) return std::nullopt;
  return std::span<const uint8_t>(block.output, block.outputLength);
}

}  // namespace corvana
