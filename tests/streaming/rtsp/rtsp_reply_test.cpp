#include "streaming/rtsp/rtsp_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace corvana {
namespace {

constexpr std::string_view kSetupReply =
    "RTSP/1.0 200 OK\r\n"
    "CSeq: 4\r\n"
    "Session: 12345678;timeout=60\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=2-3;ssrc=1\r\n"
    "\r\n";

TEST(RtspReply, HeaderValuesAreFoundInAnyCaseAndKeepTheirOwn) {
  EXPECT_EQ(GetHeaderValue(kSetupReply, "cseq: ", "\r\n"), "4");
  EXPECT_EQ(GetHeaderValue(kSetupReply, "SESSION: ", ";"), "12345678");
  EXPECT_EQ(GetHeaderValue("Content-Base: RTSP://Cam/\r\n", "content-base: ", "\r\n"),
            "RTSP://Cam/");
  EXPECT_FALSE(GetHeaderValue(kSetupReply, "Range: ", "\r\n"));
  EXPECT_FALSE(GetHeaderValue("CSeq: 4", "CSeq: ", "\r\n"));  // no terminator
  EXPECT_FALSE(GetHeaderValue("cseq: ", "CSeq: ", "\r\n"));   // the text is the key alone
}

TEST(RtspReply, ReplyLengthWaitsForTheAnnouncedBody) {
  struct Case {
    std::string_view held;
    std::optional<size_t> length;
  };
  const Case cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 1\r\n", std::nullopt},
      {"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", 28},
      {"RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nab", std::nullopt},
      {"RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", 42},
      // Written without the blank, the number is still read whole.
      {"RTSP/1.0 200 OK\r\nContent-Length:4\r\n\r\nabcd", 41},
      {"RTSP/1.0 200 OK\r\ncontent-length:  2\r\n\r\nab", 41},
      // A length beyond any buffer never completes.
      {"RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nab", std::nullopt},
      {"RTSP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", 38},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyLength(c.held), c.length) << c.held;
}

TEST(RtspReply, OkNeedsACompleteHeaderAndTheExpectedCSeq) {
  EXPECT_TRUE(CheckReplyOK(kSetupReply, 4));
  EXPECT_FALSE(CheckReplyOK(kSetupReply, 5));
  EXPECT_TRUE(CheckReplyOK(kSetupReply, 0));
  EXPECT_TRUE(CheckReplyOK("HTTP/1.0 200 OK\r\n\r\n", -1));
  EXPECT_FALSE(CheckReplyOK("RTSP/1.0 200 OK\r\nCSeq: 4\r\n", 4));
  EXPECT_FALSE(CheckReplyOK("RTSP/1.0 200 OK\r\n\r\n", 4));  // no CSeq to match
  EXPECT_FALSE(CheckReplyOK("RTSP/1.0 401 Unauthorized\r\nCSeq: 4\r\n\r\n", 4));
  EXPECT_EQ(ReplyStatus("RTSP/1.0 401 Unauthorized\r\nCSeq: 4\r\n\r\n"), 401);
  EXPECT_EQ(ReplyStatus("garbage"), 0);
}

TEST(RtspReply, SessionEndsAtItsFirstParameter) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Session: 12345678;timeout=60\r\n", "12345678"}, {"Session: 1234;Timeout=60\r\n", "1234"},
      {"Session:  abc ; timeout=60\r\n", "abc"},        {"session: 66\r\n", "66"},
      {"Session: ;timeout=60\r\n", std::nullopt},       {"CSeq: 3\r\n", std::nullopt},
  };
  for (const auto& [reply, id] : cases) EXPECT_EQ(ParseSessionId(reply), id) << reply;
}

TEST(RtspReply, SessionTimeoutIsItsParameterInAnyCase) {
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {"Session: 12345678;timeout=60\r\n", 60},   {"Session: 1234; Timeout=20\r\n", 20},
      {"Session: 1;x=2;timeout=5\r\n", 5},        {"Session: 1234\r\n", std::nullopt},
      {"Session: 1;timeout=0\r\n", std::nullopt}, {"Session: 1;timeout=x\r\n", std::nullopt},
  };
  for (const auto& [reply, timeout] : cases)
    EXPECT_EQ(ParseSessionTimeout(reply), timeout) << reply;
}

