#include "devices/rtsp/rtp_rtsp.h"

#include <algorithm>
#include <iterator>

#include "streaming/rtsp/base_http.h"
#include "streaming/rtsp/base_tcp.h"

namespace corvana {

// What the worker's thread does with each command; other codes are dropped. The stop is the
// thread's own.
const CRTPRTSP::CommandEntry CRTPRTSP::kCommands[] = {
    {DEVCMD_CONNECT_VIDEO,
     [](CRTPRTSP& w, QueuedCommand& c) { w.Connect(static_cast<uint32_t>(c.p1)); }},
    // The receiver asks for this when its data stops; p1 says whether to open again.
    {DEVCMD_DISCONNECT_VIDEO, [](CRTPRTSP& w, QueuedCommand& c) { w.Disconnect(c.p1 != 0); }},
    {DEVCMD_RTSP_REFRESH,
     [](CRTPRTSP& w, QueuedCommand&) {
       if (w.client_) w.client_->SendKeepAlive();
     }},
    {DEVCMD_TALK_OPEN,
     [](CRTPRTSP& w, QueuedCommand&) {
       if (w.client_) w.client_->SendBackchannelSetup();
     }},
    {DEVCMD_TALK_CLOSE,
     [](CRTPRTSP& w, QueuedCommand&) {
       // What the camera can take still goes; what awaits the answer goes no more.
       w.ReleaseHeldAudio();
       w.DropHeldAudio();
       if (w.client_) w.client_->SendBackchannelTeardown();
     }},
    {DEVCMD_AUDIO_DATA, [](CRTPRTSP& w, QueuedCommand& c) { w.SendAudio(c); }},
};

CRTPRTSP::CRTPRTSP(IRtspChannel& channel, DeviceOwner owner, const DeviceSettings& settings,
                   const HostCallbacks& callbacks, const RtspSessionOptions& options)
    : CBaseDev(std::move(owner), settings, callbacks), channel_(channel), options_(options) {}

CRTPRTSP::~CRTPRTSP() {
  StopAndJoin();
  Disconnect(false);
}

void CRTPRTSP::RequestStop() {
  closing_ = true;
  CBaseDev::RequestStop();
}

std::string CRTPRTSP::WorkerName() const {
  return std::string(Settings().key.View()).append(kNameSuffix);
}

std::optional<TalkFormat> CRTPRTSP::GetTalkFormat() const {
  const PlainGuard guard(sessionMutex_);
  if (!backchannel_ || !talkFormat_.IsValid()) return std::nullopt;
  return talkFormat_;
}

void CRTPRTSP::RefreshRoute() {
  const std::lock_guard guard(receiverMutex_);
  if (receiver_) receiver_->SetRoute(channel_.Session().route);
}

bool CRTPRTSP::OnThreadRun() {
  ReleaseHeldAudio();
  const QueuedCommandPtr command =
      Commands().Pop(heldAudio_.empty() ? kCommandWait : kHeldAudioPoll);
  if (!command) return true;
  if (command->code == DEVCMD_STOP) {
    Disconnect(false);
    return false;
  }
  const auto entry = std::ranges::find(kCommands, command->code, &CommandEntry::code);
  if (entry != std::end(kCommands)) entry->run(*this, *command);
  return true;
}

bool CRTPRTSP::Connect(uint32_t stream) {
  stream_ = stream;
  const auto fail = [this] {
    Disconnect(!closing_);
    return false;
  };
  if (closing_) return fail();
  std::optional<std::string> url = channel_.BuildStreamUrl();
  if (!url || closing_) return fail();
  url_ = std::move(*url);
  address_ = ParseUrl(url_, Settings().host.View(), Settings().port);
  if (closing_) return fail();
  // Only a camera of its own kind would act on it; the session asks for metadata by its options.
  channel_.HasMetadataRequest();
  if (closing_) return fail();
  const bool backchannel = channel_.WantsBackchannel(stream);
  {
    const PlainGuard guard(sessionMutex_);
    backchannel_ = backchannel;
  }
  if (closing_) return fail();

  const int32_t pathIndex = channel_.Session().pathIndex;
  const auto index = static_cast<size_t>(pathIndex);
  if (pathIndex < 0 || index >= Settings().transports.size()) return fail();
  const RtspTransport transport = Settings().transports[index];
  if (!CreateClient(transport) || !StartReceiver(transport)) return fail();
  OnConnected();
  return true;
}

bool CRTPRTSP::CreateClient(RtspTransport transport) {
  switch (transport) {
    case RtspTransport::Tcp:
      client_ = std::make_unique<CBaseTCP>(Owner(), Settings(), Callbacks(), &Commands());
      break;
    case RtspTransport::Http:
      client_ = std::make_unique<CBaseHTTP>(Owner(), Settings(), Callbacks(), &Commands());
      break;
    default: return false;
  }
  RtspOpenParams params{.host = address_.host,
                        .port = address_.port,
                        .url = url_,
                        .path = address_.path,
                        .user = address_.user,
                        .password = address_.password};
  bool backchannel = false;
  {
    const PlainGuard guard(sessionMutex_);
    backchannel = backchannel_;
  }
  params.ignoreQop = options_.ignoreQop;
  params.setUpBackchannel = options_.setUpBackchannel;
  params.metadataWanted = options_.metadataWanted;
  // The open carries a switch to Digest out, so that the next attempt begins with it.
  const bool opened = client_->Open(params, options_.authMode, backchannel, closing_);
  {
    const PlainGuard guard(sessionMutex_);
    backchannel_ = backchannel;
  }
  if (!opened) return false;
  client_->SetNetworkOrder(true);
  return true;
}

bool CRTPRTSP::StartReceiver(RtspTransport transport) {
  std::unique_ptr<CBaseRTP> receiver = MakeRtpReceiver(transport);
  if (!receiver) return false;
  receiver->SetOnvifEventConfig(options_.events);
  // Under the lock, so that a route given meanwhile is not overwritten by the one read here.
  const std::lock_guard guard(receiverMutex_);
  if (!receiver->Start(client_->ReceiverSession(), *client_, client_->ReceivingConnection(),
                       channel_.Session().route, &channel_.Frames())) {
    return false;
  }
  receiver_ = std::move(receiver);
  return true;
}

void CRTPRTSP::OnConnected() {
  bool backchannel = false;
  {
    const PlainGuard guard(sessionMutex_);
    talkFormat_ = {};
    backchannel = backchannel_;
    if (backchannel) {
      const SdpBackchannel& offered = client_->Backchannel();
      talkFormat_.codec = static_cast<uint32_t>(offered.codec);
      talkFormat_.bitRate = offered.params.bitRate;
      talkFormat_.sampleRate = offered.params.sampleRate;
      talkFormat_.channels = offered.params.channels;
      talkFormat_.bitsPerSample = offered.params.bitsPerSample;
    }
  }
  if (backchannel) channel_.OnBackchannelReady();
}

void CRTPRTSP::Disconnect(bool retry) {
  std::unique_ptr<CBaseRTP> receiver;
  {
    const std::lock_guard guard(receiverMutex_);
    receiver = std::move(receiver_);
  }
  // A receiver whose thread does not end in time is still deleted here: its destructor waits.
  if (receiver) receiver->Stop();
  receiver.reset();
  // A TEARDOWN only when the session is opened again; a failed open's connection is closed
  // already, so the attempt does nothing there.
  if (client_) client_->Disconnect(retry);
  client_.reset();
  Reset();
  if (!retry || !WaitToRetry()) return;
  QueueCommand(DEVCMD_CONNECT_VIDEO, stream_);
}

bool CRTPRTSP::WaitToRetry() {
  const Clock::TimePoint end = Clock::Now() + kRetryPause;
  for (Clock::Duration left = kRetryPause; left > 0s; left = end - Clock::Now()) {
    // The channel sets the flag just before it posts the stop.
    if (!Pause(std::min<Clock::Duration>(left, kRetryStep)) || closing_) return false;
    const QueuedCommand* next = Commands().Peek();
    if (!next) continue;
    if (next->code == DEVCMD_STOP) return false;  // handled next
    if (next->code == DEVCMD_DISCONNECT_VIDEO) {
      const QueuedCommandPtr disconnect = Commands().Pop();
      ReportResult(*disconnect, DeviceResult::Done);
      return false;
    }
  }
  return true;
}

void CRTPRTSP::SendAudio(const QueuedCommand& command) {
  // Only this thread changes the receiver, so it reads it without the lock.
  if (!client_ || !receiver_) return;
  const ByteView block =
      command.payload.View().first(std::min<size_t>(command.p2, command.payload.Size()));
  // Held audio goes first, so that the camera hears it in order.
  ReleaseHeldAudio();
  const bool awaited = client_->BackchannelSetupPending();
  if (client_->Channels(Track::Backchannel).rtp >= 0) {
    receiver_->SendRtp(block);
  } else if (awaited) {
    HoldAudio(block);
  }
}

void CRTPRTSP::HoldAudio(ByteView block) {
  uint64_t limit = 0;
  {
    const PlainGuard guard(sessionMutex_);
    limit = uint64_t{talkFormat_.sampleRate} * talkFormat_.channels * talkFormat_.bitsPerSample /
            8 * static_cast<uint64_t>(kHeldAudio.count());
  }
  if (block.empty() || block.size() > limit) return;
  while (heldBytes_ + block.size() > limit) {
    heldBytes_ -= heldAudio_.front().size();
    heldAudio_.pop_front();
  }
  heldAudio_.emplace_back(block.begin(), block.end());
  heldBytes_ += block.size();
}

void CRTPRTSP::ReleaseHeldAudio() {
  if (heldAudio_.empty()) return;
  // Read in this order: the answer sets the channels before it ends the wait.
  const bool awaited = client_ && client_->BackchannelSetupPending();
  if (client_ && receiver_ && client_->Channels(Track::Backchannel).rtp >= 0) {
    for (const ByteVector& block : heldAudio_) receiver_->SendRtp(block);
  } else if (awaited) {
    return;
  }
  DropHeldAudio();
}

void CRTPRTSP::DropHeldAudio() {
  heldAudio_.clear();
  heldBytes_ = 0;
}

void CRTPRTSP::Reset() {
  DropHeldAudio();
  url_.clear();
  address_ = {};
  const PlainGuard guard(sessionMutex_);
  talkFormat_ = {};
}

}  // namespace corvana
