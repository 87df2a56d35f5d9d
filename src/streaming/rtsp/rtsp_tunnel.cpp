/*
 * Formats the GET and the POST that open an RTSP-over-HTTP tunnel, makes the random cookie that a
 * caller puts in both, and encodes the RTSP requests for the POST side.
 */
#include "streaming/rtsp/rtsp_tunnel.h"

#include <array>
#include <cstdint>

#include "foundation/containers/bytes.h"
#include "foundation/net/base64.h"
#include "foundation/text/strings.h"
#include "platform/random.h"
#include "streaming/rtsp/rtsp_request.h"

namespace corvana {
namespace {

constexpr size_t kCookieGroups = 6;
constexpr uint16_t kCookieGroupMask = 0x7FFF;

// What follows the User-Agent line in each request.
constexpr std::string_view kGetTail =
    "Accept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
constexpr std::string_view kPostTail =
    "Content-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: "
    "no-cache\r\nContent-Length: 32767\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";

}  // namespace

std::optional<std::string> MakeSessionCookie() {
  std::array<uint8_t, kCookieGroups * 2> random{};
  if (!platform::FillRandom(random)) return std::nullopt;
  std::string cookie;
  for (size_t group = 0; group < kCookieGroups; ++group) {
    // Two random bytes make a group, high byte first, and the mask clears its top bit: 0xFF and
    // 0x12 give 0xFF12, then 0x7F12, written as "7f12".
    const uint32_t value = uint32_t{random[2 * group]} << 8 | random[2 * group + 1];
    cookie += FormatString("%04x", value & kCookieGroupMask);
  }
  return cookie;
}

std::optional<std::string> FormatTunnelRequest(TunnelRequest request, const TunnelValues& values) {
  // The auth line must bring its own CRLF because it goes in as it stands; the other values get
  // theirs below, so none of them may hold a line break.
  if (HasLineBreak(values.path) || HasLineBreak(values.userAgent) || HasLineBreak(values.cookie) ||
      !IsHeaderLine(values.auth)) {
    return std::nullopt;
  }
  std::string text(request == TunnelRequest::Get ? "GET " : "POST ");
  text.append(values.path).append(" HTTP/1.0\r\n").append(values.auth);
  text.append("User-Agent: ").append(values.userAgent).append("\r\n");
  text.append("x-sessioncookie: ").append(values.cookie).append("\r\n");
  // Both tails end with the blank line that closes the header, so nothing may be appended after
  // them.
  return text.append(request == TunnelRequest::Get ? kGetTail : kPostTail);
}

std::string EncodeTunnelled(std::string_view request) { return Base64Encode(AsBytes(request)); }

}  // namespace corvana
