#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace corvana::test {

// Part of a reply, sent after a pause.
struct ReplyPiece {
  std::string bytes;
  Milliseconds pause{};
  bool hangUp = false;  // the server closes the connection after this piece
};
using ScriptedReply = std::vector<ReplyPiece>;

// An HTTP peer on loopback that answers each request that it reads with the next reply of its
// script, on one kept connection or on new ones. After the last reply it holds the connection open
// and silent until the client closes it. Its own thread serves; the test thread asks.
class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(std::vector<ScriptedReply> replies);
  ~ScriptedHttpServer();

  uint16_t Port() const { return listener_.Port(); }
  // The requests as they arrived, each through its empty line.
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void ServeConnection(SocketHandle connection, size_t& next);
  std::optional<std::string> ReadRequest(SocketHandle connection);

  LoopbackListener listener_;
  const std::vector<ScriptedReply> replies_;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // under mutex_
  std::thread thread_;
};

}  // namespace corvana::test
