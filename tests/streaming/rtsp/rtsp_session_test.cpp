#include <gmock/gmock.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "foundation/net/base64.h"
#include "streaming/rtsp/base_http.h"
#include "streaming/rtsp/base_tcp.h"
#include "streaming/rtsp/rtsp_reply.h"
#include "support/loopback.h"
#include "support/scripted_rtsp_peer.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::PeerStep;
using test::ScriptedRtspPeer;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr std::string_view kUser = "admin";
constexpr std::string_view kPassword = "s3cr3t-Pw";

constexpr std::string_view kOptionsOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n";
constexpr std::string_view kChallenge =
    "RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n"
    "WWW-Authenticate: Basic realm=\"cam\"\r\n"
    "WWW-Authenticate: Digest realm=\"cam\", nonce=\"4f2a\", qop=\"auth\"\r\n";
constexpr std::string_view kSetupOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F;timeout=60\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
constexpr std::string_view kSetupAudioOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n";
constexpr std::string_view kPlayOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\nRange: npt=0.000-\r\n\r\n";
// The first interleaved unit, which must be left for the receiver.
constexpr std::string_view kFirstUnit(
    "$\0\0\x04"
    "abcd",
    8);

constexpr std::string_view kVideoAndAudio =
    "v=0\r\ns=Live\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z2QAKA==,aO48gA==\r\n"
    "a=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n";

constexpr std::string_view kWithBackchannel =
    "v=0\r\ns=Live\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\na=control:trackID=4\r\n";

std::string Unauthorized(bool withLength) {
  return std::string(kChallenge) + (withLength ? "Content-Length: 0\r\n\r\n" : "\r\n");
}

std::string DescribeOk(std::string_view sdp, std::string_view contentBase = {}) {
  std::string reply = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Type: application/sdp\r\n";
  if (!contentBase.empty()) reply.append("Content-Base: ").append(contentBase).append("\r\n");
  return reply.append("Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n").append(sdp);
}

PeerStep Answer(std::string expect, std::string_view reply, int connection = 0) {
  return {.read = connection,
          .expect = std::move(expect),
          .write = connection,
          .reply = std::string(reply)};
}

PeerStep Read(std::string expect, int connection = 0) {
  return {.read = connection, .expect = std::move(expect)};
}

PeerStep ClientCloses(int connection = 0) { return {.read = connection, .expectEnd = true}; }

std::vector<PeerStep> Script(std::initializer_list<PeerStep> steps) { return steps; }

class RtspSession : public testing::Test {
 protected:
  DeviceSettings Settings(std::string_view user = kUser, std::string_view password = kPassword) {
    DeviceSettings settings;
    settings.key = std::string(user) + ":" + std::string(password) + "@127.0.0.1:554/live";
    settings.user = user;
    settings.password = password;
    return settings;
  }

  RtspOpenParams Params(const ScriptedRtspPeer& peer, bool setUpBackchannel = false) {
    const std::string port = std::to_string(peer.Port());
    return {.host = "127.0.0.1",
            .port = peer.Port(),
            .url = "rtsp://127.0.0.1:" + port + "/live",
            .path = "/live",
            .connectTimeout = 2s,
            .setUpBackchannel = setUpBackchannel};
  }

  std::string Url(const ScriptedRtspPeer& peer) {
    return "rtsp://127.0.0.1:" + std::to_string(peer.Port()) + "/live";
  }

  bool Open(CBaseRTSP& client, const ScriptedRtspPeer& peer, bool setUpBackchannel = false) {
    return client.Open(Params(peer, setUpBackchannel), mode_, backchannel_, stop_);
  }

  CommandQueue queue_{8};
  StopFlag stop_{false};
  // What Open is given and writes back.
  RtspAuthMode mode_ = RtspAuthMode::Basic;
  bool backchannel_ = false;
};

