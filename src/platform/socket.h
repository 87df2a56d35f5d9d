#pragma once

// TCP over IPv4 on the system's sockets. Every socket is non-blocking when made, is not inherited
// by programs that the host starts, and never raises a signal in the host's process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvana::platform {

#ifdef _WIN32
using SocketHandle = uintptr_t;  // SOCKET
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// Owns a socket and closes it with itself.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  ~Socket() { Reset(); }

  Socket(Socket&& other) noexcept : handle_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  explicit operator bool() const { return handle_ != kNoSocket; }
  SocketHandle Handle() const { return handle_; }

  SocketHandle Release() {
    const SocketHandle handle = handle_;
    handle_ = kNoSocket;
    return handle;
  }
  void Reset(SocketHandle handle = kNoSocket);

 private:
  SocketHandle handle_ = kNoSocket;
};

enum class ConnectState { Connected, Pending, Failed };
enum class Readiness { Ready, TimedOut, Failed };
enum class Direction { Read, Write };
enum class RecvFlag { None, Peek };  // a peek leaves the bytes in the stream

enum class IoStatus { Done, WouldBlock, Closed, Failed };
struct IoResult {
  IoStatus status = IoStatus::Failed;
  size_t count = 0;  // bytes moved when Done
};

// Readies the system's sockets for this process, once; the operations below do it themselves.
bool StartSockets();

Socket OpenTcpSocket();
bool SetBlocking(SocketHandle socket, bool blocking);
bool SetReceiveBufferSize(SocketHandle socket, int bytes);
bool SetSendBufferSize(SocketHandle socket, int bytes);

// The first IPv4 address of the name, in network byte order. Safe on any thread.
std::optional<uint32_t> LookUpIPv4(const std::string& name);

// The address is in network byte order.
ConnectState StartConnect(SocketHandle socket, uint32_t address, uint16_t port);
// Whether the connect that the socket had pending ended without error.
bool ConnectSucceeded(SocketHandle socket);

// A readable socket may also hold an error or the peer's end, which the next receive reports. A
// pending connect that fails counts as writable.
Readiness WaitFor(SocketHandle socket, Direction direction, std::chrono::milliseconds timeout);

IoResult Send(SocketHandle socket, std::span<const uint8_t> data);
IoResult Receive(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag);
void ShutdownSend(SocketHandle socket);
// Ends both directions but keeps the handle, so that a thread waiting on the socket wakes with its
// end while no other socket can take the handle's number.
void ShutdownBoth(SocketHandle socket);

// A listening socket on 127.0.0.1 (port 0 takes a free one), for loopback peers.
Socket ListenOnLoopback(uint16_t port, int backlog);
std::optional<uint16_t> LocalPort(SocketHandle socket);
// A connection waiting on the listener, or none.
Socket Accept(SocketHandle listener);

// The DER certificates that the system trusts as roots, where TLS does not find them itself.
// Empty on Linux, whose store OpenSSL reads from its own folder.
std::vector<std::vector<uint8_t>> SystemRootCertificates();

}  // namespace corvana::platform
