#pragma once

#include "streaming/rtsp/base_tcp.h"
#include "streaming/rtsp/rtsp_tunnel.h"

namespace corvana {

// RTSP tunnelled in HTTP: the server sends everything on a GET connection (the receiving socket)
// and reads the requests, each base64-encoded, from a POST connection (the sending socket); one
// session cookie pairs the two. Threads as CBaseRTSP.
class CBaseHTTP : public CBaseTCP {
 public:
  CBaseHTTP(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks,
            CommandQueue* ownerQueue);
  ~CBaseHTTP() override;

  bool Open(const RtspOpenParams& params, RtspAuthMode& authMode, bool& backchannel,
            const StopFlag& stop) override;
  CSecureSock& SendingConnection() override { return SendingSocket(); }

  // True when the GET was answered with 200 OK; a refusal's challenge decides the auth mode.
  bool SendTunnelGet(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  // True when the POST header went out whole; no answer is read.
  bool SendTunnelPost(CSecureSock& sending, const StopFlag& stop);

 private:
  bool OpenGetConnection(RtspAuthMode& authMode, const StopFlag& stop);
  std::optional<std::string> FormatTunnel(TunnelRequest request) const;
};

}  // namespace corvana
