#include "support/scripted_rtsp_peer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "foundation/net/base64.h"
#include "foundation/net/socket.h"
#include "foundation/text/strings.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

using platform::IoStatus;
using platform::Readiness;

constexpr Milliseconds kPoll = 20ms;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kCSeqMark = "{cseq}";
constexpr size_t kGroup = 4;

std::string CSeqOf(std::string_view request) {
  const size_t at = FindIgnoreCase(request, "CSeq: ");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = request.substr(at + 6);
  return std::string(rest.substr(0, rest.find("\r\n")));
}

std::string Filled(std::string reply, std::string_view cseq) {
  for (size_t at = reply.find(kCSeqMark); at != std::string::npos;
       at = reply.find(kCSeqMark, at + cseq.size())) {
    reply.replace(at, kCSeqMark.size(), cseq);
  }
  return reply;
}

}  // namespace

ScriptedRtspPeer::ScriptedRtspPeer(std::vector<PeerStep> script)
    : listener_(platform::ListenOnLoopback(0, 8)) {
  port_ = listener_ ? platform::LocalPort(listener_.Handle()).value_or(0) : 0;
  thread_ = std::thread([this, script = std::move(script)]() mutable { Run(std::move(script)); });
}

ScriptedRtspPeer::~ScriptedRtspPeer() {
  stop_ = true;
  thread_.join();
}

bool ScriptedRtspPeer::Finish() {
  if (!WaitUntil([&] { return done_.load(); })) return false;
  const std::lock_guard lock(mutex_);
  return ok_;
}

std::string ScriptedRtspPeer::Failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

std::vector<std::string> ScriptedRtspPeer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

size_t ScriptedRtspPeer::Connections() const {
  const std::lock_guard lock(mutex_);
  return accepted_;
}

void ScriptedRtspPeer::Run(std::vector<PeerStep> script) {
  bool ok = listener_ && port_ != 0;
  if (!ok) Fail("no listener");
  for (size_t i = 0; ok && i < script.size(); ++i) ok = RunStep(script[i]);
  {
    const std::lock_guard lock(mutex_);
    ok_ = ok;
  }
  done_ = true;
  // The connections stay open until the test is done with the client.
  while (!stop_) std::this_thread::sleep_for(kPoll);
}

bool ScriptedRtspPeer::RunStep(const PeerStep& step) {
  const Deadline pause(step.pause);
  while (!pause.Passed()) {
    if (stop_) return Fail("stopped");
    std::this_thread::sleep_for(std::min<Milliseconds>(kPoll, pause.Left()));
  }
  if (step.read != PeerStep::kNone && step.readBytes > 0) {
    if (!Accept(static_cast<size_t>(step.read) + 1)) return false;
    std::string bytes;
    if (!ReadBytes(connections_[static_cast<size_t>(step.read)], step.base64, step.readBytes,
                   bytes)) {
      return false;
    }
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(bytes));
  } else if (step.read != PeerStep::kNone) {
    if (!Accept(static_cast<size_t>(step.read) + 1)) return false;
    Connection& connection = connections_[static_cast<size_t>(step.read)];
    if (step.expectEnd) {
      if (!WaitForEnd(connection)) return false;
    } else {
      std::string request;
      if (!ReadRequest(connection, step.base64, request)) return false;
      {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      if (!request.starts_with(step.expect)) return Fail("unexpected request: " + request);
      if (!step.reply.empty() && !Send(step.write, Filled(step.reply, CSeqOf(request)))) {
        return false;
      }
    }
  } else if (!step.reply.empty() && !Send(step.write, Filled(step.reply, AnsweredCSeq(step)))) {
    return false;
  }
  if (step.close) {
    for (Connection& connection : connections_) connection.socket.Reset();
  }
  return true;
}

std::string ScriptedRtspPeer::AnsweredCSeq(const PeerStep& step) const {
  if (step.answers == PeerStep::kNone) return std::string(kCSeqMark);
  const std::lock_guard lock(mutex_);
  const auto index = static_cast<size_t>(step.answers);
  return index < requests_.size() ? CSeqOf(requests_[index]) : std::string();
}