TEST(RtspReply, InterleavedChannelsEndAtASemicolonOrTheLine) {
  const std::pair<std::string_view, std::optional<ChannelPair>> cases[] = {
      {kSetupReply, ChannelPair{2, 3}},
      {"Transport: RTP/AVP/TCP;interleaved=6-7\r\nSession: 5\r\n", ChannelPair{6, 7}},
      {"Transport: RTP/AVP/TCP;interleaved=6-7", ChannelPair{6, 7}},
      {"Transport: RTP/AVP/TCP;interleaved=6\r\nX: 1-2\r\n", std::nullopt},
      {"Transport: RTP/AVP/TCP;interleaved=-1\r\n", std::nullopt},
      {"Transport: RTP/AVP/TCP;interleaved=300-301\r\n", std::nullopt},
      {"Transport: RTP/AVP/TCP;unicast\r\n", std::nullopt},
  };
  for (const auto& [reply, channels] : cases) {
    EXPECT_EQ(ParseInterleavedChannels(reply), channels) << reply;
  }
}

TEST(RtspReply, DefaultPortsAreLeftOut) {
  EXPECT_EQ(StripDefaultPort("rtsp://cam:554/live/ch0"), "rtsp://cam/live/ch0");
  EXPECT_EQ(StripDefaultPort("rtsp://cam:8554/live"), "rtsp://cam:8554/live");
  EXPECT_EQ(StripDefaultPort("http://cam:80/a"), "http://cam/a");
  EXPECT_EQ(StripDefaultPort("http://cam:554/a"), "http://cam:554/a");
  EXPECT_EQ(StripDefaultPort("trackID=1"), "trackID=1");
}

TEST(RtspReply, ABaseWithoutSchemeIsTakenAgainstTheSessionUrl) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"rtsp://cam/base/", "rtsp://cam/base/"},
      {"192.168.1.10:554/stream0/", "rtsp://192.168.1.10:554/stream0/"},
      {"cam.local:554/stream0/", "rtsp://cam.local:554/stream0/"},
      {"CAM/stream0/", "rtsp://CAM/stream0/"},
      // A name that is neither the session's host nor given a port is a path.
      {"live.sdp/", "rtsp://cam:8554/live/live.sdp/"},
      {"[fe80::1]/stream0/", "rtsp://[fe80::1]/stream0/"},
      {"/stream0/", "rtsp://cam:8554/stream0/"},
      {"stream0/", "rtsp://cam:8554/live/stream0/"},
      {"", ""},
  };
  for (const auto& [base, expected] : cases) {
    EXPECT_EQ(ResolveContentBase(base, "rtsp://cam:8554/live/main"), expected) << base;
  }
  EXPECT_EQ(ResolveContentBase("stream0/", "rtsp://cam"), "rtsp://cam/stream0/");
}

TEST(RtspReply, TrackUrlsAreResolvedAgainstTheBase) {
  struct Case {
    std::string_view control, contentBase, expected;
  };
  constexpr std::string_view kSession = "rtsp://cam/live";
  const Case cases[] = {
      {"trackID=1", "rtsp://cam/live", "rtsp://cam/live/trackID=1"},
      {"trackID=1", "rtsp://cam/live/", "rtsp://cam/live/trackID=1"},
      {"/trackID=1", "rtsp://cam/live", "rtsp://cam/live/trackID=1"},
      {"rtsp://cam/live/trackID=1", "rtsp://cam/live/", "rtsp://cam/live/trackID=1"},
      {"rtsp://other/x", "rtsp://cam/live/", "rtsp://other/x"},
      // Without a Content-Base the session URL is the base.
      {"trackID=2", "", "rtsp://cam/live/trackID=2"},
      {"", "", kSession},
      {"*", "rtsp://cam/live/", "rtsp://cam/live/"},
      {"", "rtsp://cam/base/", "rtsp://cam/base/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveTrackUrl(c.control, c.contentBase, kSession), c.expected) << c.control;
  }
}

}  // namespace
}  // namespace corvana
