#include "streaming/rtsp/rtsp_auth.h"

#include <gmock/gmock.h>

#include <string>

#include "foundation/net/base64.h"
#include "foundation/net/digest.h"

namespace corvana {
namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string Unauthorized(std::string_view challenges) {
  return "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n" + std::string(challenges) + "\r\n";
}

TEST(RtspAuth, ChallengeIsReadWhereverTheDigestOneStands) {
  struct Case {
    std::string reply;
    std::optional<DigestChallenge> expected;
  };
  const Case cases[] = {
      {Unauthorized("WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\"\r\n"),
       DigestChallenge{"Digest", "cam", "abc", "", ""}},
      // Basic first, with a realm of its own that must not be taken.
      {Unauthorized("WWW-Authenticate: Basic realm=\"basic\"\r\n"
                    "WWW-Authenticate: Digest realm=\"digest\", nonce=\"n1\", qop=\"auth\", "
                    "opaque=\"op\"\r\n"),
       DigestChallenge{"Digest", "digest", "n1", "auth", "op"}},
      {Unauthorized("www-authenticate: digest nonce=\"n\",realm=\"r\",qop=\"auth-int,auth\"\r\n"),
       DigestChallenge{"digest", "r", "n", "auth", ""}},
      {Unauthorized("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"\r\n"),
       DigestChallenge{"Digest", "r", "n", "auth-int", ""}},
      // A realm may hold commas.
      {Unauthorized("WWW-Authenticate: Digest realm=\"a, b\", nonce=\"n\"\r\n"),
       DigestChallenge{"Digest", "a, b", "n", "", ""}},
      {Unauthorized("WWW-Authenticate: Basic realm=\"cam\"\r\n"), std::nullopt},
      {Unauthorized("WWW-Authenticate: Digest realm=\"cam\"\r\n"), std::nullopt},
      {Unauthorized("WWW-Authenticate: Digest realm=\"cam\", nonce=\"cut\r\n"), std::nullopt},
      {"RTSP/1.0 403 Forbidden\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n",
       std::nullopt},
      // A hash that is not known here passes to the next challenge.
      {Unauthorized(
           "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256\r\n"
           "WWW-Authenticate: Digest realm=\"r\", nonce=\"m\", algorithm=\"md5-sess\"\r\n"),
       DigestChallenge{"Digest", "r", "m", "", "", "md5-sess", DigestAlgorithm::Md5Sess}},
      {Unauthorized("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256\r\n"),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAuthChallenge(c.reply, false), c.expected) << c.reply;
}

TEST(RtspAuth, IgnoringQopLeavesItOut) {
  const auto challenge = ParseAuthChallenge(
      Unauthorized("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n"), true);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->qop, "");
}

TEST(RtspAuth, BasicOnlyWithCredentials) {
  EXPECT_EQ(MakeBasicAuth({"admin", "12345"}), "Authorization: Basic YWRtaW46MTIzNDU=\r\n");
  EXPECT_EQ(MakeBasicAuth({"", "secret"}), "Authorization: Basic OnNlY3JldA==\r\n");
  EXPECT_EQ(MakeBasicAuth({"", ""}), "");
}

TEST(RtspAuth, DigestWithQopCountsItsRequests) {
  DigestAuth digest;
  digest.SetChallenge({"Digest", "cam", "nonce1", "auth", ""});
  const RtspCredentials credentials{"admin", "pw"};
  std::string header = digest.MakeDigestAuth(credentials, "DESCRIBE", "rtsp://cam/live");

  const std::string ha1 = CalcDigestHA1("Digest", {"admin", "cam", "pw"}, "nonce1", "nonce1");
  const std::string response = CalcDigestResponse(ha1, {.nonce = "nonce1",
                                                        .nonceCount = "00000001",
                                                        .cnonce = "nonce1",
                                                        .qop = "auth",
                                                        .method = "DESCRIBE",
                                                        .uri = "rtsp://cam/live"});
  EXPECT_EQ(header,
            "Authorization: Digest username=\"admin\", realm=\"cam\", nonce=\"nonce1\", "
            "uri=\"rtsp://cam/live\", qop=auth, nc=00000001, cnonce=\"nonce1\", response=\"" +
                response + "\"\r\n");
  for (int i = 2; i <= 10; ++i) header = digest.MakeDigestAuth(credentials, "SETUP", "u");
  EXPECT_THAT(header, HasSubstr("nc=0000000a"));

  digest.SetChallenge({"Digest", "cam", "nonce2", "auth", ""});
  EXPECT_THAT(digest.MakeDigestAuth(credentials, "PLAY", "u"), HasSubstr("nc=00000001"));
}

TEST(RtspAuth, DigestWithoutQopHashesNonceAndHA2Only) {
  DigestAuth digest;
  digest.SetChallenge({"Digest", "cam", "n", "", "opaque1"});
  const std::string header = digest.MakeDigestAuth({"u", "p"}, "OPTIONS", "rtsp://cam/");
  const std::string ha1 = CalcDigestHA1("MD5", {"u", "cam", "p"}, "n", "");
  const std::string response =
      CalcDigestResponse(ha1, {.nonce = "n", .method = "OPTIONS", .uri = "rtsp://cam/"});
  EXPECT_THAT(header, Not(HasSubstr("qop")));
  EXPECT_THAT(header, Not(HasSubstr("nc=")));
  EXPECT_THAT(header, Not(HasSubstr("cnonce")));
  EXPECT_THAT(header, EndsWith("response=\"" + response + "\", opaque=\"opaque1\"\r\n"));
}

TEST(RtspAuth, SessionHashesSendTheirCnonceWithoutQop) {
  DigestAuth digest;
  digest.SetChallenge({"Digest", "cam", "n", "", "", "SHA-256-sess", DigestAlgorithm::Sha256Sess});
  const std::string header = digest.MakeDigestAuth({"u", "p"}, "PLAY", "rtsp://cam/");
  const std::string ha1 = CalcDigestHA1(DigestAlgorithm::Sha256Sess, {"u", "cam", "p"}, "n", "n");
  const std::string response = CalcDigestResponse(
      DigestAlgorithm::Sha256Sess, ha1, {.nonce = "n", .method = "PLAY", .uri = "rtsp://cam/"});
  EXPECT_THAT(header, Not(HasSubstr("nc=")));
  EXPECT_THAT(header, EndsWith(", cnonce=\"n\", response=\"" + response +
                               "\", algorithm=SHA-256-sess\r\n"));
  EXPECT_EQ(response.size(), 64u);
}

TEST(RtspAuth, LongCredentialsGoInUncut) {
  const std::string user(127, 'u'), password(127, 'p');
  DigestAuth digest;
  digest.SetChallenge({"Digest", std::string(300, 'r'), std::string(300, 'n'), "", ""});
  const std::string header = digest.MakeDigestAuth({user, password}, "DESCRIBE", "rtsp://h/");
  EXPECT_THAT(header, HasSubstr("username=\"" + user + "\""));
  const std::string ha1 =
      CalcDigestHA1("MD5", {user, std::string(300, 'r'), password}, std::string(300, 'n'), "");
  EXPECT_THAT(
      header,
      HasSubstr(CalcDigestResponse(
          ha1, {.nonce = std::string(300, 'n'), .method = "DESCRIBE", .uri = "rtsp://h/"})));
  const std::string basic = MakeBasicAuth({user, password});
  constexpr std::string_view kPrefix = "Authorization: Basic ";
  ASSERT_THAT(basic, AllOf(StartsWith(kPrefix), EndsWith("\r\n")));
  const std::optional<ByteVector> pair = Base64Decode(
      std::string_view{basic}.substr(kPrefix.size(), basic.size() - kPrefix.size() - 2));
  ASSERT_TRUE(pair);
  EXPECT_EQ(AsText(*pair), user + ":" + password);
}

}  // namespace
}  // namespace corvana
