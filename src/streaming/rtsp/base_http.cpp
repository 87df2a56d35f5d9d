#include "streaming/rtsp/base_http.h"

namespace corvana {

CBaseHTTP::CBaseHTTP(DeviceOwner owner, const DeviceSettings& settings,
                     const HostCallbacks& callbacks, CommandQueue* ownerQueue)
    : CBaseTCP(std::move(owner), settings, callbacks, ownerQueue) {
  SetTunnelled(true);
}

CBaseHTTP::~CBaseHTTP() { StopAndJoin(); }

bool CBaseHTTP::Open(const RtspOpenParams& params, RtspAuthMode& authMode, bool& backchannel,
                     const StopFlag& stop) {
  if (!BeginOpen(params, authMode, backchannel) || !OpenGetConnection(authMode, stop) ||
      !ConnectTo(SendingSocket(), stop) || !SendTunnelPost(SendingSocket(), stop) ||
      !RunRequests(SendingSocket(), ReceivingSocket(), authMode, stop)) {
    Close();
    return false;
  }
  backchannel = BackchannelAvailable();
  return true;
}

bool CBaseHTTP::OpenGetConnection(RtspAuthMode& authMode, const StopFlag& stop) {
  if (!ConnectTo(ReceivingSocket(), stop)) return false;
  if (SendTunnelGet(ReceivingSocket(), ReceivingSocket(), stop)) return true;
  // A camera that challenges the GET is asked once more, in Digest mode, which the GET itself
  // goes without; the RTSP requests then carry Digest.
  if (authMode != RtspAuthMode::Basic || AuthMode() != RtspAuthMode::Digest) return false;
  authMode = RtspAuthMode::Digest;
  Close();
  return ConnectTo(ReceivingSocket(), stop) &&
         SendTunnelGet(ReceivingSocket(), ReceivingSocket(), stop);
}

std::optional<std::string> CBaseHTTP::FormatTunnel(TunnelRequest request) const {
  const bool basic = AuthMode() == RtspAuthMode::Basic;
  return FormatTunnelRequest(request, {.path = Params().path,
                                       .auth = basic ? std::string_view{AuthHeader()} : "",
                                       .userAgent = kUserAgent,
                                       .cookie = SessionCookie()});
}

bool CBaseHTTP::SendTunnelGet(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  const std::optional<std::string> text = FormatTunnel(TunnelRequest::Get);
  if (!text || stop) return false;
  // A GET that went out in part has reached the server; its answer tells the rest.
  if (sending.Send(AsBytes(*text), kSendTimeout) <= 0) return false;
  const std::optional<std::string> reply =
      RecvReply(receiving, kReplyBufferSize, stop, kReplyTimeout);
  if (!reply) return false;
  if (corvana::CheckReplyOK(*reply, -1)) return true;
  AdoptChallenge(*reply);
  return false;
}

bool CBaseHTTP::SendTunnelPost(CSecureSock& sending, const StopFlag& stop) {
  const std::optional<std::string> text = FormatTunnel(TunnelRequest::Post);
  if (!text || stop) return false;
  return sending.Send(AsBytes(*text), kSendTimeout) == static_cast<IoCount>(text->size());
}

}  // namespace corvana
