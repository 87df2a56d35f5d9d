#include <gmock/gmock.h>

#include <string>

#include "streaming/rtsp/base_http.h"
#include "support/scripted_rtsp_peer.h"

namespace corvana {
namespace {

using test::PeerStep;
using test::ScriptedRtspPeer;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr std::string_view kSdp =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";

const std::string kDescribeOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Length: " + std::to_string(kSdp.size()) +
    "\r\n\r\n" + std::string(kSdp);
constexpr std::string_view kTunnelOk =
    "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n";
constexpr std::string_view kTunnelRefused =
    "HTTP/1.0 401 Unauthorized\r\n"
    "WWW-Authenticate: Digest realm=\"cam\", nonce=\"77aa\"\r\n\r\n";

// The GET connection, the POST connection and the RTSP exchange over them.
constexpr int kRefusedGet = 0;
constexpr int kGet = 1;
constexpr int kPost = 2;

PeerStep Tunnelled(std::string expect, std::string_view reply = {}) {
  return {.read = kPost,
          .base64 = true,
          .expect = std::move(expect),
          .write = kGet,
          .reply = std::string(reply)};
}

DeviceSettings Settings() {
  DeviceSettings settings;
  settings.key = "admin:pw@127.0.0.1/live";
  settings.user = "admin";
  settings.password = "pw";
  return settings;
}

std::string CookieOf(std::string_view request) {
  const size_t at = request.find("x-sessioncookie: ");
  return at == std::string_view::npos ? "" : std::string(request.substr(at + 17, 24));
}

TEST(RtspTunnel, RefusedGetIsAskedAgainInDigestAndRequestsGoBase64OnThePost) {
  ScriptedRtspPeer peer({
      {.read = kRefusedGet,
       .expect = "GET /live HTTP/1.0\r\n",
       .write = kRefusedGet,
       .reply = std::string(kTunnelRefused),
       .close = true},
      {.read = kGet,
       .expect = "GET /live HTTP/1.0\r\n",
       .write = kGet,
       .reply = std::string(kTunnelOk)},
      {.read = kPost, .expect = "POST /live HTTP/1.0\r\n"},
      Tunnelled("OPTIONS ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n"),
      Tunnelled("DESCRIBE ", kDescribeOk),
      Tunnelled("SETUP ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 9\r\n\r\n"),
      Tunnelled("PLAY ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n"),
      Tunnelled("$"),
      Tunnelled("TEARDOWN "),
  });
  CommandQueue queue(4);
  StopFlag stop{false};
  CBaseHTTP client(nullptr, Settings(), {}, &queue);
  EXPECT_TRUE(client.IsTunnelled());
  RtspAuthMode mode = RtspAuthMode::Basic;
  bool backchannel = false;
  const RtspOpenParams params{.host = "127.0.0.1",
                              .port = peer.Port(),
                              .url = "rtsp://127.0.0.1/live",
                              .path = "/live",
                              .connectTimeout = 2s};
  ASSERT_TRUE(client.Open(params, mode, backchannel, stop));
  EXPECT_EQ(mode, RtspAuthMode::Digest);
  EXPECT_EQ(client.SessionId(), "9");
  EXPECT_EQ(client.Channels(Track::Video), (ChannelPair{0, 1}));

  const std::string packet(
      "$\x06\0\x10"
      "backchannel\r\n\r\n",
      19);
  EXPECT_TRUE(client.SendBackchannelPacket(AsBytes(packet), 1s));
  client.Disconnect(true);
  ASSERT_TRUE(peer.Finish()) << peer.Failure();

  const std::vector<std::string> requests = peer.Requests();
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_THAT(requests[0], HasSubstr("Authorization: Basic YWRtaW46cHc=\r\n"));
  EXPECT_THAT(requests[1], Not(HasSubstr("Authorization")));
  EXPECT_THAT(requests[2],
              AllOf(Not(HasSubstr("Authorization")), HasSubstr("Content-Length: 32767\r\n")));
  // Both connections of one tunnel carry its cookie; the refused one had a cookie of its own
  // making too, from the same client.
  EXPECT_EQ(CookieOf(requests[1]), CookieOf(requests[2]));
  EXPECT_EQ(CookieOf(requests[1]), client.SessionCookie());
  EXPECT_THAT(requests[3], Not(HasSubstr("Authorization")));
  EXPECT_THAT(requests[4], HasSubstr("Authorization: Digest username=\"admin\", realm=\"cam\""));
  EXPECT_THAT(requests[6], StartsWith("PLAY rtsp://127.0.0.1/live RTSP/1.0\r\n"));
  EXPECT_EQ(requests[7], packet);
  EXPECT_THAT(requests[8], StartsWith("TEARDOWN rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 5\r\n"));
}

TEST(RtspTunnel, TwoClientsNeverShareACookie) {
  CommandQueue queue(4);
  ScriptedRtspPeer first({{.read = 0, .expect = "GET ", .close = true}});
  ScriptedRtspPeer second({{.read = 0, .expect = "GET ", .close = true}});
  StopFlag stop{false};
  CBaseHTTP a(nullptr, Settings(), {}, &queue), b(nullptr, Settings(), {}, &queue);
  RtspAuthMode mode = RtspAuthMode::Basic;
  bool backchannel = false;
  EXPECT_FALSE(
      a.Open({.host = "127.0.0.1", .port = first.Port(), .path = "/"}, mode, backchannel, stop));
  EXPECT_FALSE(
      b.Open({.host = "127.0.0.1", .port = second.Port(), .path = "/"}, mode, backchannel, stop));
  ASSERT_TRUE(first.Finish() && second.Finish());
  EXPECT_NE(CookieOf(first.Requests()[0]), CookieOf(second.Requests()[0]));
  EXPECT_EQ(mode, RtspAuthMode::Basic);
}

TEST(RtspTunnel, SetStopFlagSendsNeitherTunnelRequest) {
  ScriptedRtspPeer peer({{.read = 0, .expectEnd = true}});
  CommandQueue queue(4);
  StopFlag stop{true};
  CBaseHTTP client(nullptr, Settings(), {}, &queue);
  RtspAuthMode mode = RtspAuthMode::Basic;
  bool backchannel = false;
  EXPECT_FALSE(client.Open({.host = "127.0.0.1", .port = peer.Port(), .path = "/"}, mode,
                           backchannel, stop));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace corvana
