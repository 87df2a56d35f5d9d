#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/threads/clock.h"
#include "platform/socket.h"

namespace corvana {

// Blocking-style TCP client operations over non-blocking sockets, each bounded by a time-out on
// real time. They keep no state and may be called from any thread.

using platform::RecvFlag;
using platform::Socket;
using platform::SocketHandle;

// Bytes moved; 0 where an operation says so for nothing within its time-out; kIoFailed for an error
// or a peer that closed the connection.
using IoCount = std::ptrdiff_t;
inline constexpr IoCount kIoFailed = -1;

// The end of a time-out, on real time. A year stands for any longer time-out, which would
// overflow the clock.
class Deadline {
 public:
  static constexpr Milliseconds kLongest = std::chrono::years(1);

  explicit Deadline(Milliseconds timeout)
      : end_(std::chrono::steady_clock::now() + std::min(timeout, kLongest)) {}

  bool Passed() const { return std::chrono::steady_clock::now() >= end_; }
  Milliseconds Left() const {
    const auto left = std::chrono::ceil<Milliseconds>(end_ - std::chrono::steady_clock::now());
    return std::max(left, Milliseconds::zero());
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Bytes that arrive from a peer, plainly or through TLS; what the HTTP reply readers read. One
// reading thread at a time.
class ByteStream {
 public:
  // Waits up to the time-out for bytes, then reads some: at least 1, 0 when none came in time.
  virtual IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) = 0;

 protected:
  ~ByteStream() = default;
};

// A plain socket read as a ByteStream; it does not own the socket.
class SocketStream final : public ByteStream {
 public:
  explicit SocketStream(SocketHandle socket) : socket_(socket) {}
  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) override;

 private:
  SocketHandle socket_;
};

// The IPv4 address in network byte order. Dotted text is read as such and never looked up; the
// broadcast address 255.255.255.255 counts as none, since no connection can go there.
std::optional<uint32_t> ResolveHost(std::string_view host);
// Only digits and dots, which the empty text has too.
bool IsNumericHost(std::string_view text);

struct ConnectStart {
  Socket socket;         // empty when the connect could not start
  bool pending = false;  // the connect goes on; WaitConnected tells how it ends
};
ConnectStart TcpConnectAsync(std::string_view host, uint16_t port);
// A wait that is given a stop flag looks at it at least this often and gives up once it is set,
// so that a peer that has gone mute or unreachable never holds up a stop for long.
inline constexpr Milliseconds kStopSlice = 500ms;
bool WaitConnected(SocketHandle socket, Milliseconds timeout,
                   const std::atomic<bool>* stop = nullptr);
// Refuses port 0 as well. The socket stays non-blocking.
Socket TcpConnect(std::string_view host, uint16_t port, Milliseconds timeout,
                  const std::atomic<bool>* stop = nullptr);

// Fewer bytes than given when the time-out ended the sending.
IoCount SendAll(SocketHandle socket, ByteView data, Milliseconds timeout);
// One send call, for callers that need a request to go out whole or not at all.
IoCount SendOnce(SocketHandle socket, ByteView data);
// Waits up to the time-out, then one receive: at least 1 byte, or 0 when nothing came in time.
IoCount RecvSome(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag,
                 Milliseconds timeout);
// Gathers the whole buffer, or fewer bytes when the time-out ends first. A peek gives the stream's
// first bytes, however they arrived, and leaves them there. A time-out outside 0 to an hour is an
// hour.
IoCount RecvAll(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag,
                Milliseconds timeout);

}  // namespace corvana
