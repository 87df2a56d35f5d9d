#include "support/linux/alsa_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/tone.h"

namespace corvana::test {

AlsaFeed::AlsaFeed() {
  const auto feed = folder_.Path() / "feed";
  if (mkfifo(feed.c_str(), 0600) != 0) return;
  // Open for both ends, so that neither this open nor the plugin's waits for the other.
  writer_ = open(feed.c_str(), O_RDWR);
  UseDevice("type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" + feed.string() +
            "\"\n format \"raw\"");
}

AlsaFeed::~AlsaFeed() {
  feeding_ = false;
  if (feeder_.joinable()) feeder_.join();
  // The end of the pipe lets a capture thread that was left waiting in it go.
  if (writer_ >= 0) close(writer_);
}

void AlsaFeed::UseDevice(const std::string& body) {
  const std::string config = "pcm.!default {\n " + body + "\n}\n";
  const auto path = folder_.Write("asound.conf", AsBytes(config));
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread of the test uses ALSA.
  setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

// The null device takes what the plugin reads at once, and the plugin takes a short read from the
// pipe as it comes; so the pipe is kept full, and the device records as fast as it is read.
void AlsaFeed::Feed(double frequency, uint32_t rate, double amplitude) {
  constexpr int kWaitMs = 20;
  const size_t samples = rate / 50;
  feeding_ = true;
  feeder_ = std::thread([this, frequency, rate, amplitude, samples] {
    for (size_t sample = 0; feeding_;) {
      pollfd room{writer_, POLLOUT, 0};
      if (poll(&room, 1, kWaitMs) <= 0) continue;
      const ByteVector piece = MakeTone(frequency, rate, samples, amplitude, sample);
      if (write(writer_, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) return;
      sample += samples;
    }
  });
}

}  // namespace corvana::test
