#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "foundation/net/socket.h"
#include "support/wait.h"

namespace corvana::test {

// A listening socket on 127.0.0.1 with a free port, for the peers of the network tests. A listener
// that never accepts stands for a server that never answers: the system completes the connection
// and keeps what the client sends.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16);

  uint16_t Port() const { return port_; }
  SocketHandle Handle() const { return socket_.Handle(); }

  // Empty when no connection came within the limit.
  Socket Accept(Milliseconds limit = kPatience);

 private:
  Socket socket_;
  uint16_t port_ = 0;
};

// A client connection to the listener with the server's end of it.
struct LoopbackPair {
  Socket client;
  Socket server;
};
LoopbackPair ConnectPair(LoopbackListener& listener);

inline Milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
}

// The bytes that a receive brought, as text; none for a failure.
inline std::string Text(std::span<const uint8_t> bytes, IoCount count) {
  return std::string(AsText(bytes.first(static_cast<size_t>(std::max<IoCount>(count, 0)))));
}

}  // namespace corvana::test
