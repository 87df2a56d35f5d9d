#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace corvana::test {

// ALSA's default capture device as ALSA's file plugin over its null device: the plugin reads what
// the device records from a pipe that Feed fills with a tone, at the pace of a microphone. The
// configuration file is named in the environment, before any thread of the test uses ALSA.
class AlsaFeed {
 public:
  // Every capture buffer that the system records into (320 and 3,840 bytes) divides it.
  static constexpr size_t kPieceBytes = 3840;

  AlsaFeed();
  ~AlsaFeed();

  AlsaFeed(const AlsaFeed&) = delete;
  AlsaFeed& operator=(const AlsaFeed&) = delete;

  bool Ready() const { return writer_ >= 0; }
  // Makes the default device the ALSA device that the body describes.
  void UseDevice(const std::string& body);
  // Plays the 16-bit mono tone into the device until destroyed or fed again, a piece at a time as
  // its time comes. What an earlier feed left in the pipe is thrown away first.
  void Feed(double frequency, uint32_t rate, double amplitude, size_t pieceBytes = kPieceBytes);

 private:
  void Stop();
  void Drain() const;

  TempFolder folder_;
  int writer_ = -1;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool feeding_ = false;  // under mutex_
  std::thread feeder_;
};

}  // namespace corvana::test
