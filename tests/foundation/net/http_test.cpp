#include "foundation/net/http_client.h"

#include <gmock/gmock.h>

#include "support/scripted_http_server.h"

namespace corvana {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;
using testing::ElementsAre;

constexpr char kChunkedHeader[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string Request(std::string_view path) {
  return "GET " + std::string(path) +
         " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: QAVI\r\nHost: 127.0.0.1\r\nConnection: "
         "Keep-Alive\r\n\r\n";
}

ScriptedReply Whole(std::string reply) { return {{std::move(reply)}}; }

// The reply cut into pieces of that size, each after the pause.
ScriptedReply InPieces(const std::string& reply, size_t size, Milliseconds pause) {
  ScriptedReply pieces;
  for (size_t at = 0; at < reply.size(); at += size)
    pieces.push_back({reply.substr(at, size), pause});
  return pieces;
}

TEST(Http, GetReadsAContentLengthBodyWhateverTheNameCase) {
  for (const std::string name : {"Content-Length", "content-length", "CONTENT-length"}) {
    std::string header = "HTTP/1.1 200 OK\r\nX-Upstream-";
    header.append(name).append(": 99\r\n").append(name);
    header.append(":  5\r\nConnection: Keep-Alive\r\n\r\n");
    const ScriptedHttpServer server({Whole(header + "hello")});
    std::string response;
    ASSERT_TRUE(HttpGetOnce("127.0.0.1", server.Port(), "/search.cgi?a=1&b=2", response)) << name;
    EXPECT_EQ(response, header + "hello");
    EXPECT_THAT(server.Requests(), ElementsAre(Request("/search.cgi?a=1&b=2")));
  }
}

TEST(Http, GetReadsChunkedBodiesAndFailsOnBrokenOnes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi"},
      {"4;name=value\r\nabcd\r\n0\r\n\r\n", "abcd"},
      {"0\r\n\r\n", std::nullopt},
      {"4\r\nabcd\r\n200000\r\n", std::nullopt},  // above the limit of a chunk
      {"4\r\nabcd\r\nzz\r\n", std::nullopt},      // no size
      {"4\r\nabcd\r\n5", std::nullopt},           // a size line that never ends
  };
  for (const auto& [body, expected] : cases) {
    const ScriptedHttpServer server({Whole(kChunkedHeader + body)});
    std::string response;
    EXPECT_EQ(HttpGetOnce("127.0.0.1", server.Port(), "/", response), expected.has_value()) << body;
    if (expected) {
      EXPECT_EQ(response, kChunkedHeader + *expected);
    }
  }
}

TEST(Http, BodiesAreReadWholeHoweverLargeAndSlowTheirPieces) {
  std::string chunk(0x100000, '\0');  // the largest chunk, which holds zero bytes too
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 251);
  const std::string plain(300000, 'p');
  const ScriptedHttpServer server({
      InPieces(kChunkedHeader + std::string("100000\r\n") + chunk + "\r\n0\r\n\r\n", 4096, 0ms),
      InPieces("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + plain, 1000, 1ms),
  });
  CMyHttp http;
  ASSERT_TRUE(http.Connect("127.0.0.1", server.Port(), 5s));
  std::string response;
  ASSERT_TRUE(http.Get("/chunked", response));
  EXPECT_EQ(response, kChunkedHeader + chunk);
  ASSERT_TRUE(http.Get("/plain", response));
  EXPECT_TRUE(response.ends_with("\r\n\r\n" + plain));
}

TEST(Http, AHeaderMayComeInPartsButNotBeyondItsLimit) {
  const ScriptedHttpServer split(
      {{{"HTTP/1.1 200 OK\r\nContent-Le"}, {"ngth: 2\r\n\r\nok", 500ms}}});
  std::string response;
  EXPECT_TRUE(HttpGetOnce("127.0.0.1", split.Port(), "/", response));
  EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

  const ScriptedHttpServer overlong(
      {Whole("HTTP/1.1 200 OK\r\nX-Filler: " + std::string(5000, 'f') + "\r\n\r\n")});
  EXPECT_FALSE(HttpGetOnce("127.0.0.1", overlong.Port(), "/", response));
}

TEST(Http, AKeptConnectionServesRequestsAndLetsTheCallerReadReplies) {
  const ScriptedHttpServer server({
      Whole("HTTP/1.1 200 OK\r\n\r\n"),
      Whole("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"),
      Whole("frames"),
  });
  CMyHttp http;
  ASSERT_TRUE(http.Connect("127.0.0.1", server.Port(), 5s));
  std::string response;
  ASSERT_TRUE(http.Get("/first", response));
  EXPECT_EQ(response, "HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(http.Get("/second", response));
  EXPECT_TRUE(response.ends_with("one"));
  ASSERT_TRUE(http.SendGet("/playback.cgi"));
  uint8_t frames[6];
  EXPECT_EQ(http.Connection().Recv(frames, RecvFlag::None, 5s), 6);
  EXPECT_EQ(AsText(frames), "frames");
  EXPECT_THAT(server.Requests(),
              ElementsAre(Request("/first"), Request("/second"), Request("/playback.cgi")));
  http.Close();
  EXPECT_FALSE(http.IsOpen());
  EXPECT_FALSE(http.SendGet("/"));
  EXPECT_FALSE(http.Get("/", response));
  EXPECT_EQ(http.SendRaw(AsBytes("x")), kIoFailed);
}

TEST(Http, ARawSocketCarriesTheRequestAndTheReply) {
  const ScriptedHttpServer server({Whole("HTTP/1.1 200 OK\r\n\r\nstream")});
  EXPECT_FALSE(HttpOpenGetSocket("127.0.0.1", 0, "/"));
  const Socket socket = HttpOpenGetSocket("127.0.0.1", server.Port(), "/playback.cgi?ch=1");
  ASSERT_TRUE(socket);
  uint8_t reply[25];
  EXPECT_EQ(RecvAll(socket.Handle(), reply, RecvFlag::None, 5s), 25);
  EXPECT_EQ(AsText(reply), "HTTP/1.1 200 OK\r\n\r\nstream");
  EXPECT_THAT(server.Requests(), ElementsAre(Request("/playback.cgi?ch=1")));
}

TEST(Http, RefusesLineBreaksThatWouldAddToTheRequest) {
  const ScriptedHttpServer server({Whole("HTTP/1.1 200 OK\r\n\r\n")});
  const std::string_view paths[] = {"/a\r\nX-Injected: 1", "/a\nb", "/a\rb",
                                    std::string_view("/a\0b", 4)};
  for (const std::string_view path : paths) {
    CMyHttp http;
    ASSERT_TRUE(http.Connect("127.0.0.1", server.Port(), 5s));
    std::string response;
    EXPECT_FALSE(http.Get(path, response));
    EXPECT_FALSE(http.SendGet(path));
    EXPECT_FALSE(HttpOpenGetSocket("127.0.0.1", server.Port(), path));
  }
  EXPECT_FALSE(FormatGetRequest("camera\r\nX-Injected: 1", "/"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST(Http, ConnectFailsWithoutAServer) {
  uint16_t closedPort = 0;
  {
    const test::LoopbackListener gone;
    closedPort = gone.Port();
  }
  CMyHttp http;
  EXPECT_FALSE(http.Connect("127.0.0.1", closedPort, 1s));
  EXPECT_FALSE(http.IsOpen());
  std::string response;
  EXPECT_FALSE(HttpGetOnce("127.0.0.1", 65535, "/", response));
}

}  // namespace
}  // namespace corvana
