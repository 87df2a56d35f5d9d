#include "support/loopback.h"

namespace corvana::test {

LoopbackListener::LoopbackListener(int backlog)
    : socket_(platform::ListenOnLoopback(0, backlog)),
      port_(platform::LocalPort(socket_.Handle()).value_or(0)) {}

Socket LoopbackListener::Accept(Milliseconds limit) {
  if (platform::WaitFor(socket_.Handle(), platform::Direction::Read, limit) !=
      platform::Readiness::Ready) {
    return {};
  }
  return platform::Accept(socket_.Handle());
}

LoopbackPair ConnectPair(LoopbackListener& listener) {
  LoopbackPair pair;
  pair.client = TcpConnect("127.0.0.1", listener.Port(), kPatience);
  if (pair.client) pair.server = listener.Accept();
  return pair;
}

}  // namespace corvana::test
