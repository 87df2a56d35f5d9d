#include "devices/audio/group_audio_server.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "devices/audio/wav_file.h"

namespace corvana {
namespace {

constexpr uint32_t kCodecFlag = 1;
constexpr WORD kPcmTag = 1;

WAVEFORMATEX MicFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = kPcmTag;
  format.nChannels = CGroupAudioServer::kChannels;
  format.nSamplesPerSec = CGroupAudioServer::kMicSampleRate;
  format.wBitsPerSample = CGroupAudioServer::kBitsPerSample;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return format;
}

// The reader would find out only on its own thread, after the members have been told to listen.
bool IsPlayableWav(std::string_view path) {
  struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(std::string(path).c_str(), "rb"));
  return file && FindWavData(*file).has_value();
}

// While a device relays, the group takes its records and answers for its host.
void IgnoreResult(CommandRecord*, void*) {}
int IgnoreNotification(JXW_NOTIFY_DATA*, void*) { return 1; }

}  // namespace

CGroupAudioServer::CGroupAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                     const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {}

CGroupAudioServer::~CGroupAudioServer() {
  // No command may start a source while the last one ends.
  StopAndJoin();
  Detach();
}

DeviceResult CGroupAudioServer::ExecCommand(const CommandRecord& command) {
  if (command.code != DEVCMD_AUDIO_ON || command.p2 == 0) return CBaseDev::ExecCommand(command);
  return QueueWithTextCopy(command);
}

bool CGroupAudioServer::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kCommandWait);
  if (!command) return true;
  const Guard source(sourceLock_);
  switch (command->code) {
    case DEVCMD_AUDIO_ON:
      switch (static_cast<SourceMode>(command->p1)) {
        case SourceMode::Microphone: StartMicSource(); break;
        case SourceMode::WavFile: StartWavSource(TextParam(command->p2), command->p3 != 0); break;
        case SourceMode::Relay: StartRelaySource(); break;
        default: break;  // no source of that kind: the running one goes on
      }
      break;
    case DEVCMD_AUDIO_OFF: StopSource(mode_); break;
    case DEVCMD_STOP:
      if (sourceActive_) StopSource(mode_);
      return false;
    default: break;
  }
  return true;
}

DeviceResult CGroupAudioServer::StartMicSource() {
  return StartEncoded(SourceMode::Microphone, {}, false);
}

DeviceResult CGroupAudioServer::StartWavSource(std::string_view path, bool loop) {
  return StartEncoded(SourceMode::WavFile, path, loop);
}

DeviceResult CGroupAudioServer::StartEncoded(SourceMode mode, std::string_view path, bool loop) {
  // One source at a time: the microphone's device opens only once the last capture has closed.
  if (sourceActive_) StopSource(mode_);
  mode_ = mode;
  if (!HasMembers()) return DeviceResult::Done;
  const bool wav = mode == SourceMode::WavFile;
  if (wav && !IsPlayableWav(path)) return DeviceResult::Failed;
  PrepareMembers();
  // A thread that outlasted its stop's wait still reads the codec, so it goes first.
  micThread_.StopAndJoin();
  wavThread_.StopAndJoin();
  codec_ = std::make_shared<CSonvelt>();
  if (!codec_->Open("", kCodec, kCodecFlag, kBitRate, wav ? kWavSampleRate : kMicSampleRate,
                    kChannels, kBitsPerSample)) {
    FailStart();
    return DeviceResult::Failed;
  }
  const bool started =
      wav ? wavThread_.Start(path, &EncodeWavPcm, &OnWavEnd, this, loop)
          : micThread_.Start(MicFormat(), kCaptureBuffers, kPieceBytes, false, &EncodeMicPcm, this);
  if (!started) {
    FailStart();
    return DeviceResult::Failed;
  }
  sourceActive_ = true;
  return DeviceResult::Done;
}

void CGroupAudioServer::FailStart() {
  codec_.reset();
  ReleaseMembers();
}

