#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "devices/audio/audio_capture.h"
#include "foundation/containers/bytes.h"
#include "foundation/threads/thread.h"
#include "platform/types.h"

namespace corvana {

// The thread "CACapThread": drains its capture's chunks into a callback, one chunk a call. Start
// and the destructor come from the owner's thread; the callback runs on this thread.
class CACapThread final : public CThread {
 public:
  using DataCallback = void (*)(std::span<const uint8_t> pcm, void* context);

  CACapThread() = default;
  // Closes the capture and waits for the thread.
  ~CACapThread() override;

  // Opens the capture with the buffers and starts the thread. The read buffer holds bufferSize
  // bytes with useBufferSizeForReads, else one second of audio. False when the capture or the
  // thread does not start; nothing is left open then.
  bool Start(const WAVEFORMATEX& format, uint32_t bufferCount, uint32_t bufferSize,
             bool useBufferSizeForReads, DataCallback callback, void* context);

  CACap& Capture() { return capture_; }
  // The read buffer's size while started; 0 otherwise.
  uint32_t ReadSize() const { return readSize_; }

 protected:
  bool OnThreadRun() override;
  void OnThreadExit() override;

 private:
  void Clear();

  // Set by Start before the thread runs, cleared by the thread at its end.
  WAVEFORMATEX format_{};
  ByteVector readBuffer_;
  DataCallback callback_ = nullptr;
  void* context_ = nullptr;
  std::atomic<uint32_t> readSize_ = 0;

  CACap capture_;
};

}  // namespace corvana
