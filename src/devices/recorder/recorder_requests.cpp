#include "devices/recorder/recorder_requests.h"

#include <array>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::array kSearchMethods = {"get_calendar", "get_hour", "get_first", "get_last"};
constexpr int64_t kForward = 1;
constexpr int64_t kFastSpeed = 4;
constexpr std::string_view kRefreshName = "refresh";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr int kFirstSuccess = 200;
constexpr int kLastSuccess = 299;

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The login's three values as they go into a query.
struct EncodedLogin {
  explicit EncodedLogin(const RecorderLogin& login)
      : user(PercentEncode(login.user)),
        password(PercentEncode(login.password)),
        use(PercentEncode(login.use)) {}

  std::string user, password, use;
};

std::string Str(std::string_view text) { return std::string(text); }

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    if (IsUnreserved(c)) {
      encoded.push_back(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    encoded.push_back('%');
    encoded.push_back(kHex[byte >> 4]);
    encoded.push_back(kHex[byte & 0xF]);
  }
  return encoded;
}

bool IsQueryTextSafe(std::string_view text) {
  return !HasLineBreak(text) && text.find('\0') == std::string_view::npos;
}

std::string ChannelList(std::span<const int32_t> deviceChannels) {
  std::string list;
  for (const int32_t channel : deviceChannels) {
    if (!list.empty()) list.push_back(',');
    list += std::to_string(int64_t{channel} + 1);
  }
  return list;
}

std::string_view PlayMethodPart(int64_t direction, int64_t speed) {
  const bool forward = direction >= kForward;
  if (speed < kFastSpeed) return forward ? "method=forward" : "method=backward";
  return forward ? "method=fastforward&interval=1" : "method=fastbackward&interval=1";
}

std::string RecorderSearchPath(RecorderSearch search, const RecorderLogin& login,
                               std::string_view channels, std::string_view extra) {
  const EncodedLogin l(login);
  std::string path =
      FormatString("/playback/search.cgi?id=%s&password=%s&use=%s&method=%s&type=255&channel=%s",
                   l.user.c_str(), l.password.c_str(), l.use.c_str(),
                   kSearchMethods[static_cast<size_t>(search)], Str(channels).c_str());
  if (search == RecorderSearch::Hour) path.append("&").append(extra);
  return path;
}

std::string PreviewPath(const RecorderLogin& login, std::string_view channels,
                        std::string_view extra) {
  const EncodedLogin l(login);
  return FormatString(
      "/playback/playback.cgi?id=%s&password=%s&use=%s&method=preview&type=255&channel=%s&%s",
      l.user.c_str(), l.password.c_str(), l.use.c_str(), Str(channels).c_str(), Str(extra).c_str());
}

std::string PlayPath(const RecorderLogin& login, std::string_view channels, std::string_view extra,
                     std::string_view methodPart) {
  const EncodedLogin l(login);
  return FormatString("/playback/playback.cgi?id=%s&password=%s&use=%s&type=255&channel=%s&%s&%s",
                      l.user.c_str(), l.password.c_str(), l.use.c_str(), Str(channels).c_str(),
                      Str(extra).c_str(), Str(methodPart).c_str());
}

std::string MethodPath(const RecorderLogin& login, std::string_view method, int32_t channel,
                       std::string_view extra) {
  const EncodedLogin l(login);
  return FormatString(
      "/playback/playback.cgi?id=%s&password=%s&use=%s&type=255&method=%s&channel=%d&%s",
      l.user.c_str(), l.password.c_str(), l.use.c_str(), Str(method).c_str(), channel,
      Str(extra).c_str());
}

std::string ClearPath(const RecorderLogin& login) {
  const EncodedLogin l(login);
  return FormatString("/playback/playback.cgi?id=%s&password=%s&use=%s&type=255&method=clear",
                      l.user.c_str(), l.password.c_str(), l.use.c_str());
}

std::string KeepAlivePath(const RecorderLogin& login) {
  const EncodedLogin l(login);
  return FormatString("/playback/playback.cgi?id=%s&password=%s&keepalive=1", l.user.c_str(),
                      l.password.c_str());
}

std::string WithRefresh(std::string_view path) {
  const size_t query = path.find('?');
  if (query == std::string_view::npos) return Str(path);
  std::string result = Str(path.substr(0, query + 1));
  size_t start = query + 1;
  for (bool first = true; start <= path.size(); first = false) {
    size_t end = path.find('&', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view pair = path.substr(start, end - start);
    if (!first) result.push_back('&');
    result.append(pair.substr(0, pair.find('=')) == kRefreshName ? "refresh=1" : pair);
    start = end + 1;
  }
  return result;
}

std::optional<std::string> SearchReplyBody(std::string_view response) {
  const size_t end = response.find(kHeaderEnd);
  const size_t space = response.find(' ');
  if (!response.starts_with("HTTP/") || end == std::string_view::npos || space > end) {
    return std::nullopt;
  }
  const std::string_view code = response.substr(space + 1, 3);
  if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const int status = ParseInt(code);
  if (status < kFirstSuccess || status > kLastSuccess) return std::nullopt;
  return Str(response.substr(end + kHeaderEnd.size()));
}

}  // namespace corvana