TEST_F(RtspSession, DescribeChallengedForDigestThenPlays) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", Unauthorized(true)),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      // A body that the PLAY reply announces is no media.
      Answer("PLAY ",
             "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
             "Content-Length: 4\r\n\r\nBODY" +
                 std::string(kFirstUnit)),
      Read("OPTIONS "),
      Read("TEARDOWN "),
      ClientCloses(),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  ASSERT_TRUE(Open(client, peer));
  EXPECT_EQ(mode_, RtspAuthMode::Digest);
  EXPECT_EQ(client.VideoCodec(), MediaFormatCode::H264);
  EXPECT_EQ(client.ParameterSets().sps, Base64Decode("Z2QAKA==").value());
  EXPECT_EQ(client.Audio().codec, MediaFormatCode::MuLaw);
  EXPECT_EQ(client.Channels(Track::Video), (ChannelPair{0, 1}));
  EXPECT_EQ(client.Channels(Track::Audio), (ChannelPair{2, 3}));
  EXPECT_EQ(client.Channels(Track::Metadata), ChannelPair{});
  EXPECT_EQ(client.SessionId(), "5A3F");

  // The media after the PLAY reply is still there for the receiver.
  std::array<uint8_t, 8> unit{};
  SecureSockView receiving = client.ReceivingConnection();
  ASSERT_EQ(receiving.Recv(unit, RecvFlag::None, 2s), 8);
  EXPECT_EQ(AsText(unit), kFirstUnit);

  EXPECT_TRUE(client.SendKeepAlive());
  client.Disconnect(true);
  ASSERT_TRUE(peer.Finish()) << peer.Failure();

  const std::vector<std::string> requests = peer.Requests();
  const std::string url = Url(peer);
  EXPECT_THAT(requests[0], HasSubstr("Authorization: Basic YWRtaW46czNjcjN0LVB3\r\n"));
  EXPECT_THAT(requests[1], AllOf(StartsWith("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\n"),
                                 HasSubstr("Authorization: Basic")));
  EXPECT_THAT(requests[2], AllOf(StartsWith("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 3\r\n"),
                                 HasSubstr("Authorization: Digest username=\"admin\", "
                                           "realm=\"cam\", nonce=\"4f2a\", uri=\"" +
                                           url + "\", qop=auth, nc=00000001")));
  EXPECT_THAT(requests[3], AllOf(StartsWith("SETUP " + url + "/trackID=1 RTSP/1.0\r\n"),
                                 HasSubstr("nc=00000002")));
  EXPECT_THAT(requests[4], AllOf(StartsWith("SETUP " + url + "/trackID=2 RTSP/1.0\r\n"),
                                 HasSubstr("Session: 5A3F\r\n")));
  EXPECT_THAT(requests[5], StartsWith("PLAY " + url + " RTSP/1.0\r\nCSeq: 6\r\nSession: 5A3F\r\n"));
  EXPECT_THAT(requests[6], AllOf(StartsWith("OPTIONS " + url +
                                            " RTSP/1.0\r\nCSeq: 7\r\n"
                                            "Session: 5A3F\r\n"),
                                 HasSubstr("uri=\"" + url + "\"")));
  EXPECT_THAT(requests[7], StartsWith("TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 8\r\n"));
  for (const std::string& request : requests) EXPECT_THAT(request, Not(HasSubstr(kPassword)));
}

// The hash of the text in lower-case hexadecimal, as a Digest response writes it.
std::string HexHash(const EVP_MD* md, std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest.data(), &length, md, nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

// A parameter of an Authorization header, quoted or not.
std::string AuthValue(std::string_view request, std::string_view name) {
  const std::string key = std::string(name) + "=";
  const size_t at = request.find(", " + key);
  if (at == std::string_view::npos) return {};
  std::string_view value = request.substr(at + 2 + key.size());
  if (value.starts_with('"')) return std::string(value.substr(1, value.find('"', 1) - 1));
  return std::string(value.substr(0, value.find_first_of(",\r")));
}

TEST_F(RtspSession, DigestAnswersTheFirstChallengeWhoseHashItKnows) {
  constexpr std::string_view kSha256 =
      "WWW-Authenticate: Digest realm=\"cam\", nonce=\"5e1d\", qop=\"auth\", "
      "algorithm=SHA-256\r\n";
  constexpr std::string_view kMd5 =
      "WWW-Authenticate: Digest realm=\"cam\", nonce=\"5e1d\", qop=\"auth\", algorithm=MD5\r\n";
  constexpr std::string_view kUnknown =
      "WWW-Authenticate: Digest realm=\"cam\", nonce=\"5e1d\", qop=\"auth\", "
      "algorithm=SHA-512-256\r\n";
  struct Case {
    std::string challenges;
    std::string algorithm;  // what answers it, empty for nothing
    const EVP_MD* md;
  };
  const Case cases[] = {
      {std::string(kSha256), "SHA-256", EVP_sha256()},
      {std::string(kSha256) + std::string(kMd5), "SHA-256", EVP_sha256()},
      {std::string(kUnknown) + std::string(kMd5), "MD5", EVP_md5()},
      {std::string(kUnknown), "", nullptr},
  };
  for (const Case& c : cases) {
    const std::string refusal =
        "RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n" + c.challenges + "\r\n";
    std::vector<PeerStep> script = {Answer("OPTIONS ", kOptionsOk), Answer("DESCRIBE ", refusal)};
    if (c.algorithm.empty()) {
      script.push_back(Answer("DESCRIBE ", refusal));
      script.push_back(ClientCloses());
    } else {
      script.push_back(Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)));
      script.push_back(Answer("SETUP ", kSetupOk));
      script.push_back(Answer("SETUP ", kSetupAudioOk));
      script.push_back(Answer("PLAY ", kPlayOk));
    }
    ScriptedRtspPeer peer(std::move(script));
    CBaseTCP client(nullptr, Settings(), {}, &queue_);
    mode_ = RtspAuthMode::Basic;
    EXPECT_EQ(Open(client, peer), !c.algorithm.empty()) << c.challenges;
    ASSERT_TRUE(peer.Finish()) << peer.Failure();
    const std::vector<std::string> requests = peer.Requests();
    if (c.algorithm.empty()) {
      // A hash it does not have is not answered with another one.
      EXPECT_EQ(mode_, RtspAuthMode::Basic);
      EXPECT_THAT(requests[2], Not(HasSubstr("Digest")));
      continue;
    }
    const std::string& describe = requests[2];
    const std::string uri = Url(peer);
    // MD5 is what a server assumes, so its answer reads as it always did.
    const std::string named = c.algorithm == "MD5" ? "" : c.algorithm;
    EXPECT_EQ(AuthValue(describe, "algorithm"), named) << describe;
    EXPECT_EQ(AuthValue(describe, "uri"), uri);
    const std::string ha1 = HexHash(c.md, std::string(kUser) + ":cam:" + std::string(kPassword));
    const std::string ha2 = HexHash(c.md, "DESCRIBE:" + uri);
    std::string answered = ha1;
    answered.append(":5e1d:").append(AuthValue(describe, "nc")).append(":");
    answered.append(AuthValue(describe, "cnonce")).append(":auth:").append(ha2);
    const std::string expected = HexHash(c.md, answered);
    EXPECT_EQ(AuthValue(describe, "response"), expected) << describe;
    EXPECT_EQ(AuthValue(requests[3], "algorithm"), named);
  }
}

