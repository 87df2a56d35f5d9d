#include "support/tone.h"

#include <cmath>
#include <numbers>

namespace corvana::test {

ByteVector MakeTone(double frequency, uint32_t sampleRate, size_t samples, double amplitude,
                    size_t firstSample) {
  ByteVector pcm;
  pcm.reserve(samples * 2);
  for (size_t i = firstSample; i < firstSample + samples; ++i) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
    const auto value = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    pcm.push_back(static_cast<uint8_t>(value & 0xff));
    pcm.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
  }
  return pcm;
}

std::vector<int16_t> SamplesOf(ByteView pcm) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
  }
  return samples;
}

// Goertzel's filter gives the power at one frequency; a sine of amplitude A over N samples has
// |X|^2 = (A N / 2)^2 there and A^2 N / 2 in all, so the share is 2 |X|^2 / (N sum x^2).
double ToneShare(std::span<const int16_t> samples, double frequency, uint32_t sampleRate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
  double previous = 0;
  double beforePrevious = 0;
  double energy = 0;
  for (const int16_t sample : samples) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
    energy += static_cast<double>(sample) * sample;
  }
  if (energy == 0) return 0;
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  return 2 * power / (static_cast<double>(samples.size()) * energy);
}

double Rms(std::span<const int16_t> samples) {
  if (samples.empty()) return 0;
  double energy = 0;
  for (const int16_t sample : samples) energy += static_cast<double>(sample) * sample;
  return std::sqrt(energy / static_cast<double>(samples.size()));
}

int16_t MuLawToLinear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  const int magnitude = (((code & 0x0f) << 3) + 0x84) << ((code & 0x70) >> 4);
  return static_cast<int16_t>((code & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

}  // namespace corvana::test
