// The session of the native session library over one TCP connection.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/net/socket.h"
#include "kelvaro/framing.h"
#include "kelvaro/kelvaro.h"

namespace kelvaro {
namespace {

using corvana::IoCount;
using corvana::Milliseconds;
using namespace std::chrono_literals;

constexpr Milliseconds kConnectTimeout = 5s;
// For the login's answers, and for a send to make its way out.
constexpr Milliseconds kReplyTimeout = 5s;
constexpr Milliseconds kSendTimeout = 5s;
constexpr size_t kReadChunk = size_t{64} * 1024;

class Session final : public NativeSession {
 public:
  explicit Session(corvana::Socket socket) : socket_(std::move(socket)) {}

  // Logs in and gives whether the server accepted it.
  bool LogIn(framing::Login login, std::string_view password);

  void Close() override {
    const std::unique_ptr<Session> self(this);
    corvana::platform::ShutdownSend(socket_.Handle());
  }

  int SendAudio(uint32_t codec, uint8_t channels, uint8_t bits, uint32_t rate, const uint8_t* data,
                uint32_t length) override {
    if (!data && length > 0) return 1;
    return Send(framing::EncodeAudio({codec, channels, bits, rate, {data, length}}));
  }

  int SendControl(uint32_t tag, const uint8_t* data, uint32_t length) override {
    if (!data && length > 0) return 1;
    return Send(framing::EncodeControl(tag, {data, length}));
  }

  uint32_t NextMessage() override;
  void Wait(uint32_t flags, uint32_t microseconds) override;

 private:
  int Send(const corvana::ByteVector& frame);
  // Reads what came within the time-out into the frame reader: the bytes read, or kIoFailed once
  // the connection has ended.
  IoCount Read(Milliseconds timeout);
  std::optional<framing::FrameView> ReadFrame(Milliseconds timeout);

  corvana::Socket socket_;
  std::mutex sendMutex_;  // one frame at a time on the connection
  std::atomic<bool> ended_ = false;
  // The reading thread's.
  framing::FrameReader reader_;
  std::array<uint8_t, kReadChunk> chunk_{};
};

bool Session::LogIn(framing::Login login, std::string_view password) {
  const auto hello = ReadFrame(kReplyTimeout);
  const auto greeting = hello ? framing::DecodeHello(*hello) : std::nullopt;
  if (!greeting || greeting->version != framing::kVersion) return false;
  login.proof = framing::LoginProof(greeting->challenge, login.user, password);
  if (Send(framing::EncodeLogin(login)) != 0) return false;
  const auto reply = ReadFrame(kReplyTimeout);
  const auto answer = reply ? framing::DecodeLoginReply(*reply) : std::nullopt;
  if (!answer || answer->status != framing::LoginStatus::Accepted) return false;
  audio = answer->audio;
  return true;
}

uint32_t Session::NextMessage() {
  if (ended_) return kSessionEnded;
  // Takes what has arrived, so that a large frame is not read a chunk per call.
  while (!reader_.HasFrame() && !reader_.Failed()) {
    const IoCount count = Read(0ms);
    if (count == corvana::kIoFailed) return kSessionEnded;
    if (count == 0) break;
  }
  const auto frame = reader_.Next();
  if (!frame) {
    if (!reader_.Failed()) return MessageCode(MessageType::None);
    ended_ = true;
    return kSessionEnded;
  }
  const auto message = framing::DecodeMessage(*frame);
  if (!message) {
    // A server that sends anything else now no longer speaks this framing.
    ended_ = true;
    return kSessionEnded;
  }
  current = message->fields;
  return message->code;
}

void Session::Wait(uint32_t /*flags*/, uint32_t microseconds) {
  if (ended_ || reader_.HasFrame()) return;
  Read(std::chrono::duration_cast<Milliseconds>(std::chrono::microseconds(microseconds)));
}

int Session::Send(const corvana::ByteVector& frame) {
  if (ended_) return 1;
  const std::lock_guard guard(sendMutex_);
  const IoCount sent = corvana::SendAll(socket_.Handle(), frame, kSendTimeout);
  return sent == static_cast<IoCount>(frame.size()) ? 0 : 1;
}

IoCount Session::Read(Milliseconds timeout) {
  const IoCount count =
      corvana::RecvSome(socket_.Handle(), chunk_, corvana::RecvFlag::None, timeout);
  if (count == corvana::kIoFailed) {
    ended_ = true;
    return count;
  }
  reader_.Append(std::span(chunk_).first(static_cast<size_t>(count)));
  return count;
}

std::optional<framing::FrameView> Session::ReadFrame(Milliseconds timeout) {
  const corvana::Deadline deadline(timeout);
  while (!reader_.HasFrame()) {
    if (reader_.Failed() || deadline.Passed() || Read(deadline.Left()) == corvana::kIoFailed) {
      return std::nullopt;
    }
  }
  return reader_.Next();
}

}  // namespace
}  // namespace kelvaro

extern "C" kelvaro::NativeSession* NETSESSION_InitEx(const char* host, uint32_t port,
                                                     uint8_t channel, const char* address,
                                                     const char* user, const char* password,
                                                     uint8_t mode) {
  using namespace kelvaro;
  if (!host || port == 0 || port > 0xFFFF) return nullptr;
  corvana::Socket socket = corvana::TcpConnect(host, static_cast<uint16_t>(port), kConnectTimeout);
  if (!socket) return nullptr;
  auto session = std::make_unique<Session>(std::move(socket));
  framing::Login login{static_cast<SessionMode>(mode), channel, user ? user : "",
                       address ? address : ""};
  if (!session->LogIn(std::move(login), password ? password : "")) return nullptr;
  return session.release();
}
