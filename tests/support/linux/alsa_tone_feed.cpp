#include "support/linux/alsa_tone_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "foundation/containers/bytes.h"
#include "support/tone.h"

namespace corvana::test {
namespace {

constexpr size_t kPieceSamples = AlsaToneFeed::kRate / 50;
constexpr auto kPiecePause = std::chrono::milliseconds(20);

}  // namespace

AlsaToneFeed::AlsaToneFeed(const std::filesystem::path& folder) : folder_(folder) {
  const auto feed = folder_ / "feed";
  if (mkfifo(feed.c_str(), 0600) != 0) return;
  // Open for both ends, so that neither this open nor the plugin's waits for the other; and without
  // blocking, so that a pipe that nobody reads drops the tone instead of holding up the feed.
  writer_ = open(feed.c_str(), O_RDWR | O_NONBLOCK);
  UseDevice("type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" + feed.string() +
            "\"\n format \"raw\"");
}

AlsaToneFeed::~AlsaToneFeed() {
  feeding_ = false;
  if (feeder_.joinable()) feeder_.join();
  if (writer_ >= 0) close(writer_);
}

void AlsaToneFeed::UseDevice(const std::string& body) {
  const auto path = folder_ / "asound.conf";
  std::ofstream(path) << "pcm.!default {\n " << body << "\n}\n";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread of the test uses ALSA.
  setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

void AlsaToneFeed::Feed(double frequency, double amplitude) {
  feeding_ = true;
  feeder_ = std::thread([this, frequency, amplitude] {
    auto next = std::chrono::steady_clock::now();
    for (size_t sample = 0; feeding_; sample += kPieceSamples) {
      const ByteVector piece = MakeTone(frequency, kRate, kPieceSamples, amplitude, sample);
      // A piece this small goes into the pipe whole or not at all.
      if (write(writer_, piece.data(), piece.size()) < 0 && errno != EAGAIN) return;
      next += kPiecePause;
      std::this_thread::sleep_until(next);
    }
  });
}

}  // namespace corvana::test
