// The talk duty of CRTPBaseDev: audio from the microphone, a WAV file or the host, sent to the
// camera through the backchannel of the channel's RTSP session.
//
// Each talk has one source. Ending it, in whatever way, stops the source's thread first, then
// frees its encoder and closes the backchannel, and the source's thread never needs the lock that
// is held while it is waited for.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "devices/audio/wav_file.h"
#include "devices/rtsp/rtp_base_dev.h"

namespace corvana {
namespace {

// The codec library's encoders are made in this version.
constexpr uint32_t kEncoderVersion = 1;

// The microphone is recorded into two buffers of 320 bytes, and each 320 bytes of it is one
// encoded piece.
constexpr uint32_t kCaptureBuffers = 2;
constexpr uint32_t kCaptureBufferBytes = 320;
constexpr size_t kMicPieceBytes = 320;
constexpr WORD kPcmFormatTag = 1;
constexpr WORD kPcmExtraSize = 18;

// A file is sent in pieces of 160 samples, one piece every 20 ms after its first block.
constexpr size_t kWavPieceSamples = 160;
constexpr Milliseconds kWavPiecePause = 20ms;

// Whether the file holds 16-bit PCM that the backchannel takes as it is: its samples are sent
// unconverted, so another rate or channel count would play at the wrong speed.
bool CanPlay(const char* path, const TalkFormat& format) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  const std::optional<WavData> data = FindWavData(*file);
  std::fclose(file);
  return data && data->format.sampleRate == format.sampleRate &&
         data->format.channels == format.channels;
}

}  // namespace

DeviceResult CRTPBaseDev::Talk(bool on) {
  const PlainGuard talk(talkMutex_);
  if (!on) {
    {
      const Guard state(stateLock_);
      state_.talkWish = false;
    }
    EndTalk();
    return DeviceResult::Done;
  }
  if (TalkRuns()) return DeviceResult::Done;
  const std::optional<TalkFormat> format = GetTalkFormat();
  if (!format) {
    // The session worker asks again once a session with a backchannel is open.
    const Guard state(stateLock_);
    state_.talkWish = true;
    return DeviceResult::Failed;
  }
  micEncoder_ = OpenEncoder(*format);
  if (!micEncoder_) return DeviceResult::Failed;
  if (!OpenTalkChannel()) {
    micEncoder_.reset();
    return DeviceResult::Failed;
  }
  SetTalking(TalkSource::Microphone);
  if (StartMicCapture(*format)) return DeviceResult::Done;
  SetTalking(TalkSource::None);
  micEncoder_.reset();
  CloseTalkChannel();
  return DeviceResult::Failed;
}

DeviceResult CRTPBaseDev::TalkFile(const char* path) {
  const PlainGuard talk(talkMutex_);
  if (TalkRuns()) return DeviceResult::Done;
  const std::optional<TalkFormat> format = GetTalkFormat();
  // A file that cannot be played fails here, so that no talk is left open waiting for it.
  if (!format || !path || !CanPlay(path, *format)) return DeviceResult::Failed;
  wavFormat_ = *format;
  wavEncoder_ = OpenEncoder(*format);
  if (!wavEncoder_) return DeviceResult::Failed;
  if (!OpenTalkChannel()) {
    wavEncoder_.reset();
    return DeviceResult::Failed;
  }
  // Before the reader starts, so that the end of a short file finds its talk.
  SetTalking(TalkSource::WavFile);
  if (StartWavFile(*format, path)) return DeviceResult::Done;
  SetTalking(TalkSource::None);
  wavEncoder_.reset();
  CloseTalkChannel();
  return DeviceResult::Failed;
}

