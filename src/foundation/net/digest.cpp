#include "foundation/net/digest.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "foundation/containers/bytes.h"
#include "foundation/net/md5.h"

namespace corvana {
namespace {

using HexField = std::array<char, kDigestHexLength>;

// MD5 of the pieces joined by ":".
Md5Digest HashJoined(std::initializer_list<ByteView> pieces) {
  Md5Context context;
  bool first = true;
  for (const ByteView piece : pieces) {
    if (!first) Md5Update(context, AsBytes(":"));
    Md5Update(context, piece);
    first = false;
  }
  return Md5Final(context);
}

std::string ToHex(const Md5Digest& digest) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(kDigestHexLength);
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// A hash that goes into another one always takes its full width.
HexField ToField(std::string_view hex) {
  HexField field{};
  std::copy_n(hex.begin(), std::min(hex.size(), field.size()), field.begin());
  return field;
}

ByteView FieldBytes(const HexField& field) {
  return {reinterpret_cast<const uint8_t*>(field.data()), field.size()};
}

}  // namespace

std::string CalcDigestHA1(std::string_view algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce) {
  const Md5Digest secret = HashJoined(
      {AsBytes(credentials.user), AsBytes(credentials.realm), AsBytes(credentials.password)});
  if (algorithm != "md5-sess") return ToHex(secret);
  return ToHex(HashJoined({secret, AsBytes(nonce), AsBytes(cnonce)}));
}

std::string CalcDigestResponse(std::string_view ha1, const DigestRequest& request) {
  const HexField entityHash = ToField(request.entityHash);
  const std::string ha2 = ToHex(
      request.qop == "auth-int"
          ? HashJoined({AsBytes(request.method), AsBytes(request.uri), FieldBytes(entityHash)})
          : HashJoined({AsBytes(request.method), AsBytes(request.uri)}));
  const HexField secret = ToField(ha1);
  if (request.qop.empty()) {
    return ToHex(HashJoined({FieldBytes(secret), AsBytes(request.nonce), AsBytes(ha2)}));
  }
  return ToHex(HashJoined({FieldBytes(secret), AsBytes(request.nonce), AsBytes(request.nonceCount),
                           AsBytes(request.cnonce), AsBytes(request.qop), AsBytes(ha2)}));
}

}  // namespace corvana