TEST_F(RtspSession, ABaseWithoutSchemeIsTakenAgainstTheSessionUrl) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio, "127.0.0.1:554/stream0/")),
      Answer("SETUP rtsp://127.0.0.1/stream0/trackID=1 RTSP/1.0\r\n", kSetupOk),
      Answer("SETUP rtsp://127.0.0.1/stream0/trackID=2 RTSP/1.0\r\n", kSetupAudioOk),
      Answer("PLAY rtsp://127.0.0.1/stream0/ RTSP/1.0\r\n", kPlayOk),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  ASSERT_TRUE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_EQ(client.ContentBase(), "rtsp://127.0.0.1/stream0/");
}

TEST_F(RtspSession, AShortSessionTimeoutGetsItsKeepAlivesInTime) {
  constexpr std::time_t kFirstFrame = 1'700'000'000;
  constexpr std::time_t kWatched = 200;
  struct Case {
    std::string session;
    std::time_t longestWait;  // between the first frame or a keep-alive and the next one
  };
  const Case cases[] = {
      // A timeout the schedule keeps within leaves it as it is.
      {"Session: 5A3F;timeout=60", 51},
      {"Session: 5A3F;timeout=30", 29},
      {"Session: 5A3F; Timeout=8", 7},
      {"Session: 5A3F;timeout=1", 1},
  };
  for (const Case& c : cases) {
    ScriptedRtspPeer peer(Script({
        Answer("OPTIONS ", kOptionsOk),
        Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
        Answer("SETUP ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n" + c.session + "\r\n\r\n"),
        Answer("SETUP ", kSetupAudioOk),
        Answer("PLAY ", kPlayOk),
    }));
    CommandQueue queue(8);
    CBaseTCP client(nullptr, Settings(), {}, &queue);
    ASSERT_TRUE(client.Open(Params(peer), mode_, backchannel_, stop_));
    ASSERT_TRUE(peer.Finish()) << peer.Failure();
    std::vector<std::time_t> sent;
    KeepAliveSchedule schedule = client.ReceiverSession().keepAlive;
    for (std::time_t now = kFirstFrame; now < kFirstFrame + kWatched; ++now) {
      ASSERT_TRUE(
          schedule.OnFrame(now, KeepAliveSpread(), [&] { return client.OnKeepAliveDue(); }));
      if (queue.Pop()) sent.push_back(now);
    }
    ASSERT_FALSE(sent.empty()) << c.session;
    std::time_t last = kFirstFrame;
    for (const std::time_t at : sent) {
      EXPECT_GE(at - last, 1) << c.session;
      EXPECT_LE(at - last, c.longestWait) << c.session;
      last = at;
    }
    if (c.longestWait == 51) {
      for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i] - sent[i - 1], 31) << c.session;
    }
  }
}

