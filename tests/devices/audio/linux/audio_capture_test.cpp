// The capture path down to ALSA, fed with a tone through ALSA's file plugin.

#include "devices/audio/audio_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "devices/audio/audio_capture_thread.h"
#include "support/linux/alsa_feed.h"
#include "support/tone.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::SamplesOf;
using test::ToneShare;
using test::WaitUntil;

constexpr double kFrequency = 500;
constexpr double kAmplitude = 10000;
constexpr uint32_t kRate = 8000;
// 160 samples of 16 bits, or 20 ms at kRate.
constexpr size_t kPieceBytes = 320;

// With 16 bits a frame is 2 bytes and a second 16000; with 24 bits they are 3 and 24000.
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
  void SetUp() override { ASSERT_TRUE(feed_.Ready()); }

  void UseDevice(const std::string& body) { feed_.UseDevice(body); }
  void Feed() { feed_.Feed(kFrequency, kRate, kAmplitude); }

  // Called by the capture with the fixture as context, while the test's thread reads chunks_,
  // hence the lock and the copy.
  static void OnPcm(std::span<const uint8_t> pcm, void* context) {
    auto& self = *static_cast<AlsaCapture*>(context);
    const std::lock_guard guard(self.mutex_);
    self.chunks_.emplace_back(pcm.begin(), pcm.end());
  }

  size_t ChunkCount() {
    const std::lock_guard guard(mutex_);
    return chunks_.size();
  }

  test::AlsaFeed feed_;
  std::mutex mutex_;
  std::vector<ByteVector> chunks_;
};

// Small pieces, and the large ones of the native talk, which take several reads of the device each.
TEST_F(AlsaCapture, ATonePlayedIntoTheDeviceComesOutAsTheSameTone) {
  for (const uint32_t pieceBytes : {320u, 3840u}) {
    SCOPED_TRACE(pieceBytes);
    // Afresh, since the last capture may have stopped within a piece of the feed.
    Feed();
    {
      const std::lock_guard guard(mutex_);
      // A chunk left from the 320-byte round would fail the size check of the 3840-byte one.
      chunks_.clear();
    }
    CACapThread thread;
    ASSERT_TRUE(thread.Start(Pcm(), 2, pieceBytes, false, &OnPcm, this));
    EXPECT_EQ(thread.ReadSize(), 16'000u);
    // 25 chunks are half a second of tone in the small size and six seconds in the large one.
    ASSERT_TRUE(WaitUntil([this] { return ChunkCount() >= 25; }));
    EXPECT_TRUE(thread.Capture().Close());
    // Once the thread is joined no more chunks come, so the list is final when it is checked.
    thread.StopAndJoin();
    const std::lock_guard guard(mutex_);
    for (const ByteVector& chunk : chunks_) {
      ASSERT_EQ(chunk.size(), pieceBytes);
      const auto samples = SamplesOf(chunk);
      ASSERT_GT(ToneShare(samples, kFrequency, kRate), 0.95);
      // A sine of amplitude 10000 has an RMS of about 7071, and 500 either way is allowed. A
      // period is 16 samples, so both sizes hold whole periods (10 and 120) and the RMS does not
      // depend on where a chunk begins.
      ASSERT_NEAR(test::Rms(samples), kAmplitude / std::sqrt(2.0), kAmplitude * 0.05);
    }
  }
}

TEST_F(AlsaCapture, ClosesOnceAndReadsNothingAfter) {
  Feed();
  CACap capture;
  ASSERT_TRUE(capture.Open(Pcm(), 2, kPieceBytes));
  // A second open is refused while the first stands, and the read below shows that the first still
  // works.
  EXPECT_FALSE(capture.Open(Pcm(), 2, kPieceBytes));
  ByteVector buffer(kPieceBytes);
  // Polled, because a read may come back with less than a full piece.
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
  // Feed() is not called here, so the device has no tone to give.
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
  // The bad format and the bad second argument are tried while the device is still the working
  // one, so that each refusal is due to the argument alone.
  EXPECT_FALSE(thread.Start(Pcm(24), 2, kPieceBytes, false, &OnPcm, this));
  EXPECT_FALSE(thread.Start(Pcm(), 5, kPieceBytes, false, &OnPcm, this));
  UseDevice("type hw\n card 31");
  EXPECT_FALSE(thread.Start(Pcm(), 2, kPieceBytes, false, &OnPcm, this));
  // After three failed starts the thread must look as if it had never been started.
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.ReadSize(), 0u);
  EXPECT_FALSE(thread.Capture().IsOpen());
}

}  // namespace
}  // namespace corvana
