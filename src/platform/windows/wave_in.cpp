/*
 * Records sound through the waveIn functions into buffers it owns. Open makes the device and its
 * State, PrepareBuffers sets up the buffers once, and AddBuffer and Start set recording going; the
 * system then calls OnMessage, which passes the index of a filled buffer to the callback, and
 * AddBuffer can queue that buffer again. State is shared because the driver holds bare pointers to
 * it and to its headers. When the device does not close, Close parks the State in a list that is
 * never emptied, so that late writes still find live memory.
 */
#include "platform/wave_in.h"

#include <mutex>
#include <vector>

namespace corvana::platform {
namespace {

using namespace std::chrono_literals;

std::mutex abandonedMutex;
// States whose device would not close: the driver may still write into their buffers.
std::vector<std::shared_ptr<void>>& Abandoned() {
  static std::vector<std::shared_ptr<void>> states;
  return states;
}

}  // namespace

struct WaveIn::State {
  HWAVEIN handle = nullptr;
  // Sized once, so that the headers that the driver holds never move.
  std::vector<WAVEHDR> headers;
  std::vector<std::vector<char>> buffers;

  std::mutex callbackMutex;
  Callback callback = nullptr;
  void* context = nullptr;

  // The callback runs under the lock, so once Close has cleared it under the same lock, none is
  // running and none will start.
  void Notify(Event event, uint32_t buffer, std::span<const uint8_t> recorded) {
    const std::lock_guard guard(callbackMutex);
    if (callback) callback(context, event, buffer, recorded);
  }

  static void CALLBACK OnMessage(HWAVEIN /*handle*/, UINT message, DWORD_PTR instance,
                                 DWORD_PTR first, DWORD_PTR /*second*/) {
    auto* state = reinterpret_cast<State*>(instance);
    if (message == WIM_DATA) {
      const auto* header = reinterpret_cast<const WAVEHDR*>(first);
      state->Notify(Event::BufferDone, static_cast<uint32_t>(header->dwUser),
                    {reinterpret_cast<const uint8_t*>(header->lpData), header->dwBytesRecorded});
    } else if (message == WIM_CLOSE) {
      state->Notify(Event::Closed, 0, {});
    }
  }
};

WaveIn::WaveIn(std::shared_ptr<State> state) : state_(std::move(state)) {}

WaveIn::~WaveIn() {
  if (!closed_) Close(1s);
}

std::unique_ptr<WaveIn> WaveIn::Open(const WAVEFORMATEX& format, Callback callback, void* context) {
  auto state = std::make_shared<State>();
  // Set before the device opens, as messages may arrive from then on.
  state->callback = callback;
  state->context = context;
  WAVEFORMATEX wanted = format;
  if (waveInOpen(&state->handle, WAVE_MAPPER, &wanted,
                 reinterpret_cast<DWORD_PTR>(&State::OnMessage),
                 reinterpret_cast<DWORD_PTR>(state.get()), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    return nullptr;
  }
  return std::unique_ptr<WaveIn>(new WaveIn(std::move(state)));
}

// Works once per device. After a failed prepare the headers stay, so another try is refused, and
// Close unprepares those that were done.
bool WaveIn::PrepareBuffers(uint32_t count, uint32_t size) {
  State& state = *state_;
  if (!state.headers.empty() || count == 0 || count > kMaxBuffers || size == 0) return false;
  state.headers.resize(count);
  state.buffers.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    state.buffers[i].resize(size);
    WAVEHDR& header = state.headers[i];
    header = {};
    header.lpData = state.buffers[i].data();
    header.dwBufferLength = size;
    // OnMessage reads the index back from here to tell which buffer is full.
    header.dwUser = i;
    if (waveInPrepareHeader(state.handle, &header, sizeof header) != MMSYSERR_NOERROR) {
      return false;
    }
  }
  return true;
}

WaveIn::AddResult WaveIn::AddBuffer(uint32_t buffer) {
  State& state = *state_;
  if (buffer >= state.headers.size()) return AddResult::Gone;
  switch (waveInAddBuffer(state.handle, &state.headers[buffer], sizeof(WAVEHDR))) {
    case MMSYSERR_NOERROR: return AddResult::Added;
    // A device that is unplugged loses its driver, and with it the buffers that were prepared.
    case WAVERR_UNPREPARED:
    case MMSYSERR_NODRIVER:
    case MMSYSERR_INVALHANDLE: return AddResult::Gone;
    default: return AddResult::Failed;
  }
}

bool WaveIn::Start() { return waveInStart(state_->handle) == MMSYSERR_NOERROR; }

void WaveIn::Reset() { waveInReset(state_->handle); }

// The system's close does not wait for the device; it fails while the driver still holds a buffer.
bool WaveIn::Close(std::chrono::milliseconds /*limit*/) {
  // Set first, so that the destructor does not close again.
  closed_ = true;
  State& state = *state_;
  // Makes the driver hand back its queued buffers, which it must do before they can be unprepared
  // and the device closed.
  waveInReset(state.handle);
  for (WAVEHDR& header : state.headers) {
    if (header.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(state.handle, &header, sizeof header);
  }
  if (waveInClose(state.handle) == MMSYSERR_NOERROR) return true;
  {
    const std::lock_guard guard(state.callbackMutex);
    state.callback = nullptr;
  }
  const std::lock_guard guard(abandonedMutex);
  Abandoned().push_back(state_);
  return false;
}

}  // namespace corvana::platform