TEST_F(RtspSession, ResetForgetsTheSession) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio, "rtsp://127.0.0.1/base/")),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Answer("PLAY ", kPlayOk),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  ASSERT_TRUE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  client.SetNetworkOrder(true);
  client.Reset();
  EXPECT_EQ(client.CSeq(), 0u);
  EXPECT_FALSE(client.NetworkOrder());
  EXPECT_EQ(client.VideoCodec(), MediaFormatCode::None);
  EXPECT_TRUE(client.ParameterSets().sps.empty());
  EXPECT_EQ(client.Audio().codec, MediaFormatCode::None);
  EXPECT_EQ(client.Metadata(), MetadataKind::Onvif);
  EXPECT_EQ(client.Channels(Track::Video), ChannelPair{});
  EXPECT_EQ(client.Channels(Track::Audio), ChannelPair{});
  EXPECT_EQ(client.SessionId(), "");
  EXPECT_EQ(client.ContentBase(), "");
  EXPECT_EQ(client.Control(Track::Video), "");
  EXPECT_EQ(client.Url(), "");
  EXPECT_TRUE(client.SessionCookie().empty());
  // The connection is not the reset's to close.
  EXPECT_TRUE(client.ReceivingConnection());
}

TEST_F(RtspSession, ChallengedOptionsGoesOnInDigest) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", Unauthorized(false)),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio, "rtsp://127.0.0.1:554/base/")),
      Answer("SETUP rtsp://127.0.0.1/base/trackID=1 ", kSetupOk),
      // A camera that refuses the audio leaves the session without it.
      Answer("SETUP rtsp://127.0.0.1/base/trackID=2 ",
             "RTSP/1.0 461 Unsupported Transport\r\nCSeq: {cseq}\r\n\r\n"),
      Answer("PLAY rtsp://127.0.0.1/base/ ", kPlayOk),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  ASSERT_TRUE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  // Only a failed OPTIONS or a switch during DESCRIBE tells the worker.
  EXPECT_EQ(mode_, RtspAuthMode::Basic);
  EXPECT_EQ(client.AuthMode(), RtspAuthMode::Digest);
  EXPECT_EQ(client.Channels(Track::Audio), ChannelPair{});
  EXPECT_THAT(peer.Requests()[1], HasSubstr("Authorization: Digest username=\"admin\""));
  EXPECT_THAT(peer.Requests()[4], HasSubstr("uri=\"rtsp://127.0.0.1/base/\""));
}

TEST_F(RtspSession, DigestFromAnEarlierAttemptAwaitsItsChallenge) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      // Without a challenge yet, the first DESCRIBE's Digest is one the camera refuses.
      Answer("DESCRIBE ", Unauthorized(true)),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Answer("PLAY ", kPlayOk),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  mode_ = RtspAuthMode::Digest;
  ASSERT_TRUE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_EQ(mode_, RtspAuthMode::Digest);
  const std::vector<std::string> requests = peer.Requests();
  // No Basic credentials go to a camera that is known to want Digest.
  EXPECT_THAT(requests[0], Not(HasSubstr("Authorization")));
  EXPECT_THAT(requests[2],
              HasSubstr("nonce=\"4f2a\", uri=\"" + Url(peer) + "\", qop=auth, nc=00000001"));
}

TEST_F(RtspSession, RefusedDescribesEndTheOpen) {
  struct Case {
    std::string refusal;
    int describes;
    RtspAuthMode mode;
  };
  const Case cases[] = {
      // The first challenge switches to Digest without counting as the retry.
      {Unauthorized(false), 3, RtspAuthMode::Digest},
      {Unauthorized(true), 3, RtspAuthMode::Digest},
      {"RTSP/1.0 404 Not Found\r\nCSeq: {cseq}\r\nContent-Length: 0\r\n\r\n", 2,
       RtspAuthMode::Basic},
  };
  for (const Case& c : cases) {
    std::vector<PeerStep> script{Answer("OPTIONS ", kOptionsOk)};
    for (int i = 0; i < c.describes; ++i) script.push_back(Answer("DESCRIBE ", c.refusal));
    script.push_back(ClientCloses());
    ScriptedRtspPeer peer(std::move(script));
    CBaseTCP client(nullptr, Settings(), {}, &queue_);
    mode_ = RtspAuthMode::Basic;
    EXPECT_FALSE(Open(client, peer));
    EXPECT_TRUE(peer.Finish()) << peer.Failure();
    EXPECT_EQ(peer.Requests().size(), static_cast<size_t>(c.describes) + 1) << c.refusal;
    EXPECT_EQ(mode_, c.mode) << c.refusal;
  }
}

