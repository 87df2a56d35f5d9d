/*
 * Recognises the requests a camera sends during a session and writes the replies to them. One
 * method table drives it all: a first check on a few bytes, the parse of the request line, and the
 * choice of status for the answer. The parse yields a method name and an optional number, and the
 * answer is built from those two alone.
 */
#include "streaming/rtsp/camera_request.h"

#include <algorithm>

#include "foundation/text/strings.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {
namespace {

constexpr std::string_view kVersion = "RTSP/1.0";
constexpr std::string_view kCSeqKey = "CSeq:";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kOk = "200 OK";
constexpr std::string_view kNotImplemented = "501 Not Implemented";
// Longer numbers are no CSeq that fits the answer's 32 bits.
constexpr size_t kLongestCSeq = 9;

struct MethodAnswer {
  std::string_view method;
  std::string_view status;
};

// Every method that a camera may send; only the liveness checks are taken.
constexpr MethodAnswer kMethods[] = {
    {"OPTIONS", kOk},
    {"GET_PARAMETER", kOk},
    {"SET_PARAMETER", kNotImplemented},
    {"ANNOUNCE", kNotImplemented},
    {"DESCRIBE", kNotImplemented},
    {"SETUP", kNotImplemented},
    {"PLAY", kNotImplemented},
    {"PAUSE", kNotImplemented},
    {"TEARDOWN", kNotImplemented},
    {"RECORD", kNotImplemented},
    {"REDIRECT", kNotImplemented},
};

const MethodAnswer* FindMethod(std::string_view method) {
  const auto found = std::ranges::find(kMethods, method, &MethodAnswer::method);
  return found == std::end(kMethods) ? nullptr : found;
}

}  // namespace

bool MayStartCameraRequest(std::string_view start) {
  return std::ranges::any_of(kMethods, [&](const MethodAnswer& known) {
    return known.method.substr(0, std::min(start.size(), known.method.size())) ==
           start.substr(0, known.method.size());
  });
}

std::optional<CameraRequest> ParseCameraRequest(std::string_view header) {
  const size_t lineEnd = header.find(kLineEnd);
  if (lineEnd == std::string_view::npos) return std::nullopt;
  const std::string_view line = header.substr(0, lineEnd);
  const size_t blank = line.find(' ');
  const size_t lastBlank = line.rfind(' ');
  // Equal positions mean a single blank, so the line has no URL between method and version:
  // "OPTIONS RTSP/1.0" is refused.
  if (blank == std::string_view::npos || lastBlank == blank ||
      line.substr(lastBlank + 1) != kVersion) {
    return std::nullopt;
  }
  const MethodAnswer* known = FindMethod(line.substr(0, blank));
  if (!known) return std::nullopt;
  CameraRequest request{.method = std::string(known->method)};
  // Only the number itself is echoed, so that nothing of the camera's text reaches our answer.
  if (const auto cseq = GetHeaderValue(header, kCSeqKey, kLineEnd)) {
    const std::string_view digits = Trim(*cseq, " \t");
    // Nine digits reach at most 999999999, which fits uint32_t. A value such as "12a" or one of
    // ten digits leaves cseq unset, yet the request still counts and is answered without a number.
    if (!digits.empty() && digits.size() <= kLongestCSeq &&
        digits.find_first_not_of("0123456789") == std::string_view::npos) {
      request.cseq = static_cast<uint32_t>(ParseInt64(digits));
    }
  }
  return request;
}

std::string AnswerCameraRequest(const CameraRequest& request) {
  const MethodAnswer* known = FindMethod(request.method);
  std::string answer("RTSP/1.0 ");
  // A CameraRequest filled in by other means than the parser may hold a method outside the table;
  // it gets 501 as well.
  answer.append(known ? known->status : kNotImplemented).append(kLineEnd);
  if (request.cseq) answer.append("CSeq: ").append(std::to_string(*request.cseq)).append(kLineEnd);
  return answer.append(kLineEnd);
}

}  // namespace corvana
