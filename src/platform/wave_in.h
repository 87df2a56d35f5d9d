#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/types.h"

namespace corvana::platform {

// Records PCM from the system's default capture device into a few buffers of its own, which the
// owner lends to the device one by one and gets back filled through the callback. The buffers live
// as long as the device needs them, even past a close that gave up waiting for a device that no
// longer answers.
//
// One owner thread makes the calls; the callback runs on the system's capture thread.
class WaveIn {
 public:
  enum class Event { BufferDone, Closed };
  enum class AddResult { Added, Gone, Failed };

  // On the capture thread, which it must not block for long; it makes no call on the device. A done
  // buffer comes with its index and the bytes recorded into it, which stay valid until the call
  // returns. Closed comes once, as the last call, with an empty span.
  using Callback = void (*)(void* context, Event event, uint32_t buffer,
                            std::span<const uint8_t> recorded);

  static constexpr uint32_t kMaxBuffers = 4;

  // Empty when the system has no capture device or the device refuses the format (16-bit signed or
  // 8-bit unsigned PCM).
  static std::unique_ptr<WaveIn> Open(const WAVEFORMATEX& format, Callback callback, void* context);
  ~WaveIn();

  WaveIn(const WaveIn&) = delete;
  WaveIn& operator=(const WaveIn&) = delete;

  // Makes `count` buffers of `size` bytes each, once; false when they cannot be made.
  bool PrepareBuffers(uint32_t count, uint32_t size);
  // Gone when the device has let go of its buffers or gone away; Failed when it refuses this one.
  AddResult AddBuffer(uint32_t buffer);
  bool Start();
  // Stops recording and hands every lent buffer back as done, with what it has recorded so far.
  void Reset();
  // True when the device closed within the limit. Otherwise it is left to close when it answers
  // again, keeps its buffers until then, and calls back no more.
  bool Close(std::chrono::milliseconds limit);

 private:
  struct State;

  explicit WaveIn(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;  // shared with the capture thread, which may outlive this
  bool closed_ = false;
};

}  // namespace corvana::platform
