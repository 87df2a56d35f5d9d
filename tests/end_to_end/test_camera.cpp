/*
 * Runs the camera program as a child process and learns its port from the line it prints, and
 * relays TCP connections to a loopback port. The relay's acceptor thread hands each connection
 * that reaches the target to a pump thread of its own, which serves the two directions by turns.
 * Both kinds of thread end on stop_.
 */
#include "end_to_end/test_camera.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

constexpr Milliseconds kStartLimit = 10s;
constexpr Milliseconds kPumpPoll = 10ms;
constexpr size_t kPumpBuffer = size_t{64} * 1024;
constexpr std::string_view kPortWord = "port ";

// Moves what one side has sent to the other; false once either has closed.
bool Forward(const Socket& from, const Socket& to) {
  std::array<uint8_t, kPumpBuffer> buffer{};
  const IoCount count = RecvSome(from.Handle(), buffer, RecvFlag::None, kPumpPoll);
  if (count < 0) return false;
  // Nothing arrived within the poll, so the connection stays up and the pump turns to the other
  // direction.
  if (count == 0) return true;
  const auto bytes = std::span<const uint8_t>(buffer).first(static_cast<size_t>(count));
  return SendAll(to.Handle(), bytes, kPatience) == count;
}

}  // namespace

TestCamera::TestCamera(std::vector<std::string> options)
    : options_(std::move(options)), errorFile_((folder_.Path() / "camera.err").string()) {}

bool TestCamera::Start() {
  std::vector<std::string> arguments{CORVANA_CAMERA_PROGRAM, "--port", std::to_string(port_)};
  arguments.insert(arguments.end(), options_.begin(), options_.end());
  if (!process_.Start(arguments, errorFile_)) return false;
  const std::optional<std::string> line = process_.ReadLine(kStartLimit);
  if (!line || !line->starts_with(kPortWord)) return false;
  const std::string_view text = *line;
  // "port 8554" leaves "8554" after the prefix; the next Start passes that port on again.
  port_ = static_cast<uint16_t>(ParseInt(text.substr(kPortWord.size())));
  return port_ != 0;
}

CountingRelay::CountingRelay(uint16_t target)
    : target_(target), acceptor_(&CountingRelay::AcceptAll, this) {}

CountingRelay::~CountingRelay() {
  stop_ = true;
  acceptor_.join();
  // With the acceptor joined, no pump can be added any more. The pumps never take mutex_, so
  // joining them under it cannot deadlock.
  const std::lock_guard guard(mutex_);
  for (std::thread& pump : pumps_) pump.join();
}

void CountingRelay::AcceptAll() {
  while (!stop_) {
    Socket client = listener_.Accept(100ms);
    if (!client) continue;
    // Counted before the target is tried, so a connection that the target refuses counts too.
    ++connections_;
    Socket server = TcpConnect("127.0.0.1", target_, kPatience);
    if (!server) continue;
    const std::lock_guard guard(mutex_);
    pumps_.emplace_back(&CountingRelay::Pump, this, std::move(client), std::move(server));
  }
}

void CountingRelay::Pump(Socket client, Socket server) {
  while (!stop_ && Forward(client, server) && Forward(server, client)) {
  }
}

}  // namespace corvana::test
