#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "foundation/containers/bytes.h"
#include "foundation/containers/queue.h"
#include "foundation/threads/thread_pool.h"
#include "platform/lock.h"
#include "platform/types.h"
#include "platform/wave_in.h"

namespace corvana {

// Records from the PC's default capture device into a small queue of chunks, one chunk for each
// buffer that the device fills. The device's buffers go back to it from a worker of their own
// ("AudioCaptureWorker"), since the device's callback may make no call on the device.
//
// Open and Close come from the owner's threads, one at a time; Read from the capture thread.
class CACap {
 public:
  static constexpr uint32_t kMaxBuffers = platform::WaveIn::kMaxBuffers;

  CACap() = default;
  ~CACap();

  CACap(const CACap&) = delete;
  CACap& operator=(const CACap&) = delete;

  // False without a capture device, for a format that it refuses, for 0 or more than kMaxBuffers
  // buffers, and while open already.
  bool Open(const WAVEFORMATEX& format, uint32_t bufferCount, uint32_t bufferSize);
  // False when a close is in progress or done. Returns within a few seconds even when the device
  // has stopped answering.
  bool Close();
  // The oldest chunk, cut to the buffer's size; 0 when none waits or the capture is not open.
  uint32_t Read(std::span<uint8_t> buffer);

  bool IsOpen() const { return !idle_ && !stopping_ && !closed_; }

 private:
  struct Chunk {
    ByteVector bytes;
  };

  static void OnWaveIn(void* context, platform::WaveIn::Event event, uint32_t buffer,
                       std::span<const uint8_t> recorded);
  void OnBufferDone(uint32_t buffer, std::span<const uint8_t> recorded);
  void GiveBufferBack(uint32_t buffer);
  void Release();

  std::mutex lifecycle_;                      // Open and Close, one at a time
  std::unique_ptr<platform::WaveIn> device_;  // set under lifecycle_ before any buffer is lent

  CQueue<Chunk> chunks_;
  CLock callbackLock_;  // the device's callback against the worker's giving back
  std::atomic<int32_t> buffersHeld_ = 0;
  std::atomic<bool> closed_ = true;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> idle_ = true;
  CThreadPool pool_;
};

}  // namespace corvana
