#include "foundation/net/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace corvana {
namespace {

// The worked example of the Digest scheme's definition.
constexpr DigestCredentials kMufasa{"Mufasa", "testrealm@host.com", "Circle Of Life"};
constexpr std::string_view kNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
constexpr std::string_view kCnonce = "0a4f113b";
constexpr std::string_view kHA1 = "939e7578ed9e3c518a452acee763bce9";

DigestRequest Request(std::string_view qop, std::string_view entityHash = {}) {
  return {.nonce = kNonce,
          .nonceCount = "00000001",
          .cnonce = kCnonce,
          .qop = qop,
          .method = "GET",
          .uri = "/dir/index.html",
          .entityHash = entityHash};
}

TEST(Digest, ComputesTheWorkedExample) {
  const std::string ha1 = CalcDigestHA1("MD5", kMufasa, kNonce, kCnonce);
  EXPECT_EQ(ha1, kHA1);
  EXPECT_EQ(CalcDigestResponse(ha1, Request("auth")), "6629fae49393a05397450978507c4ef1");
}

TEST(Digest, SessionAlgorithmNeedsItsExactSpelling) {
  EXPECT_EQ(CalcDigestHA1("md5-sess", kMufasa, kNonce, kCnonce),
            "71f45625a6e5fcdd072ce44e8e101a01");
  for (const std::string_view algorithm : {"MD5-sess", "md5-Sess", "", "Digest"}) {
    EXPECT_EQ(CalcDigestHA1(algorithm, kMufasa, kNonce, kCnonce), kHA1) << algorithm;
  }
}

TEST(Digest, QopDecidesWhatTheResponseCovers) {
  const std::pair<DigestRequest, std::string_view> cases[] = {
      {Request(""), "670fd8c2df070c60b045671b8b24ff02"},
      {Request("auth-int", "d41d8cd98f00b204e9800998ecf8427e"), "5e6610ecf9ba3017a4870ad48e3ad30b"},
      // Without an entity hash, zero bytes take its place.
      {Request("auth-int"), "621037287e5db3121f6eb590991dca30"},
      // A list of offers is no "auth-int": only the method and uri, and the whole list goes in.
      {Request("auth,auth-int", "d41d8cd98f00b204e9800998ecf8427e"),
       "fa167f81fd109501f1c4b3788b17b9c3"},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(CalcDigestResponse(kHA1, request), expected) << request.qop;
  }
}

TEST(Digest, ComputesTheSha256WorkedExample) {
  // The example of the SHA-256 Digest definition, which also gives the MD5 answer to the same
  // request.
  constexpr DigestCredentials kCredentials{"Mufasa", "http-auth@example.org", "Circle of Life"};
  constexpr std::string_view kExampleNonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  constexpr std::string_view kExampleCnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  const DigestRequest request{.nonce = kExampleNonce,
                              .nonceCount = "00000001",
                              .cnonce = kExampleCnonce,
                              .qop = "auth",
                              .method = "GET",
                              .uri = "/dir/index.html"};
  const std::pair<DigestAlgorithm, std::string_view> cases[] = {
      {DigestAlgorithm::Sha256, "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
      {DigestAlgorithm::Md5, "8ca523f5e9506fed4657c9700eebdbec"},
  };
  for (const auto& [algorithm, expected] : cases) {
    const std::string ha1 = CalcDigestHA1(algorithm, kCredentials, kExampleNonce, kExampleCnonce);
    EXPECT_EQ(CalcDigestResponse(algorithm, ha1, request), expected);
  }
}

TEST(Digest, AlgorithmsAreKnownInAnyCase) {
  const std::pair<std::string_view, std::optional<DigestAlgorithm>> cases[] = {
      {"", DigestAlgorithm::Md5},
      {"md5", DigestAlgorithm::Md5},
      {"MD5-sess", DigestAlgorithm::Md5Sess},
      {"SHA-256", DigestAlgorithm::Sha256},
      {"sha-256-SESS", DigestAlgorithm::Sha256Sess},
      {"SHA-512-256", std::nullopt},
      {"SHA256", std::nullopt},
  };
  for (const auto& [name, algorithm] : cases) EXPECT_EQ(ParseDigestAlgorithm(name), algorithm);
}

TEST(Digest, LongCredentialsAndServerTextsGoInWhole) {
  const std::string user(127, 'u'), password(127, 'p'), realm(1000, 'r'), nonce(1000, 'n');
  const std::string uri = "rtsp://h/" + std::string(2000, 'x');
  const std::string ha1 = CalcDigestHA1("MD5", {user, realm, password}, nonce, "c");
  EXPECT_EQ(ha1, "f22646506660164417ede1a9b0d98d7d");
  EXPECT_EQ(CalcDigestResponse(ha1, {.nonce = nonce, .method = "DESCRIBE", .uri = uri}),
            "d8834b3f61eecc4b72eab98283b1037b");
}

}  // namespace
}  // namespace corvana
