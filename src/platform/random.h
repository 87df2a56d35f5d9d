#pragma once

#include <cstdint>
#include <span>

namespace corvana::platform {

// Fills the bytes from the system's cryptographic random source.
[[nodiscard]] bool FillRandom(std::span<uint8_t> bytes);

}  // namespace corvana::platform
