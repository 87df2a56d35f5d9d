#include "streaming/rtsp/rtsp_request.h"

#include <gtest/gtest.h>

#include "streaming/rtsp/keep_alive.h"
#include "streaming/rtsp/rtsp_tunnel.h"

namespace corvana {
namespace {

constexpr std::string_view kAuth = "Authorization: Basic YTpi\r\n";

TEST(RtspRequest, TextsOfEveryRequest) {
  struct Case {
    RtspRequest request;
    bool require;
    std::string_view expected;
  };
  const Case cases[] = {
      {RtspRequest::Options, true,
       "OPTIONS rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nAuthorization: Basic YTpi\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::Describe, true,
       "DESCRIBE rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nAccept: application/sdp\r\n"
       "Authorization: Basic YTpi\r\nRequire: www.onvif.org/ver20/backchannel\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::Describe, false,
       "DESCRIBE rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nAccept: application/sdp\r\n"
       "Authorization: Basic YTpi\r\nUser-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::SetupVideo, false,
       "SETUP rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nAuthorization: Basic YTpi\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::SetupAudio, false,
       "SETUP rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\nAuthorization: Basic YTpi\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::SetupMetadata, false,
       "SETUP rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\nAuthorization: Basic YTpi\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::SetupBackchannel, true,
       "SETUP rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\nAuthorization: Basic YTpi\r\n"
       "Require: www.onvif.org/ver20/backchannel\r\nUser-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::Play, true,
       "PLAY rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\nRange: npt=0.000-\r\n"
       "Authorization: Basic YTpi\r\nRequire: www.onvif.org/ver20/backchannel\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::Teardown, false,
       "TEARDOWN rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nAuthorization: Basic YTpi\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::KeepAlive, false,
       "OPTIONS rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\n"
       "Authorization: Basic YTpi\r\nUser-Agent: Quorvel\r\n\r\n"},
      {RtspRequest::BackchannelTeardown, true,
       "TEARDOWN rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\nSession: 5A\r\n"
       "Authorization: Basic YTpi\r\nRequire: www.onvif.org/ver20/backchannel\r\n"
       "User-Agent: Quorvel\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const RequestValues values{
        .url = "rtsp://cam/live", .cseq = 7, .session = "5A", .auth = kAuth, .require = c.require};
    EXPECT_EQ(FormatRequest(c.request, values), c.expected);
  }
  EXPECT_EQ(FormatRequest(RtspRequest::Options, {.url = "rtsp://cam/", .cseq = 1}),
            "OPTIONS rtsp://cam/ RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Quorvel\r\n\r\n");
}

TEST(RtspRequest, ValuesThatWouldAddLinesAreRefused) {
  const RequestValues good{.url = "rtsp://cam/", .cseq = 1, .session = "5", .auth = kAuth};
  const auto with = [&](auto change) {
    RequestValues values = good;
    change(values);
    return FormatRequest(RtspRequest::Play, values);
  };
  EXPECT_TRUE(with([](RequestValues&) {}));
  EXPECT_FALSE(with([](RequestValues& v) { v.url = "rtsp://cam/\r\nX-Injected: 1"; }));
  EXPECT_FALSE(with([](RequestValues& v) { v.session = "5\nX: 1"; }));
  EXPECT_FALSE(
      with([](RequestValues& v) { v.auth = "Authorization: Digest realm=\"a\r\nb\"\r\n"; }));
  EXPECT_FALSE(with([](RequestValues& v) { v.auth = "Authorization: Basic x"; }));
  // A Session is checked only where the request carries one.
  RequestValues describe = good;
  describe.session = "\r\n";
  EXPECT_TRUE(FormatRequest(RtspRequest::Describe, describe));
}

TEST(RtspTunnel, TextsOfBothRequests) {
  const TunnelValues values{
      .path = "/live/ch0", .auth = kAuth, .userAgent = kUserAgent, .cookie = "0a1b"};
  EXPECT_EQ(FormatTunnelRequest(TunnelRequest::Get, values),
            "GET /live/ch0 HTTP/1.0\r\nAuthorization: Basic YTpi\r\nUser-Agent: Quorvel\r\n"
            "x-sessioncookie: 0a1b\r\nAccept: application/x-rtsp-tunnelled\r\n"
            "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n");
  EXPECT_EQ(
      FormatTunnelRequest(TunnelRequest::Post, {.path = "/p", .userAgent = "Q", .cookie = "c"}),
      "POST /p HTTP/1.0\r\nUser-Agent: Q\r\nx-sessioncookie: c\r\n"
      "Content-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
      "Cache-Control: no-cache\r\nContent-Length: 32767\r\n"
      "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n");
  EXPECT_FALSE(
      FormatTunnelRequest(TunnelRequest::Get, {.path = "/a\r\nHost: evil", .cookie = "c"}));
  EXPECT_EQ(EncodeTunnelled("OPTIONS"), "T1BUSU9OUw==");
}

TEST(RtspTunnel, CookiesKeepTheirFormAndDiffer) {
  const std::optional<std::string> first = MakeSessionCookie();
  const std::optional<std::string> second = MakeSessionCookie();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  ASSERT_EQ(first->size(), 24u);
  for (size_t group = 0; group < 24; group += 4) {
    const std::string digits = first->substr(group, 4);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
    EXPECT_LE(std::stoul(digits, nullptr, 16), 0x7FFFu) << *first;
  }
}

TEST(KeepAlive, FirstComesWithinTheSpreadThenEvery31Seconds) {
  constexpr std::time_t kStart = 1'700'000'000;
  for (const uint32_t random : {0u, 25u, 50u, 51u}) {
    KeepAliveSchedule schedule;
    EXPECT_FALSE(schedule.Due(kStart));
    schedule.Start(kStart, random);
    std::time_t now = kStart;
    while (!schedule.Due(now)) ++now;
    EXPECT_EQ(now - kStart, 1 + random % 51) << random;
    schedule.Sent(now);
    EXPECT_FALSE(schedule.Due(now + 30));
    EXPECT_TRUE(schedule.Due(now + 31));
  }
}

}  // namespace
}  // namespace corvana
