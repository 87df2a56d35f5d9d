#pragma once

#include <string>
#include <string_view>

namespace corvana {

// An MD5 value written as lower-case hexadecimal digits.
inline constexpr size_t kDigestHexLength = 32;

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
  // The hash of the body, hexadecimal, for qop "auth-int". Its first kDigestHexLength characters
  // are hashed, and zero bytes stand for any that are missing.
  std::string_view entityHash;
};

// HA1; the algorithm "md5-sess", in exactly that spelling, also hashes in the nonce and cnonce.
std::string CalcDigestHA1(std::string_view algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce);

// The "response" value of an Authorization header.
std::string CalcDigestResponse(std::string_view ha1, const DigestRequest& request);

}  // namespace corvana
