#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace corvana::test {

// ALSA's default capture device, fed with a known tone through the real capture path: the file
// plugin over the null device reads what the device records from a pipe that this fills in real
// time. ALSA is pointed at a configuration of the given folder for the rest of the process, so
// make one before any thread of the test uses ALSA.
class AlsaToneFeed {
 public:
  static constexpr uint32_t kRate = 8000;

  explicit AlsaToneFeed(const std::filesystem::path& folder);
  // Ends the feeding; the end of the pipe lets a capture that waits in it go.
  ~AlsaToneFeed();

  AlsaToneFeed(const AlsaToneFeed&) = delete;
  AlsaToneFeed& operator=(const AlsaToneFeed&) = delete;

  bool Ready() const { return writer_ >= 0; }
  // Makes the default device one of this configuration body instead, such as a missing card.
  void UseDevice(const std::string& body);
  // Writes 16-bit mono samples of the tone into the pipe at the device's pace, 20 ms at a time,
  // until the feed goes.
  void Feed(double frequency, double amplitude);

 private:
  std::filesystem::path folder_;
  int writer_ = -1;
  std::atomic<bool> feeding_ = false;
  std::thread feeder_;
};

}  // namespace corvana::test
