/*
 * Fills the caller's bytes from the system's preferred generator; after false they must not be
 * used.
 */
#include "platform/random.h"

#include "platform/types.h"

#include <bcrypt.h>

namespace corvana::platform {

bool FillRandom(std::span<uint8_t> bytes) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace corvana::platform