TEST_F(RtspSession, RepliesThatEndTheOpen) {
  const std::string describe = DescribeOk(kVideoAndAudio);
  struct Case {
    std::string name;
    std::vector<PeerStep> script;
  };
  Case cases[] = {
      {"wrong CSeq",
       Script({Answer("OPTIONS ", "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n"), ClientCloses()})},
      {"setup without session",
       Script({Answer("OPTIONS ", kOptionsOk), Answer("DESCRIBE ", describe),
               Answer("SETUP ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n"), ClientCloses()})},
      {"no usable video",
       Script({Answer("OPTIONS ", kOptionsOk),
               Answer("DESCRIBE ", DescribeOk("m=video 0 RTP/AVP 33\r\na=control:x\r\n")),
               Answer("DESCRIBE ", DescribeOk("m=video 0 RTP/AVP 96\r\na=control:x\r\n")),
               ClientCloses()})},
      {"session with a line break",
       Script({Answer("OPTIONS ", kOptionsOk), Answer("DESCRIBE ", describe),
               Answer("SETUP ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 1\rX: 2\r\n\r\n"),
               ClientCloses()})},
      {"refused play",
       Script({Answer("OPTIONS ", kOptionsOk), Answer("DESCRIBE ", describe),
               Answer("SETUP ", kSetupOk), Answer("SETUP ", kSetupAudioOk),
               Answer("PLAY ", "RTSP/1.0 454 Session Not Found\r\nCSeq: {cseq}\r\n\r\n"),
               ClientCloses()})},
      {"closed connection", Script({{.read = 0, .expect = "OPTIONS ", .close = true}})},
  };
  for (Case& c : cases) {
    ScriptedRtspPeer peer(std::move(c.script));
    CBaseTCP client(nullptr, Settings(), {}, &queue_);
    mode_ = RtspAuthMode::Basic;
    EXPECT_FALSE(Open(client, peer)) << c.name;
    EXPECT_TRUE(peer.Finish()) << c.name << ": " << peer.Failure();
  }
}

TEST_F(RtspSession, SetStopFlagSendsNothing) {
  ScriptedRtspPeer peer(Script({ClientCloses()}));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  stop_ = true;
  EXPECT_FALSE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_EQ(peer.Connections(), 1u);
  EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(RtspSession, StopEndsTheWaitForAMuteCamera) {
  // The waits for a reply and for the PLAY reply's header are 10 and 7 seconds long.
  constexpr Milliseconds kSoonAfterTheStop = 2500ms;
  test::LoopbackListener mute;  // completes the connection and never answers
  ScriptedRtspPeer silentPlay(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Read("PLAY "),
  }));
  struct Case {
    std::string name;
    uint16_t port;
    std::function<bool()> waiting;
  };
  const Case cases[] = {
      {"no reply at all", mute.Port(), [] { return true; }},
      {"no PLAY reply", silentPlay.Port(), [&] { return silentPlay.Requests().size() == 5; }},
  };
  for (const Case& c : cases) {
    stop_ = false;
    CBaseTCP client(nullptr, Settings(), {}, &queue_);
    RtspOpenParams params{
        .host = "127.0.0.1", .port = c.port, .url = "rtsp://127.0.0.1/live", .connectTimeout = 2s};
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
      EXPECT_TRUE(test::WaitUntil(c.waiting));
      std::this_thread::sleep_for(200ms);
      stopped = std::chrono::steady_clock::now();
      stop_ = true;
    });
    EXPECT_FALSE(client.Open(params, mode_, backchannel_, stop_)) << c.name;
    stopper.join();
    EXPECT_LT(test::Since(stopped), kSoonAfterTheStop) << c.name;
  }
}

TEST_F(RtspSession, SlowPlayReplyIsLeftForTheReceiver) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Answer("PLAY ", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n"),
  }));
  // Without credentials no request carries an Authorization header.
  CBaseTCP client(nullptr, Settings("", ""), {}, &queue_);
  ASSERT_TRUE(Open(client, peer));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  for (const std::string& request : peer.Requests()) {
    EXPECT_THAT(request, Not(HasSubstr("Authorization")));
  }
  std::array<uint8_t, 4> start{};
  ASSERT_EQ(client.ReceivingConnection().Recv(start, RecvFlag::None, 2s), 4);
  EXPECT_EQ(AsText(start), "RTSP");
}

TEST_F(RtspSession, ReplyHeaderIsTakenWithoutWhatFollows) {
  constexpr std::string_view kHeader = "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n";
  constexpr std::string_view kUnfinished = "RTSP/1.0 200 OK\r\nCSeq: 4\r\n";
  ScriptedRtspPeer peer(
      Script({{.read = PeerStep::kNone, .reply = std::string(kHeader).append(kUnfinished)}}));
  CSecureSock connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", peer.Port(), 2s));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_EQ(CBaseRTSP::RecvReplyHeader(connection, stop_), kHeader);
  // A header that does not complete within the peeks is no reply, and is left where it is.
  EXPECT_FALSE(CBaseRTSP::RecvReplyHeader(connection, stop_));
  std::string rest(kUnfinished.size(), '\0');
  ASSERT_EQ(
      connection.Recv({reinterpret_cast<uint8_t*>(rest.data()), rest.size()}, RecvFlag::None, 2s),
      static_cast<IoCount>(rest.size()));
  EXPECT_EQ(rest, kUnfinished);
}

