#include "streaming/rtsp/camera_request.h"

#include <gtest/gtest.h>

namespace corvana {
namespace {

TEST(CameraRequest, RequestsAreKnownByTheirLineAndAnsweredWithTheirCSeq) {
  struct Case {
    std::string_view header;
    std::optional<std::string_view> answer;  // none: no request
  };
  const Case cases[] = {
      {"OPTIONS rtsp://cam/live RTSP/1.0\r\nCSeq: 7\r\n\r\n", "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n"},
      {"GET_PARAMETER * RTSP/1.0\r\ncseq:12\r\n\r\n", "RTSP/1.0 200 OK\r\nCSeq: 12\r\n\r\n"},
      {"SET_PARAMETER rtsp://cam/live RTSP/1.0\r\nCSeq: 8\r\nContent-Length: 3\r\n\r\n",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 8\r\n\r\n"},
      {"ANNOUNCE rtsp://cam/live RTSP/1.0\r\nCSeq: 9\r\n\r\n",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 9\r\n\r\n"},
      // A CSeq that is no number is not echoed.
      {"OPTIONS * RTSP/1.0\r\nCSeq: 7\rX: 1\r\n\r\n", "RTSP/1.0 200 OK\r\n\r\n"},
      {"OPTIONS * RTSP/1.0\r\n\r\n", "RTSP/1.0 200 OK\r\n\r\n"},
      {"OPTIONS * HTTP/1.1\r\nCSeq: 1\r\n\r\n", std::nullopt},
      {"OPTIONS RTSP/1.0\r\nCSeq: 1\r\n\r\n", std::nullopt},
      {"OPTIONSX * RTSP/1.0\r\nCSeq: 1\r\n\r\n", std::nullopt},
      {"OPTIONS * RTSP/1.0", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CameraRequest> request = ParseCameraRequest(c.header);
    ASSERT_EQ(request.has_value(), c.answer.has_value()) << c.header;
    if (request) {
      EXPECT_EQ(AnswerCameraRequest(*request), *c.answer) << c.header;
    }
  }
}

TEST(CameraRequest, OnlyAMethodsFirstLettersMayStartOne) {
  for (const std::string_view start : {"OPTI", "GET_", "SET_", "ANNO", "TEAR"}) {
    EXPECT_TRUE(MayStartCameraRequest(start)) << start;
  }
  for (const std::string_view start : {"RTSP", "HTTP", "opti", "$\x01"}) {
    EXPECT_FALSE(MayStartCameraRequest(start)) << start;
  }
}

}  // namespace
}  // namespace corvana
