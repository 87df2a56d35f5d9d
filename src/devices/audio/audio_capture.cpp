#include "devices/audio/audio_capture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvana {
namespace {

using platform::WaveIn;

// How long a close waits for the device to give its buffers back, and then to close. A device that
// has gone away answers neither; its buffers then stay with the platform layer.
constexpr Milliseconds kDeviceLimit = 1s;
constexpr Milliseconds kBufferPoll = 1ms;
constexpr Milliseconds kClosedPoll = 100ms;

template <typename Condition>
bool PollUntil(Condition condition, Milliseconds limit, Milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace

CACap::~CACap() { Close(); }

bool CACap::Open(const WAVEFORMATEX& format, uint32_t bufferCount, uint32_t bufferSize) {
  if (bufferCount == 0 || bufferCount > kMaxBuffers || bufferSize == 0) return false;
  // Taking the lock waits for a close that is under way.
  const std::lock_guard guard(lifecycle_);
  if (!idle_) return false;
  if (!pool_.Start("AudioCaptureWorker")) return false;
  device_ = WaveIn::Open(format, &CACap::OnWaveIn, this);
  if (!device_) {
    pool_.Stop();
    return false;
  }
  chunks_.SetCapacity(bufferCount);
  chunks_.OpenSemaphore();
  stopping_ = false;
  closed_ = false;
  bool ok = device_->PrepareBuffers(bufferCount, bufferSize);
  for (uint32_t buffer = 0; ok && buffer < bufferCount; ++buffer) {
    ++buffersHeld_;
    ok = device_->AddBuffer(buffer) == WaveIn::AddResult::Added;
    if (!ok) --buffersHeld_;
  }
  if (!ok || !device_->Start()) {
    Release();
    return false;
  }
  idle_ = false;
  return true;
}

bool CACap::Close() {
  if (stopping_.exchange(true)) return false;
  const std::lock_guard guard(lifecycle_);
  if (device_) Release();
  idle_ = true;
  return true;
}

// Under lifecycle_. The worker stops first, so that no buffer goes back to the device after the
// reset has taken them all.
void CACap::Release() {
  stopping_ = true;
  pool_.Stop();
  device_->Reset();
  PollUntil([this] { return buffersHeld_ <= 0; }, kDeviceLimit, kBufferPoll);
  if (device_->Close(kDeviceLimit)) {
    PollUntil([this] { return closed_.load(); }, kDeviceLimit, kClosedPoll);
  }
  device_.reset();
  chunks_.Destroy();
  buffersHeld_ = 0;
  closed_ = true;
}

uint32_t CACap::Read(std::span<uint8_t> buffer) {
  if (!IsOpen()) return 0;
  const auto chunk = chunks_.Pop();
  if (!chunk) return 0;
  const size_t count = std::min(buffer.size(), chunk->bytes.size());
  std::copy_n(chunk->bytes.begin(), count, buffer.begin());
  return static_cast<uint32_t>(count);
}

void CACap::OnWaveIn(void* context, WaveIn::Event event, uint32_t buffer,
                     std::span<const uint8_t> recorded) {
  auto* capture = static_cast<CACap*>(context);
  if (event == WaveIn::Event::Closed) {
    capture->closed_ = true;
  } else {
    capture->OnBufferDone(buffer, recorded);
  }
}

// On the device's thread. A full queue means that the reader is late; the newest chunk is dropped.
void CACap::OnBufferDone(uint32_t buffer, std::span<const uint8_t> recorded) {
  const Guard guard(callbackLock_);
  --buffersHeld_;
  if (stopping_) return;
  if (!recorded.empty()) {
    chunks_.Push(std::make_unique<Chunk>(Chunk{ByteVector(recorded.begin(), recorded.end())}));
  }
  pool_.Post([this, buffer] { GiveBufferBack(buffer); });
}

// On the worker.
void CACap::GiveBufferBack(uint32_t buffer) {
  if (stopping_) return;
  ++buffersHeld_;
  switch (device_->AddBuffer(buffer)) {
    case WaveIn::AddResult::Added: return;
    case WaveIn::AddResult::Gone: closed_ = true; break;
    case WaveIn::AddResult::Failed: break;
  }
  --buffersHeld_;
}

}  // namespace corvana