constexpr std::string_view kBackchannelSetupOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n\r\n";

TEST_F(RtspSession, BackchannelIsSetUpAndTornDown) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kWithBackchannel)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kBackchannelSetupOk),
      Answer("PLAY ", kPlayOk),
      Read("TEARDOWN "),
      Read("SETUP "),
      Read("OPTIONS "),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  backchannel_ = true;
  ASSERT_TRUE(Open(client, peer, true));
  EXPECT_TRUE(backchannel_);
  EXPECT_EQ(client.Backchannel().codec, MediaFormatCode::MuLaw);
  EXPECT_EQ(client.Channels(Track::Backchannel), (ChannelPair{6, 7}));

  EXPECT_TRUE(client.SendBackchannelTeardown());
  EXPECT_EQ(client.Channels(Track::Backchannel), ChannelPair{});
  EXPECT_TRUE(client.SendBackchannelTeardown());  // nothing more to tear down, nothing sent

  ASSERT_TRUE(client.SendBackchannelSetup());
  const uint32_t setupCSeq = client.CSeq();
  ASSERT_TRUE(client.SendKeepAlive());
  // The keep-alive's answer, though it is the latest, leaves the channels alone.
  const std::string keepAliveAnswer =
      "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(client.CSeq()) + "\r\n\r\n";
  EXPECT_TRUE(client.CheckReplyOK(keepAliveAnswer));
  EXPECT_FALSE(client.ParseBackchannelReply(keepAliveAnswer));
  EXPECT_EQ(client.Channels(Track::Backchannel), ChannelPair{});
  EXPECT_TRUE(client.ParseBackchannelReply("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(setupCSeq) +
                                           "\r\nTransport: RTP/AVP/TCP;interleaved=8-9\r\n\r\n"));
  EXPECT_EQ(client.Channels(Track::Backchannel), (ChannelPair{8, 9}));
  EXPECT_FALSE(client.ParseBackchannelReply(
      "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(setupCSeq) + "\r\n\r\n"));
  EXPECT_EQ(client.Channels(Track::Backchannel), (ChannelPair{6, 7}));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();

  const std::vector<std::string> requests = peer.Requests();
  const std::string require = "Require: www.onvif.org/ver20/backchannel\r\n";
  EXPECT_THAT(requests[1], HasSubstr(require));
  EXPECT_THAT(requests[3], AllOf(StartsWith("SETUP " + Url(peer) + "/trackID=4 "),
                                 HasSubstr("interleaved=6-7\r\n"), HasSubstr(require)));
  EXPECT_THAT(requests[4], HasSubstr(require));
  EXPECT_THAT(requests[5], AllOf(StartsWith("TEARDOWN " + Url(peer) + "/trackID=4 "),
                                 HasSubstr("Session: 5A3F\r\n"), HasSubstr(require)));
  EXPECT_THAT(requests[6], StartsWith("SETUP " + Url(peer) + "/trackID=4 "));
}

TEST_F(RtspSession, ABackchannelSetupIsAwaitedUntilItIsAnsweredOrTornDown) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kWithBackchannel)),
      Answer("SETUP ", kSetupOk),
      Answer("PLAY ", kPlayOk),
      Read("SETUP "),
      Read("OPTIONS "),
      Read("SETUP "),
      Read("SETUP "),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  backchannel_ = true;
  ASSERT_TRUE(Open(client, peer));
  EXPECT_FALSE(client.BackchannelSetupPending());
  // As the receiver meets an answer in the stream.
  const auto meet = [&](const std::string& answer) {
    if (client.CheckReplyOK(answer)) client.ParseBackchannelReply(answer);
    client.EndBackchannelSetupWait(answer);
  };
  const auto answer = [](std::string_view status, uint32_t cseq, std::string_view headers = {}) {
    return "RTSP/1.0 " + std::string(status) + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" +
           std::string(headers) + "\r\n";
  };

  // Another request's answer leaves the SETUP awaited; the camera's refusal ends the wait.
  ASSERT_TRUE(client.SendBackchannelSetup());
  const uint32_t refused = client.CSeq();
  EXPECT_TRUE(client.BackchannelSetupPending());
  ASSERT_TRUE(client.SendKeepAlive());
  meet(answer("200 OK", client.CSeq()));
  EXPECT_TRUE(client.BackchannelSetupPending());
  meet(answer("455 Method Not Valid in This State", refused));
  EXPECT_FALSE(client.BackchannelSetupPending());
  EXPECT_EQ(client.Channels(Track::Backchannel), ChannelPair{});

  // A teardown before the answer ends the wait, and the late answer opens nothing.
  ASSERT_TRUE(client.SendBackchannelSetup());
  const uint32_t late = client.CSeq();
  EXPECT_TRUE(client.SendBackchannelTeardown());
  EXPECT_FALSE(client.BackchannelSetupPending());
  meet(answer("200 OK", late, "Transport: RTP/AVP/TCP;interleaved=6-7\r\n"));
  EXPECT_EQ(client.Channels(Track::Backchannel), ChannelPair{});

  // The answer names the channels before the wait ends.
  ASSERT_TRUE(client.SendBackchannelSetup());
  meet(answer("200 OK", client.CSeq(), "Transport: RTP/AVP/TCP;interleaved=8-9\r\n"));
  EXPECT_FALSE(client.BackchannelSetupPending());
  EXPECT_EQ(client.Channels(Track::Backchannel), (ChannelPair{8, 9}));
  EXPECT_TRUE(peer.Finish()) << peer.Failure();
}

