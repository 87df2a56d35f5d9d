#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace corvana::test {

// Makes ALSA's default capture device its file plugin over the null device, reading what it
// records from a pipe that Feed fills with a tone in real time. The configuration is the process's
// from construction on, so make it before any thread of the test uses ALSA.
class AlsaFeed {
 public:
  AlsaFeed();
  ~AlsaFeed();

  AlsaFeed(const AlsaFeed&) = delete;
  AlsaFeed& operator=(const AlsaFeed&) = delete;

  // Makes the default device the one of the body, a configuration's text.
  void UseDevice(const std::string& body);

  // Writes 16-bit mono PCM of the tone into the pipe, 20 ms a piece, until destroyed.
  void Feed(double frequency, double amplitude, uint32_t sampleRate);

  bool Ok() const { return writer_ >= 0; }

 private:
  TempFolder folder_;
  int writer_ = -1;
  std::atomic<bool> feeding_ = false;
  std::thread feeder_;
};

}  // namespace corvana::test
