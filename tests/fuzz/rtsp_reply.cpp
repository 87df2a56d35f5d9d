// An RTSP server's replies: gathered from the connection as the client gathers them, then read for
// their status, session and its timeout, channels, Digest challenge and content base, and the
// answer to the challenge made, as the open sequence does; and read as a request from the camera,
// which is answered, as the receiver does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_stream.h"
#include "streaming/rtsp/base_rtsp.h"
#include "streaming/rtsp/camera_request.h"
#include "streaming/rtsp/rtsp_auth.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {
namespace {

constexpr Milliseconds kWait = 10ms;
constexpr std::string_view kSessionUrl = "rtsp://127.0.0.1:554/live";
constexpr RtspCredentials kCredentials{.user = "admin", .password = "secret"};

void ReadReply(std::string_view reply) {
  const std::string_view header = reply.substr(0, HeaderLength(reply).value_or(reply.size()));
  ContentLength(header);
  ReplyStatus(reply);
  CheckReplyOK(reply, 2);
  ParseSessionId(reply);
  ParseSessionTimeout(reply);
  ParseInterleavedChannels(reply);
  for (const bool ignoreQop : {false, true}) {
    if (std::optional<DigestChallenge> challenge = ParseAuthChallenge(reply, ignoreQop)) {
      DigestAuth digest;
      digest.SetChallenge(std::move(*challenge));
      digest.MakeDigestAuth(kCredentials, "DESCRIBE", kSessionUrl);
      digest.MakeDigestAuth(kCredentials, "SETUP", kSessionUrl);
    }
  }
  if (const auto base = GetHeaderValue(header, "Content-Base: ", "\r\n")) {
    ResolveTrackUrl("trackID=1", StripDefaultPort(ResolveContentBase(*base, kSessionUrl)),
                    kSessionUrl);
  }
  if (const std::optional<CameraRequest> request = ParseCameraRequest(header)) {
    AnswerCameraRequest(*request);
  }
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvana;
  const ByteView input(data, size);
  const StopFlag stop{false};
  fuzz::PieceStream stream(input);
  // The replies of one connection follow one another, each read as far as it announces.
  for (const size_t buffer : {CBaseRTSP::kReplyBufferSize, CBaseRTSP::kLongestReply + 1}) {
    const std::optional<std::string> reply = CBaseRTSP::RecvReply(stream, buffer, stop, kWait);
    if (!reply) break;
    ReadReply(*reply);
  }
  fuzz::PieceStream bodyStream(input);
  CBaseRTSP::RecvReplyBody(bodyStream, stop, kWait);
  return 0;
}
