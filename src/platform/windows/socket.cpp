/*
 * Wraps Winsock for IPv4 TCP and reads the system's root certificates. OpenTcpSocket and
 * LookUpIPv4 start Winsock on first use, so one of them has to come before the calls that take a
 * bare handle. A connection goes from StartConnect, through WaitFor for writing while it is
 * pending, to ConnectSucceeded; a listener goes from ListenOnLoopback through WaitFor for reading
 * to Accept. Send and Receive get their status from ResultOf, which reads the thread's last error
 * and so must follow the system call at once.
 */
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <wincrypt.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace corvana::platform {
namespace {

using std::chrono::milliseconds;

SOCKET AsSocket(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// The address is stored as given, already in network order, as LookUpIPv4 returns it. The port is
// swapped here, so 80 (0x0050) is stored as 0x5000.
sockaddr_in IPv4Address(uint32_t address, uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  socketAddress.sin_addr.s_addr = address;
  return socketAddress;
}

bool SetIntOption(SocketHandle socket, int level, int name, int value) {
  return setsockopt(AsSocket(socket), level, name, reinterpret_cast<const char*>(&value),
                    sizeof(value)) == 0;
}

// The calls take an int length, so a longer span is cut: 3,000,000,000 bytes become 2,147,483,647.
// The count in the result tells the caller how much was done.
int ChunkSize(size_t size) {
  return static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
}

// An interrupted call counts as WouldBlock because both ask the same of a caller: try again. On a
// receive, a count of 0 is the peer's orderly end of the stream.
IoResult ResultOf(int count) {
  if (count > 0) return {IoStatus::Done, static_cast<size_t>(count)};
  if (count == 0) return {IoStatus::Closed, 0};
  const int error = WSAGetLastError();
  return {error == WSAEWOULDBLOCK || error == WSAEINTR ? IoStatus::WouldBlock : IoStatus::Failed,
          0};
}

}  // namespace

void Socket::Reset(SocketHandle handle) {
  if (handle_ != kNoSocket) closesocket(AsSocket(handle_));
  handle_ = handle;
}

bool StartSockets() {
  // Counted by the system; started once for the life of the process, never cleaned up under a
  // host that may still use sockets of its own.
  static const bool started = [] {
    // A failed start is remembered as well: later calls return false without trying again.
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

Socket OpenTcpSocket() {
  if (!StartSockets()) return {};
  Socket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  // Callers get a non-blocking socket or none, so that a connect returns at once.
  if (socket && !SetBlocking(socket.Handle(), false)) return {};
  return socket;
}

bool SetBlocking(SocketHandle socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(AsSocket(socket), FIONBIO, &nonBlocking) == 0;
}

bool SetReceiveBufferSize(SocketHandle socket, int bytes) {
  return SetIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetSendBufferSize(SocketHandle socket, int bytes) {
  return SetIntOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

// Takes the first address of the list and ignores the rest. The lookup blocks until the resolver
// answers.
std::optional<uint32_t> LookUpIPv4(const std::string& name) {
  if (!StartSockets()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  return reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
}

// Pending is the usual answer on a non-blocking socket.
ConnectState StartConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  const sockaddr_in peer = IPv4Address(address, port);
  if (connect(AsSocket(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) {
    return ConnectState::Connected;
  }
  return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectState::Pending : ConnectState::Failed;
}

// Ask after WaitFor reports Ready: while the connect is still under way the error is 0 too, which
// would pass for success. Reading SO_ERROR also clears it.
bool ConnectSucceeded(SocketHandle socket) {
  int error = 0;
  int size = sizeof(error);
  return getsockopt(AsSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                    &size) == 0 &&
         error == 0;
}

Readiness WaitFor(SocketHandle socket, Direction direction, milliseconds timeout) {
  // select takes any socket here: its sets are lists of handles, not bit masks. A connect that
  // fails shows in the exception set, not among the writable ones.
  if (socket == kNoSocket) return Readiness::Failed;
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(AsSocket(socket), &ready);
  if (direction == Direction::Write) FD_SET(AsSocket(socket), &failed);
  // A negative timeout is not valid for select, so it becomes a poll. 1500 ms gives 1 s and
  // 500,000 microseconds.
  const auto wait = std::max(timeout, milliseconds::zero());
  timeval limit{.tv_sec = static_cast<long>(std::min<milliseconds::rep>(
                    wait.count() / 1000, std::numeric_limits<long>::max())),
                .tv_usec = static_cast<long>(wait.count() % 1000 * 1000)};
  const int count = direction == Direction::Read ? select(0, &ready, nullptr, nullptr, &limit)
                                                 : select(0, nullptr, &ready, &failed, &limit);
  if (count == SOCKET_ERROR) return Readiness::Failed;
  // Ready also covers a socket in the failed set, so a caller that was connecting still has to ask
  // ConnectSucceeded.
  return count > 0 ? Readiness::Ready : Readiness::TimedOut;
}

IoResult Send(SocketHandle socket, std::span<const uint8_t> data) {
  return ResultOf(send(AsSocket(socket), reinterpret_cast<const char*>(data.data()),
                       ChunkSize(data.size()), 0));
}

IoResult Receive(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag) {
  return ResultOf(recv(AsSocket(socket), reinterpret_cast<char*>(buffer.data()),
                       ChunkSize(buffer.size()), flag == RecvFlag::Peek ? MSG_PEEK : 0));
}

// Tells the peer that no more data comes, while receiving can go on; the handle stays open until
// Reset.
void ShutdownSend(SocketHandle socket) { shutdown(AsSocket(socket), SD_SEND); }

void ShutdownBoth(SocketHandle socket) { shutdown(AsSocket(socket), SD_BOTH); }

// Port 0 lets the system choose one, which LocalPort then tells. The exclusive option must be set
// before bind to count.
Socket ListenOnLoopback(uint16_t port, int backlog) {
  Socket listener = OpenTcpSocket();
  const sockaddr_in local = IPv4Address(htonl(INADDR_LOOPBACK), port);
  // Windows lets a second listener take a port that is in use unless told not to.
  if (!listener || !SetIntOption(listener.Handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1) ||
      bind(AsSocket(listener.Handle()), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) !=
          0 ||
      listen(AsSocket(listener.Handle()), backlog) != 0) {
    return {};
  }
  return listener;
}

std::optional<uint16_t> LocalPort(SocketHandle socket) {
  sockaddr_in local{};
  int size = sizeof(local);
  if (getsockname(AsSocket(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return std::nullopt;
  }
  return ntohs(local.sin_port);
}

Socket Accept(SocketHandle listener) {
  Socket accepted(accept(AsSocket(listener), nullptr, nullptr));
  // Said again rather than taken from the listener, as on Linux.
  if (accepted && (!SetBlocking(accepted.Handle(), false) ||
                   !SetHandleInformation(reinterpret_cast<HANDLE>(accepted.Handle()),
                                         HANDLE_FLAG_INHERIT, 0))) {
    return {};
  }
  return accepted;
}

std::vector<std::vector<uint8_t>> SystemRootCertificates() {
  std::vector<std::vector<uint8_t>> certificates;
  const std::unique_ptr<void, decltype([](HCERTSTORE store) { CertCloseStore(store, 0); })> store(
      CertOpenSystemStoreW(0, L"ROOT"));
  if (!store) return certificates;
  // Each step frees the entry passed in, so the bytes are copied out before going on, and leaving
  // the loop early would leak the current entry.
  for (PCCERT_CONTEXT entry = CertEnumCertificatesInStore(store.get(), nullptr); entry;
       entry = CertEnumCertificatesInStore(store.get(), entry)) {
    if (entry->dwCertEncodingType & X509_ASN_ENCODING) {
      certificates.emplace_back(entry->pbCertEncoded, entry->pbCertEncoded + entry->cbCertEncoded);
    }
  }
  return certificates;
}

}  // namespace corvana::platform
