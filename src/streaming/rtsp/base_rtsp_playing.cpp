// What CBaseRTSP does while its session plays: keep-alives, the ONVIF audio backchannel, and the
// posts that ask the session worker to act.

#include "foundation/text/strings.h"
#include "streaming/rtsp/base_rtsp.h"
#include "streaming/rtsp/rtsp_tunnel.h"

namespace corvana {
namespace {

constexpr std::string_view kPostSuffix = "-rtsp";
constexpr uint64_t kReconnect = 1;

}  // namespace

bool CBaseRTSP::SetupBackchannel(CSecureSock& sending, CSecureSock& receiving,
                                 const StopFlag& stop) {
  if (!flags_.backchannel) return false;
  if (backchannel_.codec == MediaFormatCode::None) return true;
  return SetupTrack(Track::Backchannel, sending, receiving, stop);
}

bool CBaseRTSP::SendBackchannelSetup() {
  if (!flags_.backchannel) return false;
  if (backchannel_.codec == MediaFormatCode::None) return true;
  // Both are set before the request goes, so that no answer can come before them.
  backchannelSetupCSeq_ = CSeq() + 1;
  backchannelSetupPending_ = true;
  const bool sent = SendRequest(SendingConnection(), RtspRequest::SetupBackchannel,
                                TrackUrl(Track::Backchannel), true, nullptr, kSendTimeout) != 0;
  if (!sent) backchannelSetupPending_ = false;
  return sent;
}

bool CBaseRTSP::SendBackchannelTeardown() {
  if (!flags_.backchannel) return false;
  // A SETUP still unanswered belongs to the talk that ends: its late answer must not bring the
  // channels back.
  backchannelSetupCSeq_ = 0;
  backchannelSetupPending_ = false;
  if (backchannel_.codec == MediaFormatCode::None || Channels(Track::Backchannel).rtp < 0) {
    return true;
  }
  // From now on no backchannel RTP goes out.
  SetChannels(Track::Backchannel, {});
  return SendRequest(SendingConnection(), RtspRequest::BackchannelTeardown,
                     TrackUrl(Track::Backchannel), true, nullptr, kBackchannelTeardownTimeout) != 0;
}

bool CBaseRTSP::SendKeepAlive() {
  return SendRequest(SendingConnection(), RtspRequest::KeepAlive, params_.url, false, nullptr,
                     kSendTimeout) != 0;
}

bool CBaseRTSP::SendBackchannelPacket(ByteView packet, Milliseconds timeout) {
  // The tunnel's server reads everything on the POST connection as base64.
  const std::string encoded = tunnelled_ ? EncodeTunnelled(AsText(packet)) : std::string();
  const ByteView wire = tunnelled_ ? AsBytes(encoded) : packet;
  return SendWhole(SendingConnection(), wire, timeout);
}

bool CBaseRTSP::SendAnswer(std::string_view answer, Milliseconds timeout) {
  return SendBackchannelPacket(AsBytes(answer), timeout);
}

bool CBaseRTSP::ParseBackchannelReply(std::string_view reply) {
  // Only the camera's acceptance of a backchannel SETUP speaks of its channels; a keep-alive's
  // answer leaves them. It is known by its own CSeq, since a keep-alive may have gone out after the
  // SETUP and before its answer came.
  const uint32_t setup = backchannelSetupCSeq_;
  if (setup == 0 || !corvana::CheckReplyOK(reply, setup)) return false;
  const std::optional<ChannelPair> channels = ParseInterleavedChannels(reply);
  SetChannels(Track::Backchannel, channels.value_or(ChannelPair::DefaultFor(Track::Backchannel)));
  return channels.has_value();
}

void CBaseRTSP::EndBackchannelSetupWait(std::string_view reply) {
  const uint32_t setup = backchannelSetupCSeq_;
  if (setup != 0 && CheckReplyCSeq(reply, setup)) backchannelSetupPending_ = false;
}

bool CBaseRTSP::OnKeepAliveDue() { return Post(DEVCMD_RTSP_REFRESH, 0); }

void CBaseRTSP::OnReplyInStream(std::string_view reply) {
  // Only the backchannel SETUP's acceptance changes channels; a refused SETUP is awaited no longer
  // all the same.
  ParseBackchannelReply(reply);
  EndBackchannelSetupWait(reply);
}

bool CBaseRTSP::RequestReconnect() { return Post(DEVCMD_DISCONNECT_VIDEO, kReconnect); }

RtpSession CBaseRTSP::ReceiverSession() const {
  return {.key = std::string(Settings().key.View()),
          .secondName = std::string(Settings().name.View()),
          .videoCodec = video_.codec,
          .parameterSets = video_.parameterSets,
          .audio = audio_,
          .metadataPresent = metadataPresent_,
          .metadataKind = metadataKind_,
          .order = networkOrder_ ? RtpByteOrder::Network : RtpByteOrder::Host,
          .channels = {.video = Channels(Track::Video).rtp,
                       .audio = Channels(Track::Audio).rtp,
                       .metadata = Channels(Track::Metadata).rtp},
          .backchannelPayloadType = backchannel_.payloadType,
          .keepAlive = keepAlive_};
}

bool CBaseRTSP::Post(DeviceCommandCode code, uint64_t p1) {
  if (!ownerQueue_) return false;
  // The key may begin with the user name and password, which no command name carries.
  CommandRecord command{.code = code, .p1 = p1};
  command.name = std::string(WithoutCredentials(Settings().key.View())).append(kPostSuffix);
  return ownerQueue_->Push(std::make_unique<QueuedCommand>(QueuedCommand{command, {}}));
}

}  // namespace corvana
