// Every reader of server text must survive whatever a server sends: each sample is cut short at
// every length and has each of its bytes replaced, and the readers run over an exactly sized copy,
// so that the sanitizer build sees any read past the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "streaming/rtsp/base_rtsp.h"
#include "streaming/rtsp/rtsp_auth.h"
#include "streaming/rtsp/rtsp_reply.h"
#include "streaming/rtsp/sdp.h"

namespace corvana {
namespace {

constexpr std::string_view kSamples[] = {
    "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 12345678;timeout=60\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=2-3;ssrc=1\r\n\r\n",
    "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
    "WWW-Authenticate: Digest realm=\"cam\", nonce=\"4f2a\", qop=\"auth,auth-int\", "
    "opaque=\"x\"\r\nContent-Length: 0\r\n\r\n",
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://cam:554/live/\r\nContent-Length: 400\r\n"
    "\r\nv=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 sprop-parameter-sets=Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==,aO48gA==\r\n"
    "a=control:trackID=1\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/16000/1\r\n"
    "a=fmtp:97 bitrate=32000\r\na=recvonly\r\na=control:trackID=2\r\n"
    "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\na=sendonly\r\na=control:trackID=4\r\n"
    "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n",
    "v=0\r\nm=video 0 RTP/AVP 98\r\na=rtpmap:98 H265/90000\r\n"
    "a=fmtp:98 sprop-max-don-diff=2; sprop-vps=QAEMAf//;sprop-sps=QgEBAWAA;sprop-pps=RAHA8vA8kAA="
    "\r\na=control:v\r\nm=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/16000/1\r\na=sendonly\r\n",
};

constexpr char kReplacements[] = {'\0', '\r', '\n', ' ', '"', ',',   ';',
                                  '-',  '=',  '/',  ':', '9', '\xff'};

// Runs every reader; what they give back must hold together.
void ReadAll(std::string_view text) {
  // An exact copy, so that nothing lies behind the text.
  const std::vector<char> bytes(text.begin(), text.end());
  const std::string_view exact(bytes.data(), bytes.size());

  EXPECT_LE(ReplyLength(exact).value_or(0), exact.size());
  EXPECT_LE(HeaderLength(exact).value_or(0), exact.size());
  ContentLength(exact);
  ReplyStatus(exact);
  CheckReplyOK(exact, 4);
  GetHeaderValue(exact, "CSeq: ", "\r\n");
  if (const auto session = ParseSessionId(exact)) {
    EXPECT_EQ(session->find(';'), std::string::npos);
    EXPECT_FALSE(session->empty());
  }
  if (const auto channels = ParseInterleavedChannels(exact)) {
    EXPECT_GE(channels->rtp, 0);
    EXPECT_LE(channels->rtcp, 255);
  }
  if (const auto challenge = ParseAuthChallenge(exact, false)) {
    DigestAuth digest;
    digest.SetChallenge(*challenge);
    EXPECT_TRUE(digest.MakeDigestAuth({"u", "p"}, "DESCRIBE", "rtsp://cam/").ends_with("\r\n"));
  }
  const SdpControls controls = ParseSdpControls(exact);
  for (const std::string& control : controls.controls) ResolveTrackUrl(control, "", "rtsp://c/");
  ParseSdpVideo(exact);
  ParseSdpAudio(exact);
  ParseSdpMetadata(exact);
  ParseSdpBackchannel(exact);
  ParseSpropParameterSets(exact);
  ParseH265Fmtp(exact, 98);
  FindAudioSection(exact, AudioDirection::Receive);
  GetControlValue(exact, true, AudioDirection::Send);
}

TEST(RtspRobustness, TruncatedSamplesAreReadSafely) {
  for (const std::string_view sample : kSamples) {
    for (size_t length = 0; length <= sample.size(); ++length) ReadAll(sample.substr(0, length));
  }
}

TEST(RtspRobustness, SamplesWithAnyByteReplacedAreReadSafely) {
  for (const std::string_view sample : kSamples) {
    std::string changed(sample);
    for (size_t at = 0; at < changed.size(); ++at) {
      for (const char replacement : kReplacements) {
        const char original = std::exchange(changed[at], replacement);
        ReadAll(changed);
        changed[at] = original;
      }
    }
  }
}

// Hands over its bytes a few at a time, as a slow server does.
class TrickleStream final : public ByteStream {
 public:
  TrickleStream(std::string bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}

  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag, Milliseconds) override {
    if (at_ == bytes_.size()) return 0;
    const size_t count = std::min({step_, buffer.size(), bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(at_), count, buffer.begin());
    at_ += count;
    return static_cast<IoCount>(count);
  }

 private:
  std::string bytes_;
  size_t step_;
  size_t at_ = 0;
};

TEST(RtspRobustness, RepliesAreGatheredWholeAndNoFurther) {
  const StopFlag stop{false};
  const std::string reply(kSamples[2]);
  const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
  // The announced 400 bytes are more than the sample holds, so it is given its true length.
  const std::string whole =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      body;
  for (const size_t step : {1u, 7u, 5000u}) {
    TrickleStream stream(whole + "$\x01trailing", step);
    const std::optional<std::string> read =
        CBaseRTSP::RecvReply(stream, CBaseRTSP::kDescribeBufferSize, stop, 1s);
    EXPECT_EQ(read, whole) << step;
  }
  // A smaller buffer holds the start of the reply.
  TrickleStream cut(whole, 64);
  EXPECT_EQ(CBaseRTSP::RecvReply(cut, CBaseRTSP::kReplyBufferSize, stop, 1s),
            whole.substr(0, CBaseRTSP::kReplyBufferSize - 1));
  TrickleStream bodyStream(whole, 64);
  EXPECT_EQ(CBaseRTSP::RecvReplyBody(bodyStream, stop, 1s), body);

  // A reply that never ends within the largest buffer, one that stops short, and a set stop flag.
  TrickleStream endless("RTSP/1.0 200 OK\r\n" + std::string(9000, 'x'), 100);
  EXPECT_FALSE(CBaseRTSP::RecvReply(endless, CBaseRTSP::kReplyBufferSize, stop, 1s));
  TrickleStream shortBody("RTSP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", 100);
  EXPECT_FALSE(CBaseRTSP::RecvReply(shortBody, CBaseRTSP::kReplyBufferSize, stop, 1s));
  const StopFlag stopped{true};
  TrickleStream any(whole, 100);
  EXPECT_FALSE(CBaseRTSP::RecvReply(any, CBaseRTSP::kReplyBufferSize, stopped, 1s));
}

}  // namespace
}  // namespace corvana
