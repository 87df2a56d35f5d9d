/*
 * Runs a session whose requests, replies and media share one socket, so that socket is passed as
 * both the sending and the receiving side.
 */
#include "streaming/rtsp/base_tcp.h"

namespace corvana {

CBaseTCP::~CBaseTCP() { StopAndJoin(); }

bool CBaseTCP::Open(const RtspOpenParams& params, RtspAuthMode& authMode, bool& backchannel,
                    const StopFlag& stop) {
  if (!BeginOpen(params, authMode, backchannel) || !ConnectTo(ReceivingSocket(), stop) ||
      !RunRequests(ReceivingSocket(), ReceivingSocket(), authMode, stop)) {
    Close();
    return false;
  }
  backchannel = BackchannelAvailable();
  return true;
}

void CBaseTCP::Disconnect(bool sendTeardown) {
  // TEARDOWN goes out before Close, while the connection can still carry it.
  if (sendTeardown) SendTeardown(SendingConnection());
  Close();
}

}  // namespace corvana
