// The open sequence against a camera whose answers are the input: the RTSP client sends OPTIONS,
// DESCRIBE, the SETUPs and PLAY as in real use, on a loopback connection, and the camera answers
// each request with the input's next part, the parts split at each zero byte; "{cseq}" in a part
// stands for the request's CSeq. When the client adopts Digest it opens again, on a new
// connection, as the session worker does, and the camera goes on with the parts that are left.
// The camera hangs up, and stops listening, once its parts are spent or no request comes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/net/socket.h"
#include "streaming/rtsp/base_tcp.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {
namespace {

constexpr char kPartEnd = '\0';
constexpr std::string_view kCSeqMark = "{cseq}";
constexpr Milliseconds kRequestWait = 50ms;
constexpr int kOpenAttempts = 2;

std::vector<std::string_view> SplitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find(kPartEnd, start), input.size());
    parts.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Reads one request header; false when none came in time or the client hung up.
bool ReadRequest(SocketStream& stream, std::string& held, std::string& request) {
  std::array<uint8_t, 2048> buffer{};
  for (size_t end = held.find(kHeaderEnd); end == std::string::npos; end = held.find(kHeaderEnd)) {
    const IoCount count = stream.ReceiveSome(buffer, RecvFlag::None, kRequestWait);
    if (count <= 0) return false;
    held.append(AsText(std::span(buffer).first(static_cast<size_t>(count))));
  }
  const size_t length = held.find(kHeaderEnd) + kHeaderEnd.size();
  request = held.substr(0, length);
  held.erase(0, length);
  return true;
}

std::string WithCSeq(std::string_view part, std::string_view request) {
  const std::string_view cseq = GetHeaderValue(request, "CSeq: ", "\r\n").value_or("");
  std::string answer(part);
  for (size_t at = answer.find(kCSeqMark); at != std::string::npos;
       at = answer.find(kCSeqMark, at + cseq.size())) {
    answer.replace(at, kCSeqMark.size(), cseq);
  }
  return answer;
}

void Serve(const Socket& listener, std::vector<std::string_view> parts) {
  size_t next = 0;
  while (next < parts.size()) {
    if (platform::WaitFor(listener.Handle(), platform::Direction::Read, kRequestWait) !=
        platform::Readiness::Ready) {
      return;
    }
    const Socket connection = platform::Accept(listener.Handle());
    if (!connection) return;
    SocketStream stream(connection.Handle());
    std::string held;
    std::string request;
    while (next < parts.size() && ReadRequest(stream, held, request)) {
      const std::string answer = WithCSeq(parts[next++], request);
      // A client waits for the rest of an answer that is not whole; there is none to come.
      if (SendAll(connection.Handle(), AsBytes(answer), kRequestWait) !=
              static_cast<IoCount>(answer.size()) ||
          !ReplyLength(answer)) {
        break;
      }
    }
  }
}

// A client that connects after the camera is done is refused at once.
void Camera(const Socket& listener, std::vector<std::string_view> parts) {
  Serve(listener, std::move(parts));
  platform::ShutdownBoth(listener.Handle());
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvana;
  const Socket listener = platform::ListenOnLoopback(0, kOpenAttempts);
  const uint16_t port = platform::LocalPort(listener.Handle()).value_or(0);
  std::thread camera(Camera, std::cref(listener), SplitParts(AsText(ByteView(data, size))));

  DeviceSettings settings;
  settings.key = "admin:pw@127.0.0.1:554/live";
  settings.user = "admin";
  settings.password = "pw";
  CommandQueue owner(16);
  CBaseTCP client(nullptr, settings, HostCallbacks{}, &owner);
  const StopFlag stop{false};
  RtspAuthMode mode = RtspAuthMode::Basic;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const RtspAuthMode before = mode;
    bool backchannel = true;
    if (client.Open({.host = "127.0.0.1",
                     .port = port,
                     .url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live",
                     .path = "/live",
                     .connectTimeout = 1s,
                     .setUpBackchannel = true,
                     .metadataWanted = true},
                    mode, backchannel, stop)) {
      client.Disconnect(true);
      break;
    }
    if (mode == before) break;
    client.Reset();
  }
  client.Close();
  platform::ShutdownBoth(listener.Handle());  // a camera still waiting for a request ends
  camera.join();
  return 0;
}
