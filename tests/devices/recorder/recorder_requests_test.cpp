/*
 * Pins down the text of the requests sent to a recorder and the way its replies are taken apart,
 * with no connection involved. One login goes through the path builders, and the results are
 * compared as whole strings, so the order of the query pairs counts as much as their values. The
 * other tests cover escaping, the choice of play method, the rewriting of one pair in a finished
 * path, and the body of a search reply.
 */
#include "devices/recorder/recorder_requests.h"

#include <gmock/gmock.h>

namespace corvana {
namespace {

const RecorderLogin kLogin{"admin", "secret", "token"};

TEST(RecorderRequests, EveryRequestCarriesTheLoginAndItsOwnQuery) {
  // The method pair moves about: searches and previews put it before type, plain methods right
  // after type, and play puts it last. An empty channel list still leaves a bare "channel=", and
  // the keep-alive carries no use pair.
  const std::pair<std::string, std::string> cases[] = {
      {RecorderSearchPath(RecorderSearch::Calendar, kLogin, "1,4"),
       "/playback/search.cgi?id=admin&password=secret&use=token&method=get_calendar&type=255&"
       "channel=1,4"},
      {RecorderSearchPath(RecorderSearch::Hour, kLogin, "1", "date=20240506"),
       "/playback/search.cgi?id=admin&password=secret&use=token&method=get_hour&type=255&"
       "channel=1&date=20240506"},
      {RecorderSearchPath(RecorderSearch::First, kLogin, ""),
       "/playback/search.cgi?id=admin&password=secret&use=token&method=get_first&type=255&"
       "channel="},
      {RecorderSearchPath(RecorderSearch::Last, kLogin, "2"),
       "/playback/search.cgi?id=admin&password=secret&use=token&method=get_last&type=255&"
       "channel=2"},
      {PreviewPath(kLogin, "1,4", "time=1"),
       "/playback/playback.cgi?id=admin&password=secret&use=token&method=preview&type=255&"
       "channel=1,4&time=1"},
      {PlayPath(kLogin, "5", "time=1", PlayMethodPart(1, 1)),
       "/playback/playback.cgi?id=admin&password=secret&use=token&type=255&channel=5&time=1&"
       "method=forward"},
      {MethodPath(kLogin, "step", 3, "time=1"),
       "/playback/playback.cgi?id=admin&password=secret&use=token&type=255&method=step&"
       "channel=3&time=1"},
      {ClearPath(kLogin),
       "/playback/playback.cgi?id=admin&password=secret&use=token&type=255&method=clear"},
      {KeepAlivePath(kLogin), "/playback/playback.cgi?id=admin&password=secret&keepalive=1"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path, expected);
}

TEST(RecorderRequests, ALoginCannotAddPairsOrEndTheRequest) {
  // Each field holds characters with a meaning in a query or request line. Escaped, "u?&" becomes
  // "u%3F%26", so the field stays one value of one pair.
  const RecorderLogin hostile{"a&use=x", "p=1 #%\r\n", "u?&"};
  EXPECT_EQ(ClearPath(hostile),
            "/playback/playback.cgi?id=a%26use%3Dx&password=p%3D1%20%23%25%0D%0A&use=u%3F%26&"
            "type=255&method=clear");
  // The two UTF-8 bytes of the accented letter are encoded one by one, in upper-case hex.
  EXPECT_EQ(PercentEncode("Az09-._~\xC3\xA9"), "Az09-._~%C3%A9");
  // Ready-made query text is judged, not escaped: & and = must pass because it consists of pairs,
  // while a lone line feed is enough to refuse it.
  EXPECT_FALSE(IsQueryTextSafe("time=1\r\nX-Injected: 1"));
  EXPECT_FALSE(IsQueryTextSafe("time=1\n"));
  EXPECT_TRUE(IsQueryTextSafe("time=1&refresh=0"));
}

TEST(RecorderRequests, PlayChoosesItsMethodByDirectionAndSpeed) {
  // Zero and negative directions both play backward. Speed 3 is still plain play and speed 4 is
  // already fast, which adds the interval pair.
  EXPECT_EQ(PlayMethodPart(1, 4), "method=fastforward&interval=1");
  EXPECT_EQ(PlayMethodPart(0, 1), "method=backward");
  EXPECT_EQ(PlayMethodPart(2, 3), "method=forward");
  EXPECT_EQ(PlayMethodPart(-1, 8), "method=fastbackward&interval=1");
  // Channels count from 0 in the program and from 1 in the request, so 0 and 3 become "1,4".
  const int32_t channels[] = {0, 3};
  EXPECT_EQ(ChannelList(channels), "1,4");
  EXPECT_EQ(ChannelList({}), "");
}

TEST(RecorderRequests, OnlyThePairNamedRefreshIsRewritten) {
  // The whole name must match, and the whole value is replaced: "refresh=10" ends as "refresh=1",
  // not "refresh=110". A bare name gains a value, while empty pairs and a "refresh" in the path,
  // outside the query, stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"/p.cgi?a=1&refresh=0&b=2", "/p.cgi?a=1&refresh=1&b=2"},
      {"/p.cgi?refresh=10", "/p.cgi?refresh=1"},
      {"/p.cgi?a=1&refresh", "/p.cgi?a=1&refresh=1"},
      {"/p.cgi?password=refresh00&use=norefresh&refreshed=0",
       "/p.cgi?password=refresh00&"
       "use=norefresh&refreshed=0"},
      {"/p.cgi?a=1&&b=2&", "/p.cgi?a=1&&b=2&"},
      {"/refresh=0", "/refresh=0"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(WithRefresh(path), expected) << path;
}

TEST(RecorderRequests, OnlyASuccessfulSearchReplyGivesItsBody) {
  // A body needs an HTTP status line, a numeric 2xx code and the blank line that ends the headers.
  // The 204 reply gives an empty string, which differs from no value, and "2OO" is spelt with
  // letters.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n2024", "2024"},
      {"HTTP/1.0 204 No Content\r\n\r\n", ""},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 6\r\n\r\ndenied", std::nullopt},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n", std::nullopt},
      {"HTTP/1.1 2OO OK\r\n\r\nbody", std::nullopt},
      {"RTSP/1.0 200 OK\r\n\r\nbody", std::nullopt},
      {"HTTP/1.1 200 OK\r\n", std::nullopt},
  };
  for (const auto& [response, expected] : cases) {
    EXPECT_EQ(SearchReplyBody(response), expected) << response;
  }
}

}  // namespace
}  // namespace corvana
