/*
 * Reads the Digest challenge out of a 401 reply and builds the Authorization lines that answer it,
 * for Digest or Basic. The parser tries the reply's challenge headers in order, splits each into
 * parameters and returns the first whose hash is known. That challenge is then handed to
 * DigestAuth, which keeps it together with a count of the requests answered under it. Building a
 * Digest line therefore changes state when qop is in use, and a new challenge starts the count
 * afresh.
 */
#include "streaming/rtsp/rtsp_auth.h"

#include <vector>

#include "foundation/containers/bytes.h"
#include "foundation/net/base64.h"
#include "foundation/net/digest.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::string_view kChallengeStatus = "401 Unauthorized\r\n";
constexpr std::string_view kChallengeHeader = "WWW-Authenticate:";
constexpr std::string_view kDigestScheme = "Digest";
constexpr std::string_view kPreferredQop = "auth";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLineEnd = "\r\n";

struct Parameter {
  std::string_view name;
  std::string_view value;
};

// The parameters of one challenge: name=value or name="value", separated by commas.
std::vector<Parameter> SplitParameters(std::string_view text) {
  std::vector<Parameter> parameters;
  while (!text.empty()) {
    // Commas are trimmed as well, because the branches below leave the separator in front of the
    // next parameter.
    text = Trim(text, " \t,");
    const size_t equals = text.find('=');
    // Text without an equals sign ends the split, but the parameters found so far are kept.
    if (equals == std::string_view::npos) break;
    const std::string_view name = Trim(text.substr(0, equals), kBlanks);
    text = Trim(text.substr(equals + 1), kBlanks);
    std::string_view value;
    if (text.starts_with('"')) {
      // Looking for the closing quote first keeps commas inside the value: qop="auth,auth-int"
      // stays one parameter.
      const size_t close = text.find('"', 1);
      if (close == std::string_view::npos) break;  // a value cut short is no value
      value = text.substr(1, close - 1);
      text.remove_prefix(close + 1);
    } else {
      const size_t comma = text.find(',');
      value = Trim(text.substr(0, comma), kBlanks);
      text.remove_prefix(comma == std::string_view::npos ? text.size() : comma);
    }
    parameters.push_back({name, value});
  }
  return parameters;
}

// "auth" when the list offers it, else its first value.
std::string_view ChooseQop(std::string_view offered) {
  // An offer of "auth-int, auth" gives "auth", and "auth-int" alone gives "auth-int". The result
  // is a view into the offered text, so the caller must copy it before that text goes.
  std::string_view first;
  while (!offered.empty()) {
    const size_t comma = offered.find(',');
    const std::string_view value = Trim(offered.substr(0, comma), kBlanks);
    if (value == kPreferredQop) return value;
    if (first.empty()) first = value;
    offered.remove_prefix(comma == std::string_view::npos ? offered.size() : comma + 1);
  }
  return first;
}

std::optional<DigestChallenge> ReadDigestChallenge(std::string_view value, bool ignoreQop) {
  value = Trim(value, kBlanks);
  // Without a blank the whole value is the scheme; a bare "Digest" then has no parameters and
  // fails the realm and nonce test below.
  const std::string_view scheme = value.substr(0, value.find_first_of(kBlanks));
  if (!EqualsIgnoreCase(scheme, kDigestScheme)) return std::nullopt;
  DigestChallenge challenge{.scheme = std::string(scheme)};
  bool hasRealm = false, hasNonce = false;
  for (const Parameter& parameter : SplitParameters(value.substr(scheme.size()))) {
    if (EqualsIgnoreCase(parameter.name, "realm")) {
      // The parameters are views into the reply; assigning them to the challenge's strings copies
      // them, so the challenge outlives the reply.
      challenge.realm = parameter.value;
      hasRealm = true;
    } else if (EqualsIgnoreCase(parameter.name, "nonce")) {
      challenge.nonce = parameter.value;
      hasNonce = true;
    } else if (EqualsIgnoreCase(parameter.name, "qop") && !ignoreQop) {
      challenge.qop = ChooseQop(parameter.value);
    } else if (EqualsIgnoreCase(parameter.name, "opaque")) {
      challenge.opaque = parameter.value;
    } else if (EqualsIgnoreCase(parameter.name, "algorithm")) {
      challenge.algorithm = parameter.value;
    }
  }
  // The flags record presence, not content, so a challenge with realm="" is still accepted.
  if (!hasRealm || !hasNonce) return std::nullopt;
  // Newer cameras offer SHA-256 beside MD5, each in a challenge of its own, or SHA-256 alone; a
  // hash we do not have would only be answered wrongly.
  const std::optional<DigestAlgorithm> hash = ParseDigestAlgorithm(challenge.algorithm);
  if (!hash) return std::nullopt;
  challenge.hash = *hash;
  return challenge;
}

