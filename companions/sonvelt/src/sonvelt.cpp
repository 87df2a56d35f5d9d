// The six calls over the codec handles. No exception leaves a call.

#include "sonvelt.h"

#include <memory>
#include <new>

#include "codec.h"

namespace {

sonvelt::Codec* AsCodec(void* handle) { return static_cast<sonvelt::Codec*>(handle); }

template <typename Call>
int Guarded(Call call) {
  try {
    return call() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

SNV_API void* SNV_Create(uint32_t codec, uint32_t version) {
  const sonvelt::CodecRow* row = sonvelt::FindCodec(codec);
  if (!row || version != SNV_VERSION) return nullptr;
  return std::make_unique<sonvelt::Codec>(*row).release();
}

SNV_API void SNV_Delete(void* handle) { std::unique_ptr<sonvelt::Codec>(AsCodec(handle)).reset(); }

SNV_API int SNV_Open(void* handle, uint32_t bitRate, uint32_t sampleRate, uint32_t channels,
                     uint32_t bitsPerSample) {
  return Guarded([&] {
    return handle && AsCodec(handle)->Open(bitRate, {sampleRate, channels, bitsPerSample});
  });
}

SNV_API int SNV_Close(void* handle) {
  if (!handle) return 0;
  AsCodec(handle)->Close();
  return 1;
}

SNV_API int SNV_Decode(void* handle, SNV_Block* block) {
  return Guarded([&] { return handle && block && AsCodec(handle)->Decode(*block); });
}

SNV_API int SNV_Encode(void* handle, SNV_Block* block) {
  return Guarded([&] { return handle && block && AsCodec(handle)->Encode(*block); });
}

}  // extern "C"
