#include "foundation/net/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/containers/bytes.h"
#include "foundation/net/md5.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

struct AlgorithmName {
  std::string_view name;
  DigestAlgorithm algorithm;
};
constexpr AlgorithmName kAlgorithms[] = {
    {"MD5", DigestAlgorithm::Md5},
    {"MD5-sess", DigestAlgorithm::Md5Sess},
    {"SHA-256", DigestAlgorithm::Sha256},
    {"SHA-256-sess", DigestAlgorithm::Sha256Sess},
};

bool IsSha256(DigestAlgorithm algorithm) {
  return algorithm == DigestAlgorithm::Sha256 || algorithm == DigestAlgorithm::Sha256Sess;
}

bool IsSession(DigestAlgorithm algorithm) {
  return algorithm == DigestAlgorithm::Md5Sess || algorithm == DigestAlgorithm::Sha256Sess;
}

size_t HexLength(DigestAlgorithm algorithm) {
  constexpr size_t kSha256HexLength = 64;
  return IsSha256(algorithm) ? kSha256HexLength : kDigestHexLength;
}

using Pieces = std::initializer_list<ByteView>;

ByteVector Md5Joined(Pieces pieces) {
  Md5Context context;
  bool first = true;
  for (const ByteView piece : pieces) {
    if (!first) Md5Update(context, AsBytes(":"));
    Md5Update(context, piece);
    first = false;
  }
  const Md5Digest digest = Md5Final(context);
  return {digest.begin(), digest.end()};
}

struct EvpContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Empty when OpenSSL could not hash, which gives a response that no server accepts.
ByteVector Sha256Joined(Pieces pieces) {
  const std::unique_ptr<EVP_MD_CTX, EvpContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  bool first = true;
  for (const ByteView piece : pieces) {
    if ((!first && EVP_DigestUpdate(context.get(), ":", 1) != 1) ||
        EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1) {
      return {};
    }
    first = false;
  }
  std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return {};
  return {digest.begin(), digest.begin() + length};
}

// The hash of the pieces joined by ":".
ByteVector HashJoined(DigestAlgorithm algorithm, Pieces pieces) {
  return IsSha256(algorithm) ? Sha256Joined(pieces) : Md5Joined(pieces);
}

std::string ToHex(ByteView digest) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// A hash that goes into another one always takes its full width.
std::string ToField(std::string_view hex, size_t width) {
  std::string field(width, '\0');
  std::copy_n(hex.begin(), std::min(hex.size(), width), field.begin());
  return field;
}

}  // namespace

std::optional<DigestAlgorithm> ParseDigestAlgorithm(std::string_view name) {
  if (name.empty()) return DigestAlgorithm::Md5;
  for (const AlgorithmName& known : kAlgorithms) {
    if (EqualsIgnoreCase(name, known.name)) return known.algorithm;
  }
  return std::nullopt;
}

std::string CalcDigestHA1(std::string_view algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce) {
  return CalcDigestHA1(algorithm == "md5-sess" ? DigestAlgorithm::Md5Sess : DigestAlgorithm::Md5,
                       credentials, nonce, cnonce);
}

std::string CalcDigestHA1(DigestAlgorithm algorithm, const DigestCredentials& credentials,
                          std::string_view nonce, std::string_view cnonce) {
  const ByteVector secret = HashJoined(
      algorithm,
      {AsBytes(credentials.user), AsBytes(credentials.realm), AsBytes(credentials.password)});
  if (!IsSession(algorithm)) return ToHex(secret);
  // The session forms of MD5 hash the raw bytes of the first hash, those of SHA-256 its digits.
  const std::string hex = ToHex(secret);
  const ByteView first = IsSha256(algorithm) ? AsBytes(hex) : ByteView(secret);
  return ToHex(HashJoined(algorithm, {first, AsBytes(nonce), AsBytes(cnonce)}));
}

std::string CalcDigestResponse(std::string_view ha1, const DigestRequest& request) {
  return CalcDigestResponse(DigestAlgorithm::Md5, ha1, request);
}

std::string CalcDigestResponse(DigestAlgorithm algorithm, std::string_view ha1,
                               const DigestRequest& request) {
  const size_t width = HexLength(algorithm);
  const std::string entityHash = ToField(request.entityHash, width);
  const std::string ha2 =
      ToHex(request.qop == "auth-int"
                ? HashJoined(algorithm,
                             {AsBytes(request.method), AsBytes(request.uri), AsBytes(entityHash)})
                : HashJoined(algorithm, {AsBytes(request.method), AsBytes(request.uri)}));
  const std::string secret = ToField(ha1, width);
  if (request.qop.empty()) {
    return ToHex(HashJoined(algorithm, {AsBytes(secret), AsBytes(request.nonce), AsBytes(ha2)}));
  }
  return ToHex(
      HashJoined(algorithm, {AsBytes(secret), AsBytes(request.nonce), AsBytes(request.nonceCount),
                             AsBytes(request.cnonce), AsBytes(request.qop), AsBytes(ha2)}));
}

}  // namespace corvana
