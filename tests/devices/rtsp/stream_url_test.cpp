#include "devices/rtsp/stream_url.h"

#include <gtest/gtest.h>

namespace corvana {
namespace {

struct UrlCase {
  const char* name;
  std::string_view url;
  std::string_view configuredHost;
  uint16_t configuredPort;
  StreamAddress expected;
};

void PrintTo(const UrlCase& test, std::ostream* out) { *out << test.name; }

class StreamUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(StreamUrl, GivesTheAddressToOpen) {
  const UrlCase& test = GetParam();
  EXPECT_EQ(ParseUrl(test.url, test.configuredHost, test.configuredPort), test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, StreamUrl,
    testing::Values(
        UrlCase{"NumericHostTakesThePortOfTheUrl",
                "rtsp://10.0.0.7:8554/live/main",
                "10.0.0.7",
                554,
                {"10.0.0.7", 8554, "/live/main"}},
        UrlCase{"WithoutAPortRtspMeans554",
                "rtsp://10.0.0.7/live",
                "10.0.0.7",
                9000,
                {"10.0.0.7", 554, "/live"}},
        UrlCase{"WithoutAPortHttpMeans80",
                "http://10.0.0.7/live",
                "10.0.0.7",
                9000,
                {"10.0.0.7", 80, "/live"}},
        UrlCase{"AHostNameKeepsTheConfiguredPort",
                "rtsp://gate.local:8554/live",
                "gate.local",
                7070,
                {"gate.local", 7070, "/live"}},
        UrlCase{"ANumericHostThatTheUrlDoesNotNameKeepsItsPort",
                "rtsp://10.9.9.9:8554/live",
                "10.0.0.7",
                7070,
                {"10.0.0.7", 7070, "/live"}},
        UrlCase{"CredentialsBeforeTheHost",
                "rtsp://admin:pa:ss@10.0.0.7:8554/live",
                "10.0.0.7",
                554,
                {"10.0.0.7", 8554, "/live", "admin", "pa:ss"}},
        UrlCase{"AUserWithoutPasswordIsNoCredential",
                "rtsp://admin@10.0.0.7/live",
                "10.0.0.7",
                554,
                {"10.0.0.7", 554, "/live"}},
        UrlCase{"AnAtInThePathIsNoCredential",
                "rtsp://10.0.0.7:8554/user:x@live",
                "10.0.0.7",
                554,
                {"10.0.0.7", 8554, "/user:x@live"}},
        UrlCase{"APortThatCannotBeOneIsZero",
                "rtsp://10.0.0.7:99999/live",
                "10.0.0.7",
                554,
                {"10.0.0.7", 0, "/live"}},
        UrlCase{"WithoutAPath", "rtsp://10.0.0.7:8554", "10.0.0.7", 554, {"10.0.0.7", 8554, ""}}),
    [](const testing::TestParamInfo<UrlCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvana
