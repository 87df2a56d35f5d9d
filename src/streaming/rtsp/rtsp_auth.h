#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/net/digest.h"

namespace corvana {

// How a session authenticates: Basic (a header only when there are credentials) or Digest, which
// a server asks for with a 401 challenge.
enum class RtspAuthMode : uint32_t { Basic = 0, Digest = 1 };

// The Digest challenge of a 401 reply.
struct DigestChallenge {
  std::string scheme;  // the scheme word as the server wrote it
  std::string realm;
  std::string nonce;
  std::string qop;  // one value, empty when none was offered or qop is ignored
  std::string opaque;
  std::string algorithm;  // as the server wrote it, empty when it named none
  DigestAlgorithm hash = DigestAlgorithm::Md5;

  bool operator==(const DigestChallenge&) const = default;
};

struct RtspCredentials {
  std::string_view user;
  std::string_view password;
};

// The first Digest challenge of a 401 reply that can be answered, whichever of the reply's
// WWW-Authenticate headers holds it. A challenge without realm or nonce, or one whose algorithm is
// not known here, counts as none.
std::optional<DigestChallenge> ParseAuthChallenge(std::string_view reply, bool ignoreQop);

// "Authorization: Basic ...\r\n", or empty when there are no credentials.
std::string MakeBasicAuth(const RtspCredentials& credentials);

// The Digest answers to one challenge, which count their requests. One thread at a time.
class DigestAuth {
 public:
  // A new challenge; its count starts again.
  void SetChallenge(DigestChallenge challenge);
  void Clear() { *this = {}; }
  const DigestChallenge& Challenge() const { return challenge_; }

  // The Authorization header line for one request, CRLF included.
  std::string MakeDigestAuth(const RtspCredentials& credentials, std::string_view method,
                             std::string_view uri);

 private:
  DigestChallenge challenge_;
  uint32_t nonceCount_ = 0;
};

}  // namespace corvana
