// Talk and audio of a native device: from the microphone, from the host, and a group's pieces.

#include <algorithm>

#include "devices/native/morvexa_dev.h"

namespace corvana {
namespace {

using native::CAudioBatch;

// Audio goes to the server in the format that it named for the session.
int SendInSessionFormat(CNativeSession& session, ByteView bytes) {
  const kelvaro::AudioFormat& format = session.Get().audio;
  return session.Get().SendAudio(format.codec, format.channels, format.bits, format.rate,
                                 bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

DeviceResult CMorvexaDev::Talk(bool on) {
  const Guard users(usersLock_);
  if (users_.audioActive == on) return DeviceResult::Done;
  if (!on) {
    // The talk ends here even when the server cannot be told of it.
    EndAudio();
    if (HasSharedSession()) return DoneIf(SendSessionType(SessionTypeMask(users_)));
    CloseAudioSession();
    return DeviceResult::Done;
  }
  const bool shared = HasSharedSession();
  Users told = users_;
  told.audioActive = true;
  if (shared ? !SendSessionType(SessionTypeMask(told)) : !OpenAudioSession()) {
    return DeviceResult::Failed;
  }
  const auto session = CurrentSession();
  if (session && StartMicrophone(session->Get().audio)) {
    users_.audioActive = true;
    return DeviceResult::Done;
  }
  if (shared) {
    SendSessionType(SessionTypeMask(users_));
  } else {
    CloseAudioSession();
  }
  return DeviceResult::Failed;
}

DeviceResult CMorvexaDev::TalkOpen(uint32_t* codec, native::TalkFormat* format) {
  const Guard users(usersLock_);
  const auto session = CurrentSession();
  if (!codec || !format || users_.audioActive || !session) return DeviceResult::Failed;
  Users told = users_;
  told.audioActive = true;
  if (!SendSessionType(SessionTypeMask(told))) return DeviceResult::Failed;
  users_.audioActive = true;
  const kelvaro::AudioFormat& audio = session->Get().audio;
  *format = native::TalkFormatOf(audio.rate);
  if (const auto id = native::TalkCodecOf(audio.codec)) *codec = *id;
  return DeviceResult::Done;
}

DeviceResult CMorvexaDev::TalkData(const uint8_t* data, uint32_t length) {
  const Guard users(usersLock_);
  const auto session = CurrentSession();
  if (!session) return DeviceResult::Failed;
  return DoneIf(SendInSessionFormat(*session, ByteView(data, length)) == 0);
}

DeviceResult CMorvexaDev::TalkClose() {
  bool told = true;
  bool ended = false;
  {
    const Guard users(usersLock_);
    if (!users_.audioActive) return DeviceResult::Done;
    EndAudio();
    if (!CurrentSession()) return DeviceResult::Done;
    const uint32_t mask = SessionTypeMask(users_);
    told = SendSessionType(mask);
    ended = mask == 0 && users_.audioSession;
  }
  // The audio session had no other user; the device starts afresh, outside the users lock.
  if (ended) Reset();
  return DoneIf(told);
}

DeviceResult CMorvexaDev::SendAudioPieces(uint32_t length, const uint8_t* data) {
  if (!data && length > 0) return DeviceResult::Failed;
  const ByteView piece(data, length);
  const Guard users(usersLock_);
  // What the batch holds goes out first when the piece does not fit behind it.
  if (!audioBatch_.Fits(piece.size() + CAudioBatch::kPieceHeaderSize)) FlushAudioBatch();
  if (!audioBatch_.AppendPiece(piece)) return DeviceResult::Failed;
  if (audioBatch_.IsDue()) FlushAudioBatch();
  return DeviceResult::Done;
}

DeviceResult CMorvexaDev::AudioOn() {
  const Guard users(usersLock_);
  if (users_.audioActive) return DeviceResult::Done;
  if (!HasSharedSession() && !CurrentSession()) {
    if (!OpenAudioSession()) return DeviceResult::Failed;
    CurrentSession()->Get().NextMessage();
  } else {
    Users told = users_;
    told.audioActive = true;
    if (!SendSessionType(SessionTypeMask(told))) return DeviceResult::Failed;
  }
  ++users_.audio;
  users_.audioActive = true;
  return DeviceResult::Done;
}

DeviceResult CMorvexaDev::AudioOff() {
  const Guard users(usersLock_);
  users_.audio = std::max(users_.audio - 1, 0);
  if (users_.audio > 0 || !users_.audioActive) return DeviceResult::Done;
  EndAudio();
  if (HasSharedSession()) return DoneIf(SendSessionType(SessionTypeMask(users_)));
  CloseAudioSession();
  return DeviceResult::Done;
}

// The capture thread's: the encoder and the microphone batch are its own while it runs, and the
// session is taken afresh for each send.
void CMorvexaDev::OnMicAudio(std::span<const uint8_t> pcm, void* context) {
  auto& device = *static_cast<CMorvexaDev*>(context);
  CAudioBatch& batch = device.micBatch_;
  for (size_t at = 0; at + native::kMicPieceSize <= pcm.size(); at += native::kMicPieceSize) {
    const auto output = device.encoder_.Encode(pcm.subspan(at, native::kMicPieceSize));
    if (!output) continue;
    // The codec's piece header stands in front of the length that it reports.
    const ByteView piece(output->data(), output->size() + CSonvelt::kPieceHeaderSize);
    if (!batch.Fits(piece.size())) device.SendBatch(batch);
    if (!batch.Append(piece)) continue;
    if (batch.IsDue()) device.SendBatch(batch);
  }
}

bool CMorvexaDev::StartMicrophone(const kelvaro::AudioFormat& format) {
  const auto codec = native::TalkCodecOf(format.codec);
  const WAVEFORMATEX capture = native::CaptureFormatOf(format.rate);
  const uint32_t rate = capture.nSamplesPerSec;
  // The encoder is ready before the first callback can want it.
  if (!codec || !encoder_.Open("", *codec, 1, rate * 8, rate, 1, 16)) return false;
  micBatch_.Clear();
  if (mic_.Start(capture, native::kCaptureBuffers, native::kCaptureBufferSize, false, &OnMicAudio,
                 this)) {
    return true;
  }
  encoder_.Close();
  return false;
}

void CMorvexaDev::StopMicrophone() {
  mic_.Capture().Close();
  mic_.RequestStop();
  if (!mic_.WaitForStop(kMicStopLimit)) mic_.StopAndJoin();
  encoder_.Close();
  micBatch_.Clear();
}

void CMorvexaDev::EndAudio() {
  StopMicrophone();
  users_.audioActive = false;
}

bool CMorvexaDev::HasSharedSession() const {
  return users_.live > 0 || users_.session > 0 || (CurrentSession() && !users_.audioSession);
}

bool CMorvexaDev::OpenAudioSession() {
  const auto port = PortOf(0);
  if (!port) return false;
  std::shared_ptr<CNativeSession> session =
      CNativeSession::Open({Settings().host.Str(), *port, 1, address_.Str(), Settings().user.Str(),
                            Settings().password.Str(), kelvaro::SessionMode::Audio});
  if (!session) return false;
  const std::lock_guard guard(sessionMutex_);
  session_ = std::move(session);
  users_.audioSession = true;
  return true;
}

void CMorvexaDev::CloseAudioSession() {
  if (!users_.audioSession) return;
  std::shared_ptr<CNativeSession> closing;
  {
    const std::lock_guard guard(sessionMutex_);
    closing = std::move(session_);
  }
  users_.audioSession = false;
}

void CMorvexaDev::SendBatch(CAudioBatch& batch) {
  if (batch.Fill() > 0) {
    if (const auto session = CurrentSession()) SendInSessionFormat(*session, batch.Bytes());
  }
  batch.Clear();
}

void CMorvexaDev::FlushAudioBatch() {
  SendBatch(audioBatch_);
  // No thread reads an audio session; what the server sends on it is taken here.
  if (users_.audioSession) {
    if (const auto session = CurrentSession()) session->Get().NextMessage();
  }
}

}  // namespace corvana
