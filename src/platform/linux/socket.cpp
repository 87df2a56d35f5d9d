/*
 * Wraps IPv4 TCP sockets over the system calls, reporting results as states instead of errno.
 * Sockets opened or accepted here start non-blocking, so a connect usually begins as pending: the
 * caller waits until the socket is writable, then asks whether the connect succeeded. Sending and
 * receiving share one translation of their counts, in which a call that has to be repeated later
 * is kept apart from a real failure.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace corvana::platform {
namespace {

using std::chrono::milliseconds;

sockaddr_in IPv4Address(uint32_t address, uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  // The address is already in network byte order, as the lookup returns it; only the port is
  // converted.
  socketAddress.sin_addr.s_addr = address;
  return socketAddress;
}

bool SetIntOption(SocketHandle socket, int level, int name, int value) {
  return setsockopt(socket, level, name, &value, sizeof(value)) == 0;
}

// An interrupted call counts as one that would block: nothing was transferred and the caller may
// try again.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Must run straight after the call whose count it takes, since it reads errno for a negative one.
IoResult ResultOf(ssize_t count) {
  if (count > 0) return {IoStatus::Done, static_cast<size_t>(count)};
  if (count == 0) return {IoStatus::Closed, 0};
  return {WouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Failed, 0};
}

}  // namespace

void Socket::Reset(SocketHandle handle) {
  if (handle_ != kNoSocket) close(handle_);
  handle_ = handle;
}

bool StartSockets() { return true; }

Socket OpenTcpSocket() {
  return Socket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
}

bool SetBlocking(SocketHandle socket, bool blocking) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  // The other status flags are read first and written back, as F_SETFL replaces them together.
  return fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool SetReceiveBufferSize(SocketHandle socket, int bytes) {
  return SetIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetSendBufferSize(SocketHandle socket, int bytes) {
  return SetIntOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

std::optional<uint32_t> LookUpIPv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  // Takes the first address of the list; the hints limit it to AF_INET, which makes the cast
  // valid.
  return reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
}

ConnectState StartConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  const sockaddr_in peer = IPv4Address(address, port);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) {
    return ConnectState::Connected;
  }
  // After EINTR the connect carries on in the background, just as after EINPROGRESS, so it is
  // waited for and not started again.
  return errno == EINPROGRESS || errno == EINTR ? ConnectState::Pending : ConnectState::Failed;
}

// Reading SO_ERROR also clears it, so a failed connect is reported by the first call only. It says
// nothing useful while the connect is still pending.
bool ConnectSucceeded(SocketHandle socket) {
  int error = 0;
  socklen_t size = sizeof(error);
  return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

Readiness WaitFor(SocketHandle socket, Direction direction, milliseconds timeout) {
  if (socket == kNoSocket) return Readiness::Failed;
  // poll, since select cannot take descriptors above 1,023.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd entry{.fd = socket,
               .events = static_cast<short>(direction == Direction::Read ? POLLIN : POLLOUT)};
  for (;;) {
    // The time left is worked out anew after each interruption, so signals cannot stretch the
    // timeout. Rounding up keeps a remainder of 0.4 ms from becoming a wait of 0, and a deadline
    // already past still gets one look at the socket.
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto wait =
        std::clamp<milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max());
    const int ready = poll(&entry, 1, static_cast<int>(wait));
    // An error or a hang-up also counts as ready, as the next call on the socket reports it.
    if (ready > 0) return entry.revents & POLLNVAL ? Readiness::Failed : Readiness::Ready;
    if (ready == 0) return Readiness::TimedOut;
    if (errno != EINTR) return Readiness::Failed;
  }
}

IoResult Send(SocketHandle socket, std::span<const uint8_t> data) {
  // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
  // SIGPIPE, which would end the process by default.
  return ResultOf(send(socket, data.data(), data.size(), MSG_NOSIGNAL));
}

IoResult Receive(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag) {
  return ResultOf(
      recv(socket, buffer.data(), buffer.size(), flag == RecvFlag::Peek ? MSG_PEEK : 0));
}

void ShutdownSend(SocketHandle socket) { shutdown(socket, SHUT_WR); }

void ShutdownBoth(SocketHandle socket) { shutdown(socket, SHUT_RDWR); }

Socket ListenOnLoopback(uint16_t port, int backlog) {
  Socket listener = OpenTcpSocket();
  const sockaddr_in local = IPv4Address(htonl(INADDR_LOOPBACK), port);
  // SO_REUSEADDR has to be set before bind, which is where it takes effect.
  if (!listener || !SetIntOption(listener.Handle(), SOL_SOCKET, SO_REUSEADDR, 1) ||
      bind(listener.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
      listen(listener.Handle(), backlog) != 0) {
    return {};
  }
  return listener;
}

// Tells which port the system chose when a socket was bound to port 0.
std::optional<uint16_t> LocalPort(SocketHandle socket) {
  sockaddr_in local{};
  socklen_t size = sizeof(local);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
  return ntohs(local.sin_port);
}

Socket Accept(SocketHandle listener) {
  // The accepted socket does not inherit these flags from the listener on Linux, so they are given
  // again.
  return Socket(accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

std::vector<std::vector<uint8_t>> SystemRootCertificates() { return {}; }

}  // namespace corvana::platform
