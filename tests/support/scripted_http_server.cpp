#include "support/scripted_http_server.h"

namespace corvana::test {
namespace {

constexpr Milliseconds kPoll = 20ms;

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedReply> replies)
    : replies_(std::move(replies)), thread_([this] { Serve(); }) {}

ScriptedHttpServer::~ScriptedHttpServer() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> ScriptedHttpServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedHttpServer::Serve() {
  size_t next = 0;
  while (!stop_) {
    if (const Socket connection = listener_.Accept(kPoll))
      ServeConnection(connection.Handle(), next);
  }
}

void ScriptedHttpServer::ServeConnection(SocketHandle connection, size_t& next) {
  while (!stop_) {
    const std::optional<std::string> request = ReadRequest(connection);
    if (!request) return;
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    if (next == replies_.size()) continue;  // silent from now on
    for (const ReplyPiece& piece : replies_[next]) {
      std::this_thread::sleep_for(piece.pause);
      if (SendAll(connection, AsBytes(piece.bytes), kPatience) !=
          static_cast<IoCount>(piece.bytes.size())) {
        return;
      }
      if (piece.hangUp) {
        ++next;
        return;
      }
    }
    ++next;
  }
}

std::optional<std::string> ScriptedHttpServer::ReadRequest(SocketHandle connection) {
  std::string request;
  while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
    uint8_t byte;
    const IoCount count = RecvSome(connection, {&byte, 1}, RecvFlag::None, kPoll);
    if (count < 0) return std::nullopt;
    if (count > 0) request.push_back(static_cast<char>(byte));
  }
  return stop_ ? std::nullopt : std::optional(request);
}

}  // namespace corvana::test
