/*
 * Extracts single facts from the text of an RTSP reply and works out the URLs that later requests
 * use. Most of the readers go through one header lookup, which ignores case and yields a view into
 * the reply, so the reply must outlive that view. Framing comes first: a reply is complete once
 * its header end and its whole body are held. The URL functions build on each other's results: a
 * content base is made absolute against the session URL, and a track's control value is then
 * joined to that base. Missing or malformed input gives an empty optional, zero or false, not an
 * exception.
 */
#include "streaming/rtsp/rtsp_reply.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "foundation/net/content_length.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::string_view kStatusOk = "200 OK\r\n";
constexpr std::string_view kCSeqKey = "CSeq: ";
constexpr std::string_view kSessionKey = "Session: ";
constexpr std::string_view kInterleavedKey = "interleaved=";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlanks = " \t";
constexpr int32_t kHighestChannel = 255;

struct DefaultPort {
  std::string_view scheme;
  std::string_view port;
};
// The slash after the port makes the match exact: ":554/" is not found in ":5540/", which would
// otherwise lose part of a different port.
constexpr DefaultPort kDefaultPorts[] = {{"rtsp://", ":554/"}, {"http://", ":80/"}};

// The decimal number that the text starts with; none without a digit or beyond the limit.
std::optional<int64_t> LeadingNumber(std::string_view text, int64_t limit) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, hence the test for negative values. Text after the digits is
  // allowed, so "60;x" gives 60.
  if (error != std::errc() || end == text.data() || value < 0 || value > limit) return std::nullopt;
  return value;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
    // The replacement goes straight to the result and the search continues behind the match, so
    // replaced text is not scanned again.
    result.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return result.append(text);
}

// The host of an authority, without user, password and port.
std::string_view HostOf(std::string_view authority) {
  authority.remove_prefix(authority.rfind('@') + 1);  // npos + 1 is 0
  // The colons inside an IPv6 address are no port separator, so the brackets are handled first:
  // "[::1]:554" gives "[::1]".
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// Whether a base without scheme begins with a host rather than a path segment: the session's own
// host, an IPv4 or bracketed IPv6 address, or any name with a port.
bool StartsWithHost(std::string_view base, std::string_view sessionAuthority) {
  const std::string_view first = base.substr(0, base.find('/'));
  const size_t colon = first.rfind(':');
  // At least one digit must follow the colon, and nothing but digits: "cam:8554/live" begins with
  // a host by this test, "cam:/live" does not.
  if (colon != std::string_view::npos && colon + 1 < first.size() &&
      first.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
    return true;
  }
  const std::string_view host = HostOf(first);
  return first.starts_with('[') ||
         (!host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos) ||
         EqualsIgnoreCase(host, HostOf(sessionAuthority));
}

}  // namespace

std::optional<std::string_view> GetHeaderValue(std::string_view text, std::string_view key,
                                               std::string_view terminator) {
  if (key.empty() || EqualsIgnoreCase(text, key)) return std::nullopt;
  const size_t at = FindIgnoreCase(text, key);
  if (at == std::string_view::npos) return std::nullopt;
  // The key is searched for in the whole text, not just at line starts. A value whose terminator
  // has not arrived counts as absent, so a line cut short is not read as a shorter value.
  const std::string_view rest = text.substr(at + key.size());
  const size_t end = rest.find(terminator);
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end);
}

