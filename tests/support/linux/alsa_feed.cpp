#include "support/linux/alsa_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "foundation/containers/bytes.h"
#include "support/tone.h"

namespace corvana::test {
namespace {

constexpr size_t kSampleBytes = 2;
// Pieces played ahead of the device, so that a late feeder does not starve it.
constexpr int kLeadPieces = 2;

}  // namespace

AlsaFeed::AlsaFeed() {
  const auto feed = folder_.Path() / "feed";
  if (mkfifo(feed.c_str(), 0600) != 0) return;
  // Open for both ends, so that neither this open nor the plugin's waits for the other, and so
  // that the feed can empty the pipe itself.
  writer_ = open(feed.c_str(), O_RDWR | O_NONBLOCK);
  if (writer_ < 0) return;
  UseDevice("type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" + feed.string() +
            "\"\n format \"raw\"");
}

AlsaFeed::~AlsaFeed() {
  Stop();
  // The end of the pipe lets a capture thread that was left waiting in it go.
  if (writer_ >= 0) close(writer_);
}

void AlsaFeed::UseDevice(const std::string& body) {
  const std::string config = "pcm.!default {\n " + body + "\n}\n";
  const auto path = folder_.Write("asound.conf", AsBytes(config));
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread of the test uses ALSA.
  setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

// The null device records as fast as it is read, and the plugin fills each read with one read of
// the pipe, which waits while the pipe is empty. So the pipe sets the pace. But a read that finds
// fewer bytes than it asks for leaves the rest of the read as silence, so each piece is written
// whole (no larger than the system writes into a pipe at once), and a capture buffer divides it:
// the device's reads, which never cross a buffer's end, then always find what they ask for.
void AlsaFeed::Feed(double frequency, uint32_t rate, double amplitude, size_t pieceBytes) {
  Stop();
  Drain();
  if (pieceBytes == 0 || pieceBytes > PIPE_BUF || rate == 0) return;
  {
    const std::lock_guard guard(mutex_);
    feeding_ = true;
  }
  feeder_ = std::thread([this, frequency, rate, amplitude, pieceBytes] {
    const size_t pieceSamples = pieceBytes / kSampleBytes;
    const auto pieceTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(pieceSamples) / rate));
    auto due = std::chrono::steady_clock::now() - kLeadPieces * pieceTime;
    size_t sample = 0;
    std::unique_lock lock(mutex_);
    while (!stopped_.wait_until(lock, due, [this] { return !feeding_; })) {
      const ByteVector piece = MakeTone(frequency, rate, pieceSamples, amplitude, sample);
      if (write(writer_, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size())) {
        sample += pieceSamples;
        due += pieceTime;
      } else {
        // Full: nothing records. The tone goes on from where it was when the device reads again.
        due = std::chrono::steady_clock::now() + pieceTime;
      }
    }
  });
}

void AlsaFeed::Stop() {
  {
    const std::lock_guard guard(mutex_);
    feeding_ = false;
  }
  stopped_.notify_all();
  if (feeder_.joinable()) feeder_.join();
}

void AlsaFeed::Drain() const {
  if (writer_ < 0) return;
  std::array<uint8_t, PIPE_BUF> bytes{};
  while (read(writer_, bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace corvana::test
