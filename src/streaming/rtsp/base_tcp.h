#pragma once

#include "streaming/rtsp/base_rtsp.h"

namespace corvana {

// RTSP over one TCP connection, with the media interleaved on it: requests and replies go over
// the receiving socket, which the RTP receiver reads once the session plays. Threads as CBaseRTSP.
class CBaseTCP : public CBaseRTSP {
 public:
  using CBaseRTSP::CBaseRTSP;
  ~CBaseTCP() override;

  bool Open(const RtspOpenParams& params, RtspAuthMode& authMode, bool& backchannel,
            const StopFlag& stop) override;
  void Disconnect(bool sendTeardown) override;
  CSecureSock& SendingConnection() override { return ReceivingSocket(); }
};

}  // namespace corvana