DeviceResult CGroupAudioServer::StartRelaySource() {
  if (sourceActive_) StopSource(mode_);
  mode_ = SourceMode::Relay;
  if (!HasMembers()) return DeviceResult::Done;
  CBaseDev* relay = nullptr;
  {
    const Guard members(memberLock_);
    relay = relaySource_;
  }
  if (!relay) return DeviceResult::Failed;
  PrepareMembers();
  // Outside memberLock_: the exchange waits for the relay's calls, which broadcast under it.
  savedCallbacks_ =
      relay->ExchangeCallbacks({&OnRelayFrame, &IgnoreResult, &IgnoreNotification, this});
  relaying_ = relay;
  const std::string_view key = relay->Settings().key.View();
  if (!relay->IsThreadRunning()) relay->PostCommand(key, DEVCMD_START);
  relay->PostCommand(key, DEVCMD_CONNECT_AUDIO);
  sourceActive_ = true;
  return DeviceResult::Done;
}

DeviceResult CGroupAudioServer::StopSource(SourceMode mode) {
  switch (mode) {
    case SourceMode::Microphone: return StopMicSource();
    case SourceMode::WavFile: return StopWavSource();
    case SourceMode::Relay: return StopRelaySource();
    case SourceMode::None: break;
  }
  return DeviceResult::Done;
}

// Each stop ends its source whether or not members are left, so nothing stays open.
DeviceResult CGroupAudioServer::StopMicSource() {
  if (!micThread_.IsStopRequested()) {
    micThread_.Capture().Close();
    micThread_.RequestStop();
    micThread_.WaitForStop(kMicStopWait);
  }
  if (!micThread_.IsRunning()) codec_.reset();
  ReleaseMembers();
  sourceActive_ = false;
  return DeviceResult::Done;
}

DeviceResult CGroupAudioServer::StopWavSource() {
  if (!wavThread_.IsStopRequested()) {
    wavThread_.RequestStop();
    wavThread_.WaitForStop(kWavStopWait);
  }
  if (!wavThread_.IsRunning()) codec_.reset();
  ReleaseMembers();
  sourceActive_ = false;
  return DeviceResult::Done;
}

DeviceResult CGroupAudioServer::StopRelaySource() {
  EndRelay();
  ReleaseMembers();
  sourceActive_ = false;
  return DeviceResult::Done;
}

void CGroupAudioServer::EndRelay() {
  CBaseDev* relay = std::exchange(relaying_, nullptr);
  if (!relay) return;
  const std::string_view key = relay->Settings().key.View();
  relay->PostCommand(key, DEVCMD_DISCONNECT_AUDIO);
  if (relay->IsThreadRunning()) relay->PostCommand(key, DEVCMD_STOP);
  // Once this returns, no call of the relay's reaches this server any more.
  relay->ExchangeCallbacks(savedCallbacks_);
  savedCallbacks_ = {};
}

// Under sourceLock_: a relay source that stops being one while it relays ends the source.
void CGroupAudioServer::DropRelaySource(CBaseDev& device) {
  if (relaying_ == &device) StopRelaySource();
  const Guard members(memberLock_);
  if (relaySource_ == &device) relaySource_ = nullptr;
}

void CGroupAudioServer::PrepareMembers() {
  const Guard members(memberLock_);
  for (const auto& [member, sender] : members_) sender->Tell(CDevice::Kind::AudioOn);
}

void CGroupAudioServer::ReleaseMembers() {
  const Guard members(memberLock_);
  for (const auto& [member, sender] : members_) sender->Tell(CDevice::Kind::AudioOff);
}

bool CGroupAudioServer::HasMembers() const {
  const Guard members(memberLock_);
  return !members_.empty();
}

bool CGroupAudioServer::AddMember(CBaseDev& member) {
  const Guard source(sourceLock_);
  const Guard members(memberLock_);
  if (members_.contains(&member)) return false;
  auto sender = std::make_unique<CDevice>(member);
  if (!sender->Start()) return false;
  // A member that joins a running source hears it from now on.
  if (sourceActive_) sender->Tell(CDevice::Kind::AudioOn);
  members_.emplace(&member, std::move(sender));
  return true;
}