std::optional<size_t> HeaderLength(std::string_view reply) {
  const size_t end = reply.find(kHeaderEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return end + kHeaderEnd.size();
}

std::optional<size_t> ContentLength(std::string_view header) {
  const std::optional<size_t> at = FindContentLength(header);
  if (!at) return std::nullopt;
  // Servers write the blank after the colon, or leave it out.
  std::string_view value = header.substr(*at + kContentLengthHeader.size());
  // A value of nothing but blanks makes the search return npos; the minimum keeps remove_prefix
  // within the view.
  value.remove_prefix(std::min(value.find_first_not_of(kBlanks), value.size()));
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // On overflow from_chars still moves past the digits, so this test catches only a value without
  // a number, and the range error is left to the next one.
  if (end == value.data()) return std::nullopt;
  // A length beyond any buffer is kept as the largest, so that the reply is never complete.
  if (error != std::errc() || length > std::numeric_limits<size_t>::max()) {
    return std::numeric_limits<size_t>::max();
  }
  return static_cast<size_t>(length);
}

std::optional<size_t> ReplyLength(std::string_view held) {
  const std::optional<size_t> header = HeaderLength(held);
  if (!header) return std::nullopt;
  const size_t body = ContentLength(held.substr(0, *header)).value_or(0);
  // Subtracting is deliberate: header plus body would wrap around when ContentLength returns the
  // largest size_t. The header lies within the held bytes, so the difference cannot go below zero.
  if (held.size() - *header < body) return std::nullopt;
  return *header + body;
}

int32_t ReplyStatus(std::string_view reply) {
  const size_t blank = reply.find(' ');
  const size_t lineEnd = reply.find(kLineEnd);
  // The blank must lie in the first line; otherwise a blank from a later header would be taken for
  // the one before the status code. In "RTSP/1.0 401 Unauthorized" the part handed on is "401
  // Unauthorized".
  if (blank == std::string_view::npos || lineEnd == std::string_view::npos || blank > lineEnd) {
    return 0;
  }
  return ParseInt(reply.substr(blank + 1, lineEnd - blank - 1));
}

bool CheckReplyOK(std::string_view reply, int64_t expectedCSeq) {
  if (reply.find(kHeaderEnd) == std::string_view::npos) return false;
  if (reply.find(kStatusOk) == std::string_view::npos) return false;
  // An expected number below 1 means that the caller does not care which request is answered.
  return expectedCSeq < 1 || CheckReplyCSeq(reply, expectedCSeq);
}

bool CheckReplyCSeq(std::string_view reply, int64_t expectedCSeq) {
  const std::optional<std::string_view> cseq = GetHeaderValue(reply, kCSeqKey, kLineEnd);
  return cseq && ParseInt64(*cseq) == expectedCSeq;
}

std::optional<std::string> ParseSessionId(std::string_view reply) {
  const std::optional<std::string_view> value = GetHeaderValue(reply, kSessionKey, kLineEnd);
  if (!value) return std::nullopt;
  // What follows the identifier, such as ";timeout=60", is a parameter and not part of it.
  const std::string_view id = Trim(value->substr(0, value->find(';')), kBlanks);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

std::optional<int64_t> ParseSessionTimeout(std::string_view reply) {
  constexpr std::string_view kTimeoutKey = "timeout=";
  constexpr int64_t kLongestTimeout = int64_t{24} * 60 * 60;  // a day
  const std::optional<std::string_view> value = GetHeaderValue(reply, kSessionKey, kLineEnd);
  if (!value) return std::nullopt;
  for (size_t at = value->find(';'); at != std::string_view::npos; at = value->find(';', at + 1)) {
    // The parameter runs to the end of the header, not to the next semicolon; LeadingNumber stops
    // at the first character that is no digit. For "12;a=b;timeout=60" the second pass finds 60.
    const std::string_view parameter = Trim(value->substr(at + 1), kBlanks);
    if (parameter.size() < kTimeoutKey.size() ||
        !EqualsIgnoreCase(parameter.substr(0, kTimeoutKey.size()), kTimeoutKey)) {
      continue;
    }
    const std::optional<int64_t> seconds =
        LeadingNumber(parameter.substr(kTimeoutKey.size()), kLongestTimeout);
    // The first timeout parameter decides: zero, no number, or more than a day gives none, and no
    // later one is tried.
    if (seconds && *seconds > 0) return seconds;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ChannelPair> ParseInterleavedChannels(std::string_view reply) {
  const size_t at = FindIgnoreCase(reply, kInterleavedKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = reply.substr(at + kInterleavedKey.size());
  // Cutting at the semicolon keeps a dash in a later Transport parameter from being taken for the
  // channels' own: "interleaved=2-3;mode=x-y" gives 2 and 3.
  value = value.substr(0, value.find_first_of(";\r\n"));
  const size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> rtp = LeadingNumber(Trim(value.substr(0, dash)), kHighestChannel);
  // Interleaved framing carries the channel in a single byte, so numbers above 255 are refused.
  const std::optional<int64_t> rtcp = LeadingNumber(Trim(value.substr(dash + 1)), kHighestChannel);
  if (!rtp || !rtcp) return std::nullopt;
  return ChannelPair{static_cast<int32_t>(*rtp), static_cast<int32_t>(*rtcp)};
}

std::string StripDefaultPort(std::string_view url) {
  for (const DefaultPort& rule : kDefaultPorts) {
    if (url.starts_with(rule.scheme)) return ReplaceAll(url, rule.port, "/");
  }
  return std::string(url);
}

std::string ResolveContentBase(std::string_view base, std::string_view sessionUrl) {
  constexpr std::string_view kSchemeEnd = "://";
  if (base.empty() || base.find(kSchemeEnd) != std::string_view::npos) return std::string(base);
  const size_t schemeEnd = sessionUrl.find(kSchemeEnd);
  if (schemeEnd == std::string_view::npos) return std::string(base);
  const std::string_view scheme = sessionUrl.substr(0, schemeEnd + kSchemeEnd.size());
  const size_t pathStart = sessionUrl.find('/', scheme.size());
  const std::string_view origin = sessionUrl.substr(0, pathStart);
  if (base.starts_with('/')) return std::string(origin).append(base);
  // Some cameras leave the scheme out of an absolute base, which then begins with the host.
  if (StartsWithHost(base, origin.substr(scheme.size()))) return std::string(scheme).append(base);
  // A relative base takes the place of the session URL's last path segment.
  std::string resolved(pathStart == std::string_view::npos
                           ? origin
                           : sessionUrl.substr(0, sessionUrl.rfind('/') + 1));
  if (pathStart == std::string_view::npos) resolved += '/';
  return resolved.append(base);
}

std::string ResolveTrackUrl(std::string_view control, std::string_view contentBase,
                            std::string_view sessionUrl) {
  const std::string_view base = contentBase.empty() ? sessionUrl : contentBase;
  // A control of "*" stands for the whole presentation, so it has no URL beyond the base.
  if (control.empty() || control == "*") return std::string(base);
  // A control that repeats the base is already complete; joining it would put the base in twice.
  if (control.starts_with(base) || control.starts_with("rtsp://") ||
      control.starts_with("http://")) {
    return std::string(control);
  }
  std::string url(base);
  if (!url.ends_with('/') && !control.starts_with('/')) url += '/';
  return url.append(control);
}

}  // namespace corvana
