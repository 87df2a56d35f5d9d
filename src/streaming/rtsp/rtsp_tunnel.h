#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// The two HTTP requests that open an RTSP tunnel, and the cookie that pairs their connections.
// Any thread.

enum class TunnelRequest { Get, Post };

struct TunnelValues {
  std::string_view path;
  std::string_view auth;  // a whole header line with its CRLF, or empty
  std::string_view userAgent;
  std::string_view cookie;
};

// 24 lower-case hexadecimal digits from the system's random source, in six groups of 0000 to
// 7fff; none when the source fails.
std::optional<std::string> MakeSessionCookie();

// None when a value would break out of its line.
std::optional<std::string> FormatTunnelRequest(TunnelRequest request, const TunnelValues& values);

// A request as the tunnel's POST connection carries it: base64, without line breaks.
std::string EncodeTunnelled(std::string_view request);

}  // namespace corvana
