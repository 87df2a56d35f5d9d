#include "streaming/rtsp/rtsp_request.h"

#include <array>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Every request is its request line, CSeq, the Session where it has one, its own fixed line, the
// auth line, the Require line where it may have one, and the User-Agent.
struct RequestForm {
  RtspRequest request;
  std::string_view method;
  bool session;
  std::string_view fixedLine;
  bool takesRequire;
};

constexpr std::array kForms = {
    RequestForm{RtspRequest::Options, "OPTIONS", false, "", false},
    RequestForm{RtspRequest::Describe, "DESCRIBE", false, "Accept: application/sdp\r\n", true},
    RequestForm{RtspRequest::SetupVideo, "SETUP", false,
                "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", false},
    RequestForm{RtspRequest::SetupAudio, "SETUP", true,
                "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n", false},
    RequestForm{RtspRequest::SetupMetadata, "SETUP", true,
                "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n", false},
    RequestForm{RtspRequest::SetupBackchannel, "SETUP", true,
                "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n", true},
    RequestForm{RtspRequest::Play, "PLAY", true, "Range: npt=0.000-\r\n", true},
    RequestForm{RtspRequest::Teardown, "TEARDOWN", false, "", true},
    RequestForm{RtspRequest::KeepAlive, "OPTIONS", true, "", false},
    RequestForm{RtspRequest::BackchannelTeardown, "TEARDOWN", true, "", true},
};

const RequestForm& FormOf(RtspRequest request) {
  for (const RequestForm& form : kForms) {
    if (form.request == request) return form;
  }
  return kForms.front();
}

}  // namespace

std::string_view RequestMethod(RtspRequest request) { return FormOf(request).method; }

bool IsHeaderLine(std::string_view line) {
  if (line.empty()) return true;
  return line.ends_with(kLineEnd) && !HasLineBreak(line.substr(0, line.size() - kLineEnd.size()));
}

std::optional<std::string> FormatRequest(RtspRequest request, const RequestValues& values) {
  const RequestForm& form = FormOf(request);
  // A server's text or a setting that holds a line break would add lines of its own.
  if (HasLineBreak(values.url) || HasLineBreak(values.userAgent) || !IsHeaderLine(values.auth) ||
      (form.session && HasLineBreak(values.session))) {
    return std::nullopt;
  }
  std::string text(form.method);
  text.append(" ").append(values.url).append(" RTSP/1.0\r\n");
  text.append("CSeq: ").append(std::to_string(values.cseq)).append(kLineEnd);
  if (form.session) text.append("Session: ").append(values.session).append(kLineEnd);
  text.append(form.fixedLine).append(values.auth);
  if (form.takesRequire && values.require) text.append(kBackchannelRequire);
  return text.append("User-Agent: ").append(values.userAgent).append("\r\n\r\n");
}

}  // namespace corvana