bool CGroupAudioServer::SetRelaySource(CBaseDev& member) {
  const Guard source(sourceLock_);
  const Guard members(memberLock_);
  if (relaySource_) return false;
  relaySource_ = &member;
  return true;
}

bool CGroupAudioServer::RemoveMember(CBaseDev& member) {
  const Guard source(sourceLock_);
  bool relay = false;
  {
    const Guard members(memberLock_);
    relay = relaySource_ == &member;
  }
  if (relay) {
    DropRelaySource(member);
    return true;
  }
  const Guard members(memberLock_);
  Senders leaving;
  if (auto found = members_.extract(&member)) leaving.insert(std::move(found));
  Retire(std::move(leaving), sourceActive_);
  return true;
}

bool CGroupAudioServer::RemoveAllMembers() {
  const Guard source(sourceLock_);
  const Guard members(memberLock_);
  Retire(std::exchange(members_, {}), sourceActive_);
  return true;
}

bool CGroupAudioServer::Forget(CBaseDev& device) {
  const Guard source(sourceLock_);
  DropRelaySource(device);
  const Guard members(memberLock_);
  Senders leaving;
  if (auto found = members_.extract(&device)) leaving.insert(std::move(found));
  Retire(std::move(leaving), sourceActive_);
  return true;
}

void CGroupAudioServer::Detach() {
  const Guard source(sourceLock_);
  if (sourceActive_ || relaying_) StopSource(mode_);
  const Guard members(memberLock_);
  relaySource_ = nullptr;
  Retire(std::exchange(members_, {}), false);
}

bool CGroupAudioServer::IsInUse() const {
  if (CBaseDev::IsInUse()) return true;
  const Guard members(memberLock_);
  return std::ranges::any_of(members_,
                             [](const auto& entry) { return entry.second->IsRunning(); }) ||
         std::ranges::any_of(departed_, [](const auto& sender) { return sender->IsRunning(); });
}

void CGroupAudioServer::Retire(Senders senders, bool closeAudio) {
  // Those that have ended are joined at once.
  std::erase_if(departed_, [](const auto& sender) { return !sender->IsRunning(); });
  while (!senders.empty()) {
    std::unique_ptr<CDevice> sender = std::move(senders.extract(senders.begin()).mapped());
    sender->Leave(closeAudio);
    departed_.push_back(std::move(sender));
  }
}

void CGroupAudioServer::EncodeMicPcm(std::span<const uint8_t> pcm, void* context) {
  auto& server = *static_cast<CGroupAudioServer*>(context);
  // Only whole pieces: the rest of a chunk is dropped.
  for (size_t offset = 0; offset + kPieceBytes <= pcm.size(); offset += kPieceBytes) {
    server.EncodePiece(pcm.subspan(offset, kPieceBytes));
  }
}

void CGroupAudioServer::EncodeWavPcm(std::span<const uint8_t> data, void* user, bool firstBlock,
                                     CWCapThread& reader) {
  auto& server = *static_cast<CGroupAudioServer*>(user);
  for (size_t offset = 0; offset < data.size(); offset += kPieceBytes) {
    if (reader.IsStopRequested()) return;
    server.EncodePiece(data.subspan(offset, std::min(kPieceBytes, data.size() - offset)));
    // The first block fills the members' buffers; the rest keeps pace with the playing.
    if (!firstBlock && !reader.Pause(kWavPiecePause)) return;
  }
}

void CGroupAudioServer::OnWavEnd(void* user) {
  static_cast<CGroupAudioServer*>(user)->NotifyHost();
}

int CGroupAudioServer::OnRelayFrame(FrameRecord* record, void* context) {
  if (record && record->type == FrameRecordType::Audio) {
    static_cast<CGroupAudioServer*>(context)->Broadcast(record->Audio().data.View());
  }
  // The record stays the relay's, whatever kind of device it is.
  return 0;
}

void CGroupAudioServer::EncodePiece(std::span<const uint8_t> pcm) {
  if (const auto piece = codec_->Encode(pcm)) Broadcast(*piece);
}

