// The capture path down to ALSA, fed by ALSA's file plugin over its null device: the plugin reads
// what the device records from a pipe that the test fills with a tone in real time.

#include "devices/audio/audio_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/audio/audio_capture_thread.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::MakeTone;
using test::SamplesOf;
using test::TempFolder;
using test::ToneShare;
using test::WaitUntil;

constexpr double kFrequency = 500;
constexpr double kAmplitude = 10000;
constexpr uint32_t kRate = 8000;
constexpr size_t kPieceBytes = 320;

WAVEFORMATEX Pcm(uint16_t bits = 16) {
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = 1;
  format.nSamplesPerSec = kRate;
  format.nBlockAlign = static_cast<WORD>(bits / 8);
  format.nAvgBytesPerSec = kRate * format.nBlockAlign;
  format.wBitsPerSample = bits;
  format.cbSize = 18;
  return format;
}

class AlsaCapture : public testing::Test {
 protected:
  void SetUp() override {
    const auto feed = folder_.Path() / "feed";
    ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
    // Open for both ends, so that neither this open nor the plugin's waits for the other.
    writer_ = open(feed.c_str(), O_RDWR);
    ASSERT_GE(writer_, 0);
    UseDevice("type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" +
              feed.string() + "\"\n format \"raw\"");
  }

  void TearDown() override {
    feeding_ = false;
    if (feeder_.joinable()) feeder_.join();
    // The end of the pipe lets a capture thread that was left waiting in it go.
    if (writer_ >= 0) close(writer_);
  }

  void UseDevice(const std::string& body) {
    const std::string config = "pcm.!default {\n " + body + "\n}\n";
    const auto path = folder_.Write("asound.conf", AsBytes(config));
    // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread of the test uses ALSA.
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }

  // Writes the tone into the pipe at the pace of the device, until stopped.
  void Feed() {
    feeding_ = true;
    feeder_ = std::thread([this] {
      auto next = std::chrono::steady_clock::now();
      for (size_t sample = 0; feeding_; sample += kPieceBytes / 2) {
        const ByteVector piece = MakeTone(kFrequency, kRate, kPieceBytes / 2, kAmplitude, sample);
        if (write(writer_, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
          return;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
    });
  }

  static void OnPcm(std::span<const uint8_t> pcm, void* context) {
    auto& self = *static_cast<AlsaCapture*>(context);
    const std::lock_guard guard(self.mutex_);
    self.chunks_.emplace_back(pcm.begin(), pcm.end());
  }

  size_t ChunkCount() {
    const std::lock_guard guard(mutex_);
    return chunks_.size();
  }

  TempFolder folder_;
  int writer_ = -1;
  std::atomic<bool> feeding_ = false;
  std::thread feeder_;
  std::mutex mutex_;
  std::vector<ByteVector> chunks_;
};

TEST_F(AlsaCapture, ATonePlayedIntoTheDeviceComesOutAsTheSameTone) {
  Feed();
  CACapThread thread;
  ASSERT_TRUE(thread.Start(Pcm(), 2, kPieceBytes, false, &OnPcm, this));
  EXPECT_EQ(thread.ReadSize(), 16'000u);
  ASSERT_TRUE(WaitUntil([this] { return ChunkCount() >= 25; }));
  EXPECT_TRUE(thread.Capture().Close());
  thread.StopAndJoin();
  const std::lock_guard guard(mutex_);
  for (const ByteVector& chunk : chunks_) {
    ASSERT_EQ(chunk.size(), kPieceBytes);
    const auto samples = SamplesOf(chunk);
    EXPECT_GT(ToneShare(samples, kFrequency, kRate), 0.95);
    EXPECT_NEAR(test::Rms(samples), kAmplitude / std::sqrt(2.0), kAmplitude * 0.05);
  }
}

TEST_F(AlsaCapture, ClosesOnceAndReadsNothingAfter) {
  Feed();
  CACap capture;
  ASSERT_TRUE(capture.Open(Pcm(), 2, kPieceBytes));
  EXPECT_FALSE(capture.Open(Pcm(), 2, kPieceBytes));
  ByteVector buffer(kPieceBytes);
  ASSERT_TRUE(WaitUntil([&] { return capture.Read(buffer) == kPieceBytes; }));
  EXPECT_TRUE(capture.Close());
  EXPECT_FALSE(capture.Close());
  EXPECT_EQ(capture.Read(buffer), 0u);
  // And it opens again.
  ASSERT_TRUE(capture.Open(Pcm(), 2, kPieceBytes));
  ASSERT_TRUE(WaitUntil([&] { return capture.Read(buffer) == kPieceBytes; }));
}

// A device that stops answering keeps the capture thread waiting in it; the close goes on without.
TEST_F(AlsaCapture, ADeviceThatStopsAnsweringDoesNotHoldUpTheClose) {
  CACap capture;
  ASSERT_TRUE(capture.Open(Pcm(), 2, kPieceBytes));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(capture.Close());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ByteVector buffer(kPieceBytes);
  EXPECT_EQ(capture.Read(buffer), 0u);
}

TEST_F(AlsaCapture, AMissingDeviceOrFormatStartsNothing) {
  CACapThread thread;
  EXPECT_FALSE(thread.Start(Pcm(24), 2, kPieceBytes, false, &OnPcm, this));
  EXPECT_FALSE(thread.Start(Pcm(), 5, kPieceBytes, false, &OnPcm, this));
  UseDevice("type hw\n card 31");
  EXPECT_FALSE(thread.Start(Pcm(), 2, kPieceBytes, false, &OnPcm, this));
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.ReadSize(), 0u);
  EXPECT_FALSE(thread.Capture().IsOpen());
}

}  // namespace
}  // namespace corvana
