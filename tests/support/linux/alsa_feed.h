#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "foundation/containers/bytes.h"
#include "support/temp_folder.h"

namespace corvana::test {

// ALSA's default capture device as ALSA's file plugin over its null device: the plugin reads what
// the device records from a pipe that Feed fills with a tone. The configuration file
// is named in the environment, before any thread of the test uses ALSA.
class AlsaFeed {
 public:
  AlsaFeed();
  ~AlsaFeed();

  AlsaFeed(const AlsaFeed&) = delete;
  AlsaFeed& operator=(const AlsaFeed&) = delete;

  bool Ready() const { return writer_ >= 0; }
  // Makes the default device the ALSA device that the body describes.
  void UseDevice(const std::string& body);
  // Fills the pipe with the tone, and keeps it full until destroyed.
  void Feed(double frequency, uint32_t rate, double amplitude);

 private:
  bool Fill(double frequency, uint32_t rate, double amplitude);

  TempFolder folder_;
  int writer_ = -1;
  std::atomic<bool> feeding_ = false;
  // The feeder's once it runs: a second of the tone, and how much of it has been written.
  ByteVector second_;
  size_t written_ = 0;
  std::thread feeder_;
};

}  // namespace corvana::test
