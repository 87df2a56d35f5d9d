#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// An MD5 value written as lower-case hexadecimal digits.
inline constexpr size_t kDigestHexLength = 32;

// The hashes a Digest challenge may ask for; the "-sess" forms also hash the nonce and cnonce
// into HA1.
enum class DigestAlgorithm { Md5, Md5Sess, Sha256, Sha256Sess };

// The algorithm a challenge names, in any letter case; an empty name is MD5. None for an
// algorithm that is not known here, whose challenge cannot be answered.
std::optional<DigestAlgorithm> ParseDigestAlgorithm(std::string_view name);

// The values that HTTP Digest authentication hashes, one text each, so that credentials of any
// length go in whole. Any thread.
struct DigestCredentials {
  std::string_view user;
  std::string_view realm;
  std::string_view password;
};

struct DigestRequest {
  std::string_view nonce;
  std::string_view nonceCount;  // the "nc" value
  std::string_view cnonce;
  std::string_view qop;  // empty when the server offered none
  std::string_view method;
  std::string_view uri;
  // The hash of the body, hexadecimal, for qop "auth-int". As many characters as the algorithm's
  // hash has digits are hashed, and zero bytes stand for any that are missing.
  std::string_view entityHash;
};

// HA1 in MD5; the algorithm "md5-sess", in exactly that spelling, also hashes in the nonce and
// cnonce.
std::string CalcDigestHA1(std::string_view algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce);
std::string CalcDigestHA1(DigestAlgorithm algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce);

// The "response" value of an Authorization header, in MD5 or in the given algorithm's hash.
std::string CalcDigestResponse(std::string_view ha1, const DigestRequest& request);
std::string CalcDigestResponse(DigestAlgorithm algorithm, std::string_view ha1,
                               const DigestRequest& request);

}  // namespace corvana