// The nc field has eight hexadecimal digits, so a count of 10 is written 0000000a.
std::string NonceCountText(uint32_t count) { return FormatString("%08x", count); }

}  // namespace

std::optional<DigestChallenge> ParseAuthChallenge(std::string_view reply, bool ignoreQop) {
  if (reply.find(kChallengeStatus) == std::string_view::npos) return std::nullopt;
  // Cameras often offer Basic before Digest, or several Digest hashes, each in a header of its own.
  for (size_t at = FindIgnoreCase(reply, kChallengeHeader); at != std::string_view::npos;
       at = FindIgnoreCase(reply, kChallengeHeader, at + 1)) {
    std::string_view value = reply.substr(at + kChallengeHeader.size());
    // The value stops at its own line, so parameters of a following header cannot mix into this
    // challenge.
    value = value.substr(0, value.find(kLineEnd));
    if (auto challenge = ReadDigestChallenge(value, ignoreQop)) return challenge;
  }
  return std::nullopt;
}

std::string MakeBasicAuth(const RtspCredentials& credentials) {
  // One of the two is enough for a header: a user "admin" without a password encodes "admin:".
  if (credentials.user.empty() && credentials.password.empty()) return {};
  std::string pair(credentials.user);
  pair.append(":").append(credentials.password);
  return "Authorization: Basic " + Base64Encode(AsBytes(pair)) + "\r\n";
}

void DigestAuth::SetChallenge(DigestChallenge challenge) {
  challenge_ = std::move(challenge);
  // The nc value counts the requests sent with one nonce, so it must start again when the nonce is
  // replaced.
  nonceCount_ = 0;
}

std::string DigestAuth::MakeDigestAuth(const RtspCredentials& credentials, std::string_view method,
                                       std::string_view uri) {
  const DigestChallenge& c = challenge_;
  // The cnonce repeats the nonce, which the cameras in the field accept. The session hashes need
  // one even without qop.
  const bool session = c.hash == DigestAlgorithm::Md5Sess || c.hash == DigestAlgorithm::Sha256Sess;
  std::string_view cnonce;
  if (!c.qop.empty() || session) cnonce = c.nonce;
  // Counted before the text is made, so the first request under a challenge carries 00000001.
  // Without qop the count stays at 0 and is left out of the header.
  if (!c.qop.empty()) ++nonceCount_;
  const std::string count = NonceCountText(nonceCount_);
  const std::string ha1 =
      CalcDigestHA1(c.hash, {credentials.user, c.realm, credentials.password}, c.nonce, cnonce);
  // The server repeats this calculation from the header's fields, so the nonce, count, cnonce, qop
  // and uri hashed here must be the same text as those written below. The method must likewise be
  // that of the request which carries the line.
  const std::string response = CalcDigestResponse(c.hash, ha1,
                                                  {.nonce = c.nonce,
                                                   .nonceCount = count,
                                                   .cnonce = cnonce,
                                                   .qop = c.qop,
                                                   .method = method,
                                                   .uri = uri,
                                                   .entityHash = {}});
  std::string header = "Authorization: ";
  header.append(c.scheme).append(" username=\"").append(credentials.user);
  header.append("\", realm=\"").append(c.realm);
  header.append("\", nonce=\"").append(c.nonce);
  header.append("\", uri=\"").append(uri).append("\"");
  // Both qop and nc are written without quotes, unlike the other values around them.
  if (!c.qop.empty()) {
    header.append(", qop=").append(c.qop).append(", nc=").append(count);
  }
  if (!cnonce.empty()) header.append(", cnonce=\"").append(cnonce).append("\"");
  header.append(", response=\"").append(response).append("\"");
  // A server that offered several hashes learns which one answers it.
  if (!c.algorithm.empty()) header.append(", algorithm=").append(c.algorithm);
  // The server expects its opaque text back unchanged; it takes no part in the hash.
  if (!c.opaque.empty()) header.append(", opaque=\"").append(c.opaque).append("\"");
  return header.append(kLineEnd);
}

}  // namespace corvana
