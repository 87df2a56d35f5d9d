#include "devices/audio/audio_capture_thread.h"

#include <thread>

namespace corvana {
namespace {

constexpr Milliseconds kIdlePoll = 1ms;

uint32_t OneSecond(const WAVEFORMATEX& format) {
  return static_cast<uint32_t>(uint64_t{format.wBitsPerSample} * format.nChannels *
                               format.nSamplesPerSec / 8);
}

}  // namespace

CACapThread::~CACapThread() {
  capture_.Close();
  StopAndJoin();
}

bool CACapThread::Start(const WAVEFORMATEX& format, uint32_t bufferCount, uint32_t bufferSize,
                        bool useBufferSizeForReads, DataCallback callback, void* context) {
  const uint32_t readSize = useBufferSizeForReads ? bufferSize : OneSecond(format);
  if (IsRunning() || !callback || readSize == 0) return false;
  format_ = format;
  callback_ = callback;
  context_ = context;
  readBuffer_.assign(readSize, 0);
  readSize_ = readSize;
  if (capture_.Open(format, bufferCount, bufferSize)) {
    if (CThread::Start("CACapThread")) return true;
    capture_.Close();
  }
  Clear();
  return false;
}

bool CACapThread::OnThreadRun() {
  const uint32_t count = capture_.Read(readBuffer_);
  if (count == 0) {
    std::this_thread::sleep_for(kIdlePoll);
  } else {
    callback_(std::span(readBuffer_).first(count), context_);
  }
  return true;
}

void CACapThread::OnThreadExit() { Clear(); }

void CACapThread::Clear() {
  format_ = {};
  readBuffer_ = {};
  readSize_ = 0;
  callback_ = nullptr;
  context_ = nullptr;
}

}  // namespace corvana
