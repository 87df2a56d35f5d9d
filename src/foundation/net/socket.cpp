#include "foundation/net/socket.h"

#include <charconv>
#include <thread>

namespace corvana {
namespace {

using platform::Direction;
using platform::IoStatus;
using platform::Readiness;

constexpr uint16_t kHighestPort = 65534;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;
constexpr int kDottedParts = 4;
constexpr Milliseconds kLongestReceive = 1h;
// An attempt that could not send everything waits this long at most for room.
constexpr Milliseconds kSendPause = 100ms;
// A peek that brought nothing new returns at once, since the bytes it saw are still there; after
// this many the loop rests for a moment.
constexpr int kEmptyReceivesBeforePause = 10;
constexpr Milliseconds kEmptyReceivePause = 1ms;

// Four decimal parts of 0 to 255; the result in network byte order.
std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
  uint8_t bytes[kDottedParts] = {};
  for (int part = 0; part < kDottedParts; ++part) {
    const size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (part == kDottedParts - 1)) return std::nullopt;
    const std::string_view digits = text.substr(0, dot);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > 0xFF) {
      return std::nullopt;
    }
    bytes[part] = static_cast<uint8_t>(value);
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  uint32_t address = 0;
  std::copy_n(bytes, kDottedParts, reinterpret_cast<uint8_t*>(&address));
  return address;
}

}  // namespace

IoCount SocketStream::ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
  return RecvSome(socket_, buffer, flag, timeout);
}

std::optional<uint32_t> ResolveHost(std::string_view host) {
  std::optional<uint32_t> address;
  if (IsNumericHost(host)) {
    address = ParseDottedAddress(host);
  } else if (host.find('\0') == std::string_view::npos) {
    address = platform::LookUpIPv4(std::string(host));
  }
  if (address == kBroadcastAddress) return std::nullopt;
  return address;
}

bool IsNumericHost(std::string_view text) {
  return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

ConnectStart TcpConnectAsync(std::string_view host, uint16_t port) {
  if (port > kHighestPort) return {};
  Socket socket = platform::OpenTcpSocket();
  if (!socket) return {};
  const std::optional<uint32_t> address = ResolveHost(host);
  if (!address) return {};
  switch (platform::StartConnect(socket.Handle(), *address, port)) {
    case platform::ConnectState::Connected: return {std::move(socket), false};
    case platform::ConnectState::Pending: return {std::move(socket), true};
    case platform::ConnectState::Failed: break;
  }
  return {};
}

bool WaitConnected(SocketHandle socket, Milliseconds timeout, const std::atomic<bool>* stop) {
  const Deadline deadline(timeout);
  for (;;) {
    if (stop && *stop) return false;
    const Milliseconds left = deadline.Left();
    const Milliseconds wait = stop ? std::min(left, kStopSlice) : left;
    const Readiness readiness = platform::WaitFor(socket, Direction::Write, wait);
    if (readiness == Readiness::Ready) return platform::ConnectSucceeded(socket);
    if (readiness != Readiness::TimedOut || wait >= left) return false;
  }
}

Socket TcpConnect(std::string_view host, uint16_t port, Milliseconds timeout,
                  const std::atomic<bool>* stop) {
  if (port == 0) return {};
  ConnectStart start = TcpConnectAsync(host, port);
  if (start.pending && !WaitConnected(start.socket.Handle(), timeout, stop)) return {};
  return std::move(start.socket);
}

IoCount SendAll(SocketHandle socket, ByteView data, Milliseconds timeout) {
  const Deadline deadline(timeout);
  size_t sent = 0;
  while (sent < data.size()) {
    const platform::IoResult result = platform::Send(socket, data.subspan(sent));
    if (result.status == IoStatus::Done) {
      sent += result.count;
      if (sent == data.size()) break;
    } else if (result.status != IoStatus::WouldBlock) {
      return kIoFailed;
    }
    if (deadline.Passed()) break;
    platform::WaitFor(socket, Direction::Write, std::min(kSendPause, deadline.Left()));
  }
  return static_cast<IoCount>(sent);
}

IoCount SendOnce(SocketHandle socket, ByteView data) {
  const platform::IoResult result = platform::Send(socket, data);
  switch (result.status) {
    case IoStatus::Done: return static_cast<IoCount>(result.count);
    case IoStatus::WouldBlock: return 0;
    default: return kIoFailed;
  }
}

IoCount RecvSome(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag,
                 Milliseconds timeout) {
  if (buffer.empty()) return 0;
  switch (platform::WaitFor(socket, Direction::Read, timeout)) {
    case Readiness::Failed: return kIoFailed;
    case Readiness::TimedOut: return 0;
    case Readiness::Ready: break;
  }
  const platform::IoResult result = platform::Receive(socket, buffer, flag);
  switch (result.status) {
    case IoStatus::Done: return static_cast<IoCount>(result.count);
    case IoStatus::WouldBlock: return 0;  // another reader took them first
    default: return kIoFailed;
  }
}

IoCount RecvAll(SocketHandle socket, std::span<uint8_t> buffer, RecvFlag flag,
                Milliseconds timeout) {
  if (timeout < Milliseconds::zero() || timeout > kLongestReceive) timeout = kLongestReceive;
  const Deadline deadline(timeout);
  const bool peek = flag == RecvFlag::Peek;
  size_t gathered = 0;
  int emptyReceives = 0;
  while (gathered < buffer.size()) {
    // A peek looks from the stream's start every time, so the bytes stay in their order.
    const IoCount count =
        RecvSome(socket, peek ? buffer : buffer.subspan(gathered), flag, deadline.Left());
    if (count < 0) return kIoFailed;
    const size_t before = gathered;
    gathered = peek ? std::max(gathered, static_cast<size_t>(count))
                    : gathered + static_cast<size_t>(count);
    if (gathered <= before && ++emptyReceives > kEmptyReceivesBeforePause) {
      std::this_thread::sleep_for(kEmptyReceivePause);
      emptyReceives = 0;
    }
    if (deadline.Passed()) break;
  }
  return static_cast<IoCount>(gathered);
}

}  // namespace corvana