// Channels named after the answer's CSeq, so that a test can tell which answer set them.
ChannelPair ChannelsAnswering(uint32_t cseq) {
  const auto rtp = static_cast<int32_t>(8 + 2 * cseq);
  return {rtp, rtp + 1};
}

TEST_F(RtspSession, ReceiverChecksAnswersWhileTheWorkerSends) {
  constexpr int kRounds = 5;
  std::vector<PeerStep> script = Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kWithBackchannel)),
      Answer("SETUP ", kSetupOk),
      Answer("PLAY ", kPlayOk),
  });
  for (int round = 0; round < kRounds; ++round) {
    for (const char* request : {"SETUP ", "OPTIONS ", "TEARDOWN "}) script.push_back(Read(request));
  }
  ScriptedRtspPeer peer(std::move(script));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  backchannel_ = true;
  ASSERT_TRUE(Open(client, peer));

  // The receiver meets one answer to each request in the stream, every one of them naming
  // channels, as some cameras' keep-alive answers do.
  std::atomic<bool> done = false;
  std::atomic<uint32_t> answered = client.CSeq();
  std::thread receiver([&] {
    while (!done) {
      const uint32_t cseq = client.CSeq();
      if (cseq == answered) {
        std::this_thread::yield();
        continue;
      }
      const ChannelPair named = ChannelsAnswering(cseq);
      const std::string answer =
          "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) +
          "\r\nTransport: RTP/AVP/TCP;interleaved=" + std::to_string(named.rtp) + "-" +
          std::to_string(named.rtcp) + "\r\n\r\n";
      if (client.CheckReplyOK(answer)) client.ParseBackchannelReply(answer);
      (void)client.OnKeepAliveDue();
      answered = cseq;
    }
  });
  const auto answerTo = [&](uint32_t cseq) {
    return test::WaitUntil([&] { return answered == cseq; });
  };
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(client.SendBackchannelSetup());
    const uint32_t setup = client.CSeq();
    ASSERT_TRUE(answerTo(setup));
    EXPECT_EQ(client.Channels(Track::Backchannel), ChannelsAnswering(setup));
    // The keep-alive's answer leaves the backchannel where its SETUP put it.
    ASSERT_TRUE(client.SendKeepAlive());
    ASSERT_TRUE(answerTo(client.CSeq()));
    EXPECT_EQ(client.Channels(Track::Backchannel), ChannelsAnswering(setup));
    // Nor does the teardown's answer bring it back.
    ASSERT_TRUE(client.SendBackchannelTeardown());
    ASSERT_TRUE(answerTo(client.CSeq()));
    EXPECT_EQ(client.Channels(Track::Backchannel), ChannelPair{});
  }
  done = true;
  receiver.join();
  EXPECT_TRUE(peer.Finish()) << peer.Failure();
}

// A session whose sends go out in small parts, as on a slow link.
class NarrowTcpClient : public CBaseTCP {
 public:
  static constexpr int kSendBuffer = 4096;

  NarrowTcpClient(const DeviceSettings& settings, CommandQueue* queue)
      : CBaseTCP(nullptr, settings, {}, queue) {
    ReceivingSocket().SetBufferSizes(0, kSendBuffer);
  }
};

