#pragma once

#include <cstdint>

#include "platform/types.h"

namespace corvana {

// How the microphone is to be recorded for a talk: the wave format, then the capture buffers. A
// host that supplies talk audio itself gets it too, to record in the same way. Packed, since the
// host reads it as a WAVEFORMATEX followed at once by the three words.
#pragma pack(push, 1)
struct PcmFormat {
  WAVEFORMATEX wave{};
  uint32_t captureBuffers = 0;
  uint32_t bufferBytes = 0;
  uint32_t readSize = 0;  // 0: the capture thread reads up to one second at a time
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == sizeof(WAVEFORMATEX) + 3 * sizeof(uint32_t));

}  // namespace corvana