bool ScriptedRtspPeer::Accept(size_t count) {
  const Deadline deadline(kStepLimit);
  while (connections_.size() < count) {
    if (stop_ || deadline.Passed()) return Fail("no connection came");
    if (platform::WaitFor(listener_.Handle(), platform::Direction::Read, kPoll) !=
        Readiness::Ready) {
      continue;
    }
    platform::Socket socket = platform::Accept(listener_.Handle());
    if (!socket) continue;
    connections_.push_back({std::move(socket), {}, {}});
    const std::lock_guard lock(mutex_);
    ++accepted_;
  }
  return true;
}

bool ScriptedRtspPeer::Receive(Connection& connection, bool& ended) {
  ended = false;
  if (platform::WaitFor(connection.socket.Handle(), platform::Direction::Read, kPoll) !=
      Readiness::Ready) {
    return true;
  }
  std::array<uint8_t, 4096> buffer{};
  const platform::IoResult result =
      platform::Receive(connection.socket.Handle(), buffer, platform::RecvFlag::None);
  if (result.status == IoStatus::Done) {
    connection.raw.append(reinterpret_cast<const char*>(buffer.data()), result.count);
  } else if (result.status != IoStatus::WouldBlock) {
    ended = true;
  }
  return true;
}

bool ScriptedRtspPeer::Decode(Connection& connection) {
  // Each request is encoded alone, so every group of four decodes by itself.
  while (connection.raw.size() >= kGroup) {
    const std::optional<ByteVector> bytes = Base64Decode(connection.raw.substr(0, kGroup));
    if (!bytes) return Fail("not base64: " + connection.raw);
    connection.decoded.append(bytes->begin(), bytes->end());
    connection.raw.erase(0, kGroup);
  }
  return true;
}

bool ScriptedRtspPeer::ReadRequest(Connection& connection, bool base64, std::string& request) {
  const Deadline deadline(kStepLimit);
  for (;;) {
    if (base64 && !Decode(connection)) return false;
    std::string& text = base64 ? connection.decoded : connection.raw;
    if (const size_t end = text.find(kHeaderEnd); end != std::string::npos) {
      request = text.substr(0, end + kHeaderEnd.size());
      text.erase(0, request.size());
      return true;
    }
    if (stop_ || deadline.Passed()) return Fail("no whole request came: " + text);
    bool ended = false;
    Receive(connection, ended);
    if (ended) return Fail("the client closed the connection");
  }
}

bool ScriptedRtspPeer::ReadBytes(Connection& connection, bool base64, size_t count,
                                 std::string& bytes) {
  const Deadline deadline(kStepLimit);
  for (;;) {
    if (base64 && !Decode(connection)) return false;
    std::string& text = base64 ? connection.decoded : connection.raw;
    if (text.size() >= count) {
      bytes = text.substr(0, count);
      text.erase(0, count);
      return true;
    }
    if (stop_ || deadline.Passed()) return Fail("fewer bytes came: " + std::to_string(text.size()));
    bool ended = false;
    Receive(connection, ended);
    if (ended) return Fail("the client closed the connection");
  }
}

bool ScriptedRtspPeer::WaitForEnd(Connection& connection) {
  const Deadline deadline(kStepLimit);
  for (;;) {
    if (stop_ || deadline.Passed()) return Fail("the client kept the connection open");
    bool ended = false;
    Receive(connection, ended);
    if (!connection.raw.empty()) return Fail("the client sent more: " + connection.raw);
    if (ended) return true;
  }
}

bool ScriptedRtspPeer::Send(int index, const std::string& text) {
  if (index < 0) return Fail("no connection to answer on");
  if (!Accept(static_cast<size_t>(index) + 1)) return false;
  const IoCount sent =
      SendAll(connections_[static_cast<size_t>(index)].socket.Handle(), AsBytes(text), kStepLimit);
  if (sent != static_cast<IoCount>(text.size())) return Fail("could not answer");
  return true;
}

bool ScriptedRtspPeer::Fail(std::string why) {
  const std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = std::move(why);
  return false;
}

}  // namespace corvana::test
