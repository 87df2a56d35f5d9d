#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/containers/bytes.h"

namespace corvana::test {

// A sine tone as 16-bit little-endian mono PCM, from the given sample on.
ByteVector MakeTone(double frequency, uint32_t sampleRate, size_t samples, double amplitude,
                    size_t firstSample = 0);

std::vector<int16_t> SamplesOf(ByteView pcm);

// The share of the samples' power that lies at the frequency, 0 to 1; near 1 for that tone alone.
double ToneShare(std::span<const int16_t> samples, double frequency, uint32_t sampleRate);

double Rms(std::span<const int16_t> samples);

// A G.711 mu-law code as a decoder turns it back into a linear sample.
int16_t MuLawToLinear(uint8_t code);

}  // namespace corvana::test
