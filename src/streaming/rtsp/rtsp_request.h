#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// The texts of the RTSP requests that the client sends. Any thread.

enum class RtspRequest {
  Options,
  Describe,
  SetupVideo,
  SetupAudio,
  SetupMetadata,
  SetupBackchannel,
  Play,
  Teardown,
  KeepAlive,
  BackchannelTeardown,
};

inline constexpr std::string_view kUserAgent = "Quorvel";
// The feature tag with which a client asks for the ONVIF audio backchannel.
inline constexpr std::string_view kBackchannelRequire =
    "Require: www.onvif.org/ver20/backchannel\r\n";

struct RequestValues {
  std::string_view url;
  uint32_t cseq = 0;
  std::string_view session;
  std::string_view auth;  // a whole header line with its CRLF, or empty
  bool require = false;   // adds the backchannel's Require line where the request has one
  std::string_view userAgent = kUserAgent;
};

// The method that the request line names.
std::string_view RequestMethod(RtspRequest request);

// None when a value would break out of its line, such as a URL or Session that holds CR or LF.
std::optional<std::string> FormatRequest(RtspRequest request, const RequestValues& values);

// Whether the text is empty or a single header line ending with CRLF.
bool IsHeaderLine(std::string_view line);

}  // namespace corvana
