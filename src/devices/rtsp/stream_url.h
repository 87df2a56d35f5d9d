#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvana {

// Where a session URL leads, as the session worker opens it.
struct StreamAddress {
  std::string host;
  uint16_t port = 0;
  std::string path;  // from the first "/" after the authority on, the "/" included
  std::string user;
  std::string password;

  bool operator==(const StreamAddress&) const = default;
};

// Reads a session URL against the camera's configured host and port. A configured host name is
// used as it stands; a numeric host (or none) that the URL names takes its port from the URL, or
// the scheme's default port. Credentials come from a "user:password@" before the host.
StreamAddress ParseUrl(std::string_view url, std::string_view configuredHost,
                       uint16_t configuredPort);

}  // namespace corvana