DeviceResult CRTPBaseDev::TalkOpen(void* format, void* pcm) {
  const PlainGuard talk(talkMutex_);
  if (TalkRuns()) return DeviceResult::Failed;
  const std::optional<TalkFormat> talkFormat = GetTalkFormat();
  if (!talkFormat || !OpenTalkChannel()) return DeviceResult::Failed;
  SetTalking(TalkSource::Host);
  // The host's blocks need not be aligned.
  if (format) std::memcpy(format, &*talkFormat, sizeof(TalkFormat));
  if (pcm) {
    const PcmFormat made = MakePcmFormat(*talkFormat);
    std::memcpy(pcm, &made, sizeof(PcmFormat));
  }
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::TalkClose() {
  const PlainGuard talk(talkMutex_);
  EndTalk();
  return DeviceResult::Done;
}

DeviceResult CRTPBaseDev::GetTalkFormat(void* out) const {
  const std::optional<TalkFormat> format = GetTalkFormat();
  if (!format || !out) return DeviceResult::Failed;
  std::memcpy(out, &*format, sizeof(TalkFormat));
  return DeviceResult::Done;
}

bool CRTPBaseDev::TalkRuns() {
  {
    const Guard state(stateLock_);
    if (state_.talking != TalkSource::None) return true;
  }
  // A file that ended by itself leaves its reader to be waited for.
  EndTalk();
  return false;
}

void CRTPBaseDev::SetTalking(TalkSource source) {
  const Guard state(stateLock_);
  state_.talking = source;
}

void CRTPBaseDev::EndTalk() {
  TalkSource source = TalkSource::None;
  {
    const Guard state(stateLock_);
    source = std::exchange(state_.talking, TalkSource::None);
  }
  StopMicCapture();
  StopWavFile();
  micEncoder_.reset();
  wavEncoder_.reset();
  if (source != TalkSource::None) CloseTalkChannel();
}

void CRTPBaseDev::CheckWavTalk() {
  {
    const Guard state(stateLock_);
    if (state_.talking != TalkSource::WavFile) return;
  }
  if (wavThread_.IsRunning()) return;
  // The reader gave up on its file without reaching the end, so nothing else ends the talk.
  const PlainGuard talk(talkMutex_);
  {
    const Guard state(stateLock_);
    if (state_.talking != TalkSource::WavFile || wavThread_.IsRunning()) return;
  }
  EndTalk();
}

std::unique_ptr<CSonvelt> CRTPBaseDev::OpenEncoder(const TalkFormat& format) {
  auto encoder = std::make_unique<CSonvelt>();
  if (!encoder->Open("", format.codec, kEncoderVersion, format.bitRate, format.sampleRate,
                     format.channels, format.bitsPerSample)) {
    return nullptr;
  }
  return encoder;
}

bool CRTPBaseDev::SendTalkData(ByteView data) {
  const Guard state(stateLock_);
  if (!worker_ || data.empty()) return false;
  MediaBuffer copy(data);
  const uint64_t bytes = ToParam(copy.Data());
  return worker_->QueueCommand(DEVCMD_AUDIO_DATA, bytes, data.size(), 0, 0, std::move(copy));
}

std::optional<TalkFormat> CRTPBaseDev::GetTalkFormat() const {
  const Guard state(stateLock_);
  if (!worker_ || worker_->IsClosing()) return std::nullopt;
  return worker_->GetTalkFormat();
}

bool CRTPBaseDev::OpenTalkChannel() {
  const Guard state(stateLock_);
  return worker_ &&
         worker_->PostCommand(worker_->WorkerName(), DEVCMD_TALK_OPEN) == DeviceResult::Done;
}

void CRTPBaseDev::CloseTalkChannel() {
  const Guard state(stateLock_);
  if (worker_) worker_->PostCommand(worker_->WorkerName(), DEVCMD_TALK_CLOSE);
}

bool CRTPBaseDev::StartMicCapture(const TalkFormat& format) {
  const PcmFormat pcm = MakePcmFormat(format);
  return micThread_.Start(
      pcm.wave, pcm.captureBuffers, pcm.bufferBytes, pcm.readSize != 0,
      [](ByteView data, void* channel) { static_cast<CRTPBaseDev*>(channel)->OnMicAudio(data); },
      this);
}

void CRTPBaseDev::StopMicCapture() {
  micThread_.Capture().Close();
  // Its encoder goes next, so the thread is waited for to its end.
  micThread_.StopAndJoin();
}

bool CRTPBaseDev::StartWavFile(const TalkFormat&, std::string_view path) {
  return wavThread_.Start(
      path,
      [](ByteView data, void* channel, bool firstBlock, CWCapThread& reader) {
        static_cast<CRTPBaseDev*>(channel)->OnWavAudio(data, firstBlock, reader);
      },
      [](void* channel) { static_cast<CRTPBaseDev*>(channel)->OnWavEnd(); }, this, false);
}

void CRTPBaseDev::StopWavFile() {
  // Its encoder goes next, so the thread is waited for to its end; a piece's pause ends early.
  wavThread_.StopAndJoin();
}

PcmFormat CRTPBaseDev::MakePcmFormat(const TalkFormat& format) const {
  PcmFormat pcm;
  pcm.wave.wFormatTag = kPcmFormatTag;
  pcm.wave.nChannels = static_cast<WORD>(format.channels);
  pcm.wave.nSamplesPerSec = format.sampleRate;
  pcm.wave.nBlockAlign = static_cast<WORD>(format.bitsPerSample * format.channels / 8);
  pcm.wave.nAvgBytesPerSec = pcm.wave.nBlockAlign * format.sampleRate;
  pcm.wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
  pcm.wave.cbSize = kPcmExtraSize;
  pcm.captureBuffers = kCaptureBuffers;
  pcm.bufferBytes = kCaptureBufferBytes;
  pcm.readSize = 0;
  return pcm;
}

bool CRTPBaseDev::OnMicAudio(ByteView pcm) {
  bool sent = false;
  for (size_t at = 0; micEncoder_ && at + kMicPieceBytes <= pcm.size(); at += kMicPieceBytes) {
    if (const auto piece = micEncoder_->Encode(pcm.subspan(at, kMicPieceBytes))) {
      sent = SendTalkData(*piece);
    }
  }
  return sent;
}

void CRTPBaseDev::OnWavAudio(ByteView data, bool firstBlock, CWCapThread& reader) {
  const size_t piece = wavFormat_.bitsPerSample / 8 * kWavPieceSamples;
  if (piece == 0 || !wavEncoder_) return;
  for (size_t at = 0; at < data.size(); at += piece) {
    if (reader.IsStopRequested()) return;
    if (const auto encoded =
            wavEncoder_->Encode(data.subspan(at, std::min(piece, data.size() - at)))) {
      SendTalkData(*encoded);
    }
    // The first block goes out at once, so that the camera has some in hand; then it is paced.
    if (!firstBlock && !reader.Pause(kWavPiecePause)) return;
  }
}

void CRTPBaseDev::OnWavEnd() {
  {
    const Guard state(stateLock_);
    if (state_.talking != TalkSource::WavFile) return;
    state_.talking = TalkSource::None;
  }
  // The reader is done with its encoder. The next start or end of a talk waits for this thread.
  wavEncoder_.reset();
  CloseTalkChannel();
}

}  // namespace corvana
