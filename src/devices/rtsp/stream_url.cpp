#include "devices/rtsp/stream_url.h"

#include <limits>
#include <utility>

#include "foundation/net/socket.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kRtspScheme = "rtsp://";
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kRtspPort = 554;
constexpr size_t kLongestPort = 7;

// The text after the scheme, and the scheme's default port.
std::pair<std::string_view, uint16_t> AfterScheme(std::string_view url) {
  for (const auto& [scheme, port] : {std::pair{kHttpScheme, kHttpPort}, {kRtspScheme, kRtspPort}}) {
    if (const size_t at = url.find(scheme); at != std::string_view::npos) {
      return {url.substr(at + scheme.size()), port};
    }
  }
  return {url, kRtspPort};
}

uint16_t ParsePort(std::string_view text) {
  const int32_t port = ParseInt(text.substr(0, kLongestPort));
  // A port that cannot be one fails the connection instead of reaching another port.
  return port > 0 && port <= std::numeric_limits<uint16_t>::max() ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

StreamAddress ParseUrl(std::string_view url, std::string_view configuredHost,
                       uint16_t configuredPort) {
  StreamAddress address{std::string(configuredHost), configuredPort};
  const auto [rest, defaultPort] = AfterScheme(url);

  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) address.path = rest.substr(slash);

  // Only the authority holds credentials, so a path with an "@" in it keeps its text.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    // The first ":" parts the two, so a password may hold one.
    if (const size_t colon = credentials.find(':'); colon != std::string_view::npos) {
      address.user = credentials.substr(0, colon);
      address.password = credentials.substr(colon + 1);
    }
  }

  if (IsNumericHost(configuredHost) && url.find(configuredHost) != std::string_view::npos) {
    const size_t colon = authority.find(':');
    address.port =
        colon == std::string_view::npos ? defaultPort : ParsePort(authority.substr(colon + 1));
  }
  return address;
}

}  // namespace corvana
