#include "streaming/rtsp/base_rtsp.h"

#include <algorithm>
#include <thread>

#include "foundation/net/socket.h"
#include "streaming/rtsp/rtsp_tunnel.h"

namespace corvana {
namespace {

// A reply whose header does not show within these peeks is left for the reader after us.
constexpr int kHeaderPeeks = 10;
constexpr size_t kHeaderPeekSize = 4095;
constexpr Milliseconds kHeaderPeekPause = 5ms;
constexpr Milliseconds kHeaderConsumeTimeout = 1000ms;

std::string_view HeldBy(std::string_view reply, size_t bufferSize) {
  return reply.substr(0, std::min(reply.size(), bufferSize - 1));
}

}  // namespace

CBaseRTSP::CBaseRTSP(DeviceOwner owner, const DeviceSettings& settings,
                     const HostCallbacks& callbacks, CommandQueue* ownerQueue)
    : CBaseDev(std::move(owner), settings, callbacks), ownerQueue_(ownerQueue) {
  Reset();
}

CBaseRTSP::~CBaseRTSP() { StopAndJoin(); }

bool CBaseRTSP::Open(const RtspOpenParams&, RtspAuthMode&, bool&, const StopFlag&) { return true; }

void CBaseRTSP::Disconnect(bool) {}

void CBaseRTSP::Reset() {
  networkOrder_ = false;
  params_ = {};
  flags_ = {};
  auth_ = {};
  sessionCookie_.clear();
  contentBase_.clear();
  sessionId_.clear();
  cseq_ = 0;
  backchannelSetupCSeq_ = 0;
  backchannelSetupPending_ = false;
  controls_ = {};
  video_ = {};
  audio_ = {};
  metadataPresent_ = false;
  metadataKind_ = MetadataKind::Onvif;
  backchannel_ = {};
  for (auto& channel : channels_) channel = static_cast<int32_t>(InterleavedChannel::None);
  keepAlive_ = {};
}

void CBaseRTSP::Close() {
  receivingSocket_.Close();
  sendingSocket_.Close();
}

std::optional<std::string> CBaseRTSP::RecvReply(ByteStream& connection, size_t bufferSize,
                                                const StopFlag& stop, Milliseconds timeout) {
  std::string held(kLongestReply, '\0');
  size_t fill = 0;
  while (fill < held.size()) {
    const auto space =
        std::span(reinterpret_cast<uint8_t*>(held.data()), held.size()).subspan(fill);
    const IoCount count = ReceiveUnlessStopped(connection, space, RecvFlag::None, timeout, stop);
    if (count <= 0) return std::nullopt;
    fill += static_cast<size_t>(count);
    if (const std::optional<size_t> length = ReplyLength(std::string_view{held}.substr(0, fill))) {
      return std::string(HeldBy(std::string_view{held}.substr(0, *length), bufferSize));
    }
  }
  return std::nullopt;
}

std::optional<std::string> CBaseRTSP::RecvReplyBody(ByteStream& connection, const StopFlag& stop,
                                                    Milliseconds timeout) {
  const std::optional<std::string> reply = RecvReply(connection, kLongestReply + 1, stop, timeout);
  if (!reply || reply->size() >= kDescribeBufferSize) return std::nullopt;
  const std::optional<size_t> header = HeaderLength(*reply);
  if (!header || !ContentLength(reply->substr(0, *header)) || *header == reply->size()) {
    return std::nullopt;
  }
  return reply->substr(*header);
}

std::optional<std::string> CBaseRTSP::RecvReplyHeader(CSecureSock& connection,
                                                      const StopFlag& stop) {
  std::string peeked(kHeaderPeekSize, '\0');
  const auto buffer = std::span(reinterpret_cast<uint8_t*>(peeked.data()), peeked.size());
  for (int attempt = 0; attempt < kHeaderPeeks; ++attempt) {
    const IoCount count =
        ReceiveUnlessStopped(connection, buffer, RecvFlag::Peek, kPeekTimeout, stop);
    if (count <= 0) return std::nullopt;
    const std::optional<size_t> header =
        HeaderLength(std::string_view{peeked}.substr(0, static_cast<size_t>(count)));
    if (header) {
      if (connection.Recv(buffer.first(*header), RecvFlag::None, kHeaderConsumeTimeout) !=
          static_cast<IoCount>(*header)) {
        return std::nullopt;
      }
      return peeked.substr(0, *header);
    }
    std::this_thread::sleep_for(kHeaderPeekPause);
  }
  return std::nullopt;
}

IoCount CBaseRTSP::ReceiveUnlessStopped(ByteStream& connection, std::span<uint8_t> buffer,
                                        RecvFlag flag, Milliseconds timeout, const StopFlag& stop) {
  const Deadline deadline(timeout);
  for (;;) {
    if (stop) return 0;
    const IoCount count =
        connection.ReceiveSome(buffer, flag, std::min(kStopSlice, deadline.Left()));
    if (count != 0 || deadline.Passed()) return count;
  }
}

bool CBaseRTSP::CheckReplyOK(std::string_view reply) const {
  return corvana::CheckReplyOK(reply, cseq_);
}

ChannelPair CBaseRTSP::Channels(Track track) const {
  const size_t first = static_cast<size_t>(track) * 2;
  return {channels_[first], channels_[first + 1]};
}

void CBaseRTSP::SetChannels(Track track, ChannelPair pair) {
  const size_t first = static_cast<size_t>(track) * 2;
  channels_[first] = pair.rtp;
  channels_[first + 1] = pair.rtcp;
}

bool CBaseRTSP::BeginOpen(const RtspOpenParams& params, RtspAuthMode authMode, bool backchannel) {
  params_ = params;
  flags_ = {.setUpBackchannel = params.setUpBackchannel,
            .backchannel = backchannel,
            .metadataWanted = params.metadataWanted};
  auth_.mode = authMode;
  auth_.ignoreQop = params.ignoreQop;
  // Basic goes with the first request, from the settings' credentials, before any challenge.
  if (auth_.mode == RtspAuthMode::Basic) {
    const std::string basic = MakeBasicAuth({Settings().user.View(), Settings().password.View()});
    if (!basic.empty()) auth_.header = basic;
  }
  std::optional<std::string> cookie = MakeSessionCookie();
  if (!cookie) return false;
  sessionCookie_ = std::move(*cookie);
  return true;
}

bool CBaseRTSP::ConnectTo(CSecureSock& connection, const StopFlag& stop) {
  if (!connection.Connect(params_.host, params_.port, params_.connectTimeout, &stop)) return false;
  return !connection.IsTls() || connection.HasTlsSession();
}

bool CBaseRTSP::AdoptChallenge(std::string_view reply) {
  auth_.digest.Clear();
  std::optional<DigestChallenge> challenge = ParseAuthChallenge(reply, auth_.ignoreQop);
  auth_.mode = challenge ? RtspAuthMode::Digest : RtspAuthMode::Basic;
  if (!challenge) return false;
  auth_.digest.SetChallenge(std::move(*challenge));
  // A server that asked for Digest is sent no more Basic credentials, not even by OPTIONS.
  auth_.header.clear();
  return true;
}

RtspCredentials CBaseRTSP::DigestCredentials() const {
  return {
      params_.user.empty() ? Settings().user.View() : std::string_view{params_.user},
      params_.password.empty() ? Settings().password.View() : std::string_view{params_.password}};
}

void CBaseRTSP::PrepareAuth(std::string_view method, std::string_view uri) {
  if (auth_.mode != RtspAuthMode::Digest) return;
  auth_.header = auth_.digest.MakeDigestAuth(DigestCredentials(), method, uri);
}

uint32_t CBaseRTSP::SendRequest(CSecureSock& sending, RtspRequest request, std::string_view url,
                                bool require, const StopFlag* stop, Milliseconds timeout) {
  if (request != RtspRequest::Options) PrepareAuth(RequestMethod(request), url);
  const uint32_t cseq = ++cseq_;
  const std::optional<std::string> text = FormatRequest(
      request,
      {.url = url, .cseq = cseq, .session = sessionId_, .auth = auth_.header, .require = require});
  if (!text) return 0;
  const std::string wire = tunnelled_ ? EncodeTunnelled(*text) : *text;
  if (stop && *stop) return 0;
  return SendWhole(sending, AsBytes(wire), timeout) ? cseq : 0;
}

bool CBaseRTSP::SendWhole(CSecureSock& sending, ByteView wire, Milliseconds timeout) {
  const std::lock_guard lock(sendMutex_);
  return sending.Send(wire, timeout) == static_cast<IoCount>(wire.size());
}

std::string CBaseRTSP::TrackUrl(Track track) const {
  return ResolveTrackUrl(Control(track), contentBase_, params_.url);
}

const std::string& CBaseRTSP::PlayUrl() const {
  return contentBase_.empty() ? params_.url : contentBase_;
}

}  // namespace corvana
