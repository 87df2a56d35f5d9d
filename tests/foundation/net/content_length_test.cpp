/*
 * Checks the search for the Content-Length header name, which returns the offset of the name in
 * the text or nothing. An optional second argument limits how many characters of the name are
 * compared.
 */
#include "foundation/net/content_length.h"

#include <gtest/gtest.h>

#include <string>

namespace corvana {
namespace {

using namespace std::string_view_literals;

TEST(ContentLength, FindsTheHeaderNameInAnyCase) {
  const std::pair<std::string_view, std::optional<size_t>> cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 460\r\n\r\n", 26},
      {"RTSP/1.0 200 OK\r\ncontent-length: 460\r\n", 17},
      {"RTSP/1.0 200 OK\r\nCONTENT-LENGTH: 460\r\n", 17},
      {"Content-Length: 0\r\n", 0},
      {"x-Content-Length:", 2},
      {"Content-Type: text\r\nContent-Length: 1", 20},
      {"RTSP/1.0 200 OK\r\nContent-Length 460\r\n", std::nullopt},
      {"RTSP/1.0 200 OK\r\n\0Content-Length: 460\r\n"sv, std::nullopt},
      {"Content-Length", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(FindContentLength(text), expected) << text;
  }
}

TEST(ContentLength, UsesOnlyTheStartOfTheNameWhenAskedTo) {
  EXPECT_EQ(FindContentLength("xxcontent-type", 8), 2u);
  // The lower-case "c" at 2 is passed over for the capital at 3.
  EXPECT_EQ(FindContentLength("abcC", 1), 3u);
  // A single character is compared exactly.
  EXPECT_EQ(FindContentLength("abc", 1), std::nullopt);
  EXPECT_EQ(FindContentLength("Content-Length:", 0), std::nullopt);
  // The name with its colon has 15 characters, so asking for 16 finds nothing.
  EXPECT_EQ(FindContentLength("Content-Length:x", 16), std::nullopt);
}

TEST(ContentLength, NeverReadsPastTheText) {
  // The name ends exactly where the text does, and a copy without terminator holds it.
  const std::string reply = "CSeq: 1\r\nContent-Length:";
  const auto bytes = std::make_unique<char[]>(reply.size());
  std::copy(reply.begin(), reply.end(), bytes.get());
  EXPECT_EQ(FindContentLength({bytes.get(), reply.size()}), 9u);
  // One character less cuts off the colon, and the match fails.
  EXPECT_EQ(FindContentLength({bytes.get(), reply.size() - 1}), std::nullopt);
}

}  // namespace
}  // namespace corvana
