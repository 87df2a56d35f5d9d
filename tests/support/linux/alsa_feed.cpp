#include "support/linux/alsa_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/tone.h"

namespace corvana::test {
namespace {

constexpr int kPipeBytes = 1 << 20;

}  // namespace

AlsaFeed::AlsaFeed() {
  const auto feed = folder_.Path() / "feed";
  if (mkfifo(feed.c_str(), 0600) != 0) return;
  // Open for both ends, so that neither this open nor the plugin's waits for the other.
  writer_ = open(feed.c_str(), O_RDWR | O_NONBLOCK);
  if (writer_ < 0) return;
  // The largest pipe that the system allows, so that the feed stays far ahead of the device.
  fcntl(writer_, F_SETPIPE_SZ, kPipeBytes);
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

// The null device records as fast as it is read, and the plugin fills a read with one read from the
// pipe: a read that finds fewer bytes in the pipe than it asks for leaves the rest of the device's
// buffer as it was, and those stale bytes come out as recorded sound. So the pipe is filled before
// the device can start, and kept full in large pieces, far quicker than the device takes them.
void AlsaFeed::Feed(double frequency, uint32_t rate, double amplitude) {
  feeding_ = true;
  Fill(frequency, rate, amplitude);
  feeder_ = std::thread([this, frequency, rate, amplitude] {
    constexpr int kWaitMs = 20;
    while (feeding_) {
      pollfd room{writer_, POLLOUT, 0};
      if (poll(&room, 1, kWaitMs) > 0 && !Fill(frequency, rate, amplitude)) return;
    }
  });
}

// Writes into the pipe until it is full; false when the pipe is broken. A second of the tone, made
// once, is written over and over: whole cycles for a frequency in whole hertz.
bool AlsaFeed::Fill(double frequency, uint32_t rate, double amplitude) {
  if (second_.empty()) second_ = MakeTone(frequency, rate, rate, amplitude);
  for (;;) {
    const ssize_t count = write(writer_, second_.data() + written_, second_.size() - written_);
    if (count < 0) return errno == EAGAIN;
    written_ = (written_ + static_cast<size_t>(count)) % second_.size();
  }
}

}  // namespace corvana::test