bool CGroupAudioServer::Broadcast(ByteView data) {
  const Guard members(memberLock_);
  if (members_.empty()) return false;
  // One copy for all: the last sender to be done with it frees it.
  const auto piece = std::make_shared<const ByteVector>(data.begin(), data.end());
  for (const auto& [member, sender] : members_) sender->Push(piece);
  return true;
}

CGroupAudioServer::CDevice::~CDevice() { StopAndJoin(); }

bool CGroupAudioServer::CDevice::Start() {
  return CThread::Start(ThreadName("GAServer::CDevice-", member_.Settings().key.View()));
}

void CGroupAudioServer::CDevice::Push(Piece piece) {
  {
    const std::lock_guard guard(queueMutex_);
    if (leaving_) return;
    // Live sound that is late is worth less than what comes now.
    if (pieces_ >= kSenderQueueDepth) {
      const auto oldest = std::ranges::find(queue_, Kind::Piece, &Item::kind);
      queue_.erase(oldest);
      --pieces_;
    }
    queue_.push_back({Kind::Piece, std::move(piece)});
    ++pieces_;
  }
  arrived_.notify_one();
}

void CGroupAudioServer::CDevice::Tell(Kind kind) {
  {
    const std::lock_guard guard(queueMutex_);
    if (leaving_) return;
    queue_.push_back({kind, nullptr});
  }
  arrived_.notify_one();
}

void CGroupAudioServer::CDevice::Leave(bool closeAudio) {
  {
    const std::lock_guard guard(queueMutex_);
    leaving_ = true;
    ClearQueue();
    if (closeAudio) queue_.push_back({Kind::AudioOff, nullptr});
    if (!queue_.empty()) farewell_.emplace(member_);
  }
  arrived_.notify_all();
}

void CGroupAudioServer::CDevice::ClearQueue() {
  std::erase_if(queue_, [](const Item& item) { return item.kind == Kind::Piece; });
  pieces_ = 0;
}

void CGroupAudioServer::CDevice::RequestStop() {
  CThread::RequestStop();
  // Under the queue's mutex, so that the wait cannot miss it.
  const std::lock_guard guard(queueMutex_);
  arrived_.notify_all();
}

bool CGroupAudioServer::CDevice::OnThreadRun() {
  Item item;
  std::optional<CBaseDev::Visit> visit;
  {
    std::unique_lock lock(queueMutex_);
    arrived_.wait(lock, [this] { return !queue_.empty() || leaving_ || IsStopRequested(); });
    // A sender that has left ends once it has told its member all.
    if (queue_.empty()) return !leaving_;
    item = std::move(queue_.front());
    queue_.pop_front();
    if (item.kind == Kind::Piece) --pieces_;
    // Taken under the mutex that Leave takes, so the member cannot be let go of before the call.
    if (!farewell_) visit.emplace(member_);
  }
  Deliver(item);
  return true;
}

void CGroupAudioServer::CDevice::OnThreadExit() {
  {
    const std::lock_guard guard(queueMutex_);
    farewell_.reset();
  }
  CThread::OnThreadExit();
}

void CGroupAudioServer::CDevice::Deliver(const Item& item) {
  const std::string_view key = member_.Settings().key.View();
  switch (item.kind) {
    case Kind::Piece: {
      CommandRecord command{
          .code = DEVCMD_AUDIO_DATA, .p2 = item.piece->size(), .p3 = ToParam(item.piece->data())};
      // The member's own entry copies what it keeps; a refused piece is simply done with.
      member_.ExecCommand(command);
      break;
    }
    case Kind::AudioOn:
      if (!member_.IsThreadRunning()) member_.PostCommand(key, DEVCMD_START);
      member_.PostCommand(key, DEVCMD_AUDIO_ON);
      break;
    case Kind::AudioOff:
      if (member_.IsThreadRunning()) member_.PostCommand(key, DEVCMD_AUDIO_OFF);
      break;
  }
}

GroupAudioServer MakeGroupAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                      const HostCallbacks& callbacks) {
  auto server = std::make_unique<CGroupAudioServer>(std::move(owner), settings, callbacks);
  IGroupAudio* group = server.get();
  return {std::move(server), group};
}

}  // namespace corvana