TEST_F(RtspSession, BackchannelPacketsAndRequestsNeverMix) {
  constexpr int kEach = 20;
  // An interleaved packet as long as one can be, ending as a request does so that the peer reads
  // each one whole.
  std::string packet("$\x06\xff\xff", 4);
  packet.append(0xFFFF - 4, 'x').append("\r\n\r\n");
  std::vector<PeerStep> script = Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Answer("PLAY ", kPlayOk),
  });
  for (int i = 0; i < 2 * kEach; ++i) script.push_back(Read(""));
  ScriptedRtspPeer peer(std::move(script));
  NarrowTcpClient client(Settings(), &queue_);
  ASSERT_TRUE(Open(client, peer));

  std::thread receiver([&] {
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(client.SendBackchannelPacket(AsBytes(packet), 5s));
  });
  for (int i = 0; i < kEach; ++i) EXPECT_TRUE(client.SendKeepAlive());
  receiver.join();
  ASSERT_TRUE(peer.Finish()) << peer.Failure();

  const std::vector<std::string> requests = peer.Requests();
  ASSERT_EQ(requests.size(), 5u + 2 * kEach);
  int packets = 0;
  for (size_t i = 5; i < requests.size(); ++i) {
    if (requests[i] == packet) {
      ++packets;
    } else {
      const bool whole =
          requests[i].starts_with("OPTIONS ") && requests[i].find("xxxx") == std::string::npos;
      EXPECT_TRUE(whole) << requests[i].substr(0, 80);
    }
  }
  EXPECT_EQ(packets, kEach);
}

TEST_F(RtspSession, BackchannelRequestsNeedOne) {
  ScriptedRtspPeer peer(Script({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk(kVideoAndAudio)),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", kSetupAudioOk),
      Answer("PLAY ", kPlayOk),
  }));
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  backchannel_ = true;
  ASSERT_TRUE(Open(client, peer, true));
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_FALSE(backchannel_);
  EXPECT_FALSE(client.SendBackchannelSetup());
  EXPECT_FALSE(client.SendBackchannelTeardown());
  EXPECT_EQ(peer.Requests().size(), 5u);
}

TEST_F(RtspSession, PostsCarryTheKeyWithoutCredentials) {
  CBaseTCP client(nullptr, Settings(), {}, &queue_);
  constexpr std::time_t kFirstFrame = 1'700'000'000;
  KeepAliveSchedule schedule = client.ReceiverSession().keepAlive;
  const auto post = [&] { return client.OnKeepAliveDue(); };
  EXPECT_TRUE(schedule.OnFrame(kFirstFrame, KeepAliveSpread(), post));
  EXPECT_EQ(queue_.Count(), 0u);
  std::time_t now = kFirstFrame;
  while (queue_.Count() == 0 && now < kFirstFrame + 60)
    EXPECT_TRUE(schedule.OnFrame(++now, KeepAliveSpread(), post));
  EXPECT_GE(now - kFirstFrame, 1);
  EXPECT_LE(now - kFirstFrame, 51);
  EXPECT_TRUE(schedule.OnFrame(now + 30, KeepAliveSpread(), post));
  EXPECT_EQ(queue_.Count(), 1u);
  EXPECT_TRUE(client.RequestReconnect());

  QueuedCommandPtr keepAlive = queue_.Pop();
  QueuedCommandPtr reconnect = queue_.Pop();
  ASSERT_TRUE(keepAlive && reconnect);
  EXPECT_EQ(keepAlive->code, DEVCMD_RTSP_REFRESH);
  EXPECT_EQ(keepAlive->p1, 0u);
  EXPECT_EQ(keepAlive->name.View(), "127.0.0.1:554/live-rtsp");
  EXPECT_EQ(reconnect->code, DEVCMD_DISCONNECT_VIDEO);
  EXPECT_EQ(reconnect->p1, 1u);
  EXPECT_EQ(reconnect->name.View(), "127.0.0.1:554/live-rtsp");

  // A refused keep-alive is tried again at the next frame.
  CommandQueue full(1);
  ASSERT_TRUE(full.Push(std::make_unique<QueuedCommand>()));
  CBaseTCP crowded(nullptr, Settings(), {}, &full);
  KeepAliveSchedule crowdedSchedule;
  const auto postCrowded = [&] { return crowded.OnKeepAliveDue(); };
  crowdedSchedule.OnFrame(kFirstFrame, KeepAliveSpread(), postCrowded);
  EXPECT_FALSE(crowdedSchedule.OnFrame(kFirstFrame + 52, KeepAliveSpread(), postCrowded));
  EXPECT_FALSE(crowded.RequestReconnect());
  full.Pop();
  EXPECT_TRUE(crowdedSchedule.OnFrame(kFirstFrame + 53, KeepAliveSpread(), postCrowded));
  EXPECT_EQ(full.Count(), 1u);
}

}  // namespace
}  // namespace corvana
