#include "platform/wave_in.h"

// Some of ALSA's headers leave out their C linkage.
extern "C" {
#include <alsa/asoundlib.h>
}

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/lock.h"

namespace corvana::platform {
namespace {

using namespace std::chrono_literals;

// How long the capture thread may take to notice a request, and one read to wait for data.
constexpr auto kAnswerLimit = 1s;
constexpr int kReadWaitMs = 100;
constexpr unsigned kLatencyUs = 100'000;

// ALSA reports what it cannot open on the process's standard error, which belongs to the host.
void Silently(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
              const char* /*format*/, va_list /*arguments*/) {}

snd_pcm_format_t SampleFormat(const WAVEFORMATEX& format) {
  if (format.wFormatTag != 1) return SND_PCM_FORMAT_UNKNOWN;
  switch (format.wBitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

}  // namespace

// The capture thread reads into the front one of the lent buffers; every other member is shared
// with the owner under `mutex`, except the callback, which has a lock of its own so that a close
// can silence it while the thread is stuck in the device. `mutex` stays a standard one, which the
// analysis does not see, since the condition variable waits on it and the thread lets it go and
// takes it again across functions.
struct WaveIn::State {
  struct Buffer {
    std::vector<uint8_t> bytes;
    size_t filled = 0;  // the capture thread's while lent
    bool lent = false;
  };

  snd_pcm_t* pcm = nullptr;  // the capture thread's once it runs
  size_t frameBytes = 0;
  // The most frames that one read asks for: a period, since some devices refuse a read that is
  // larger than their buffer.
  snd_pcm_uframes_t readFrames = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Buffer> buffers;
  std::deque<uint32_t> lent;  // in the order of lending
  bool running = false;
  bool resetWanted = false;
  bool closeWanted = false;
  bool lost = false;
  bool finished = false;

  CPlainLock callbackMutex;
  Callback callback GUARDED_BY(callbackMutex) = nullptr;
  void* context GUARDED_BY(callbackMutex) = nullptr;

  std::thread thread;

  void Run();
  void Notify(Event event, uint32_t buffer, std::span<const uint8_t> recorded);
  void ReturnLent(std::unique_lock<std::mutex>& lock);
  bool Read(Buffer& buffer);
  void StartDevice();
};

void WaveIn::State::Notify(Event event, uint32_t buffer, std::span<const uint8_t> recorded) {
  const PlainGuard guard(callbackMutex);
  if (callback) callback(context, event, buffer, recorded);
}

// Hands the lent buffers back in their order, each with what it holds; the lock is let go around
// each call so that the owner can lend them again meanwhile.
void WaveIn::State::ReturnLent(std::unique_lock<std::mutex>& lock) {
  while (!lent.empty()) {
    const uint32_t index = lent.front();
    lent.pop_front();
    Buffer& buffer = buffers[index];
    buffer.lent = false;
    const std::span<const uint8_t> recorded(buffer.bytes.data(), buffer.filled);
    lock.unlock();
    Notify(Event::BufferDone, index, recorded);
    lock.lock();
  }
}

void WaveIn::State::StartDevice() {
  if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED) snd_pcm_prepare(pcm);
  snd_pcm_start(pcm);
}

// False when the device is gone. Reads what comes within a short wait, so that requests are seen.
bool WaveIn::State::Read(Buffer& buffer) {
  const int ready = snd_pcm_wait(pcm, kReadWaitMs);
  if (ready == 0) return true;
  const auto room =
      std::min(static_cast<snd_pcm_uframes_t>((buffer.bytes.size() - buffer.filled) / frameBytes),
               readFrames);
  snd_pcm_sframes_t frames =
      ready < 0 ? ready : snd_pcm_readi(pcm, buffer.bytes.data() + buffer.filled, room);
  if (frames == -EAGAIN) return true;
  if (frames < 0) {
    // An overrun or a suspend is recovered from; anything else means that the device went away.
    if (snd_pcm_recover(pcm, static_cast<int>(frames), 1) < 0) return false;
    StartDevice();
    return true;
  }
  buffer.filled += static_cast<size_t>(frames) * frameBytes;
  return true;
}

void WaveIn::State::Run() {
  std::unique_lock lock(mutex);
  bool deviceStarted = false;
  while (!closeWanted) {
    if (resetWanted) {
      lock.unlock();
      snd_pcm_drop(pcm);
      lock.lock();
      running = deviceStarted = false;
      ReturnLent(lock);
      resetWanted = false;
      changed.notify_all();
      continue;
    }
    if (!running || lent.empty() || lost) {
      changed.wait(lock);
      continue;
    }
    if (!deviceStarted) {
      StartDevice();
      deviceStarted = true;
    }
    const uint32_t index = lent.front();
    Buffer& buffer = buffers[index];
    lock.unlock();
    const bool ok = Read(buffer);
    lock.lock();
    if (!ok) {
      lost = true;
      ReturnLent(lock);
    } else if (buffer.bytes.size() - buffer.filled < frameBytes) {
      lent.pop_front();
      buffer.lent = false;
      const std::span<const uint8_t> recorded(buffer.bytes.data(), buffer.filled);
      lock.unlock();
      Notify(Event::BufferDone, index, recorded);
      lock.lock();
    }
  }
  lock.unlock();
  snd_pcm_close(pcm);
  lock.lock();
  ReturnLent(lock);
  lock.unlock();
  Notify(Event::Closed, 0, {});
  lock.lock();
  finished = true;
  changed.notify_all();
}

WaveIn::WaveIn(std::shared_ptr<State> state) : state_(std::move(state)) {}

WaveIn::~WaveIn() {
  if (!closed_) Close(kAnswerLimit);
}

std::unique_ptr<WaveIn> WaveIn::Open(const WAVEFORMATEX& format, Callback callback, void* context) {
  const snd_pcm_format_t sampleFormat = SampleFormat(format);
  if (sampleFormat == SND_PCM_FORMAT_UNKNOWN || format.nChannels == 0 ||
      format.nSamplesPerSec == 0) {
    return nullptr;
  }
  auto state = std::make_shared<State>();
  state->frameBytes = size_t{format.nChannels} * format.wBitsPerSample / 8;
  {
    const PlainGuard guard(state->callbackMutex);
    state->callback = callback;
    state->context = context;
  }

  const snd_local_error_handler_t previous = snd_lib_error_set_local(&Silently);
  int error = snd_pcm_open(&state->pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (error == 0) {
    error = snd_pcm_set_params(state->pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED,
                               format.nChannels, format.nSamplesPerSec, 1, kLatencyUs);
    snd_pcm_uframes_t bufferFrames = 0;
    if (error == 0) error = snd_pcm_get_params(state->pcm, &bufferFrames, &state->readFrames);
    if (error == 0 && state->readFrames == 0) error = -EINVAL;
    if (error < 0) snd_pcm_close(state->pcm);
  }
  snd_lib_error_set_local(previous);
  if (error < 0) return nullptr;

  try {
    state->thread = std::thread([state] { state->Run(); });
  } catch (const std::system_error&) {
    snd_pcm_close(state->pcm);
    return nullptr;
  }
  return std::unique_ptr<WaveIn>(new WaveIn(std::move(state)));
}

bool WaveIn::PrepareBuffers(uint32_t count, uint32_t size) {
  const std::lock_guard guard(state_->mutex);
  if (!state_->buffers.empty() || count == 0 || count > kMaxBuffers || size < state_->frameBytes) {
    return false;
  }
  state_->buffers.resize(count);
  for (State::Buffer& buffer : state_->buffers) buffer.bytes.resize(size);
  return true;
}

WaveIn::AddResult WaveIn::AddBuffer(uint32_t buffer) {
  const std::lock_guard guard(state_->mutex);
  if (buffer >= state_->buffers.size() || state_->lost) return AddResult::Gone;
  State::Buffer& slot = state_->buffers[buffer];
  if (slot.lent || state_->closeWanted) return AddResult::Failed;
  slot.lent = true;
  slot.filled = 0;
  state_->lent.push_back(buffer);
  state_->changed.notify_all();
  return AddResult::Added;
}

bool WaveIn::Start() {
  const std::lock_guard guard(state_->mutex);
  if (state_->lost || state_->closeWanted) return false;
  state_->running = true;
  state_->changed.notify_all();
  return true;
}

void WaveIn::Reset() {
  std::unique_lock lock(state_->mutex);
  if (state_->closeWanted) return;
  state_->resetWanted = true;
  state_->changed.notify_all();
  state_->changed.wait_for(lock, kAnswerLimit, [this] { return !state_->resetWanted; });
}

bool WaveIn::Close(std::chrono::milliseconds limit) {
  closed_ = true;
  std::unique_lock lock(state_->mutex);
  state_->closeWanted = true;
  state_->changed.notify_all();
  if (state_->changed.wait_for(lock, limit, [this] { return state_->finished; })) {
    lock.unlock();
    state_->thread.join();
    return true;
  }
  lock.unlock();
  {
    const PlainGuard guard(state_->callbackMutex);
    state_->callback = nullptr;
  }
  // The thread keeps the state, buffers included, and closes the device when it comes back.
  state_->thread.detach();
  return false;
}

}  // namespace corvana::platform
