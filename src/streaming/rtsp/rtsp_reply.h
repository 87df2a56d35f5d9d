#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// Readers of the texts that an RTSP server sends: replies to our requests and the header lines in
// them. Each takes the text as received and keeps nothing, so any thread may call them.

inline constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// The most that a reply can be, header and body.
inline constexpr size_t kLongestRtspReply = 8191;

// The tracks of a session, in the order of their interleaved channel pairs.
enum class Track : size_t { Video = 0, Audio = 1, Metadata = 2, Backchannel = 3 };
inline constexpr size_t kTrackCount = 4;

// The interleaved channels that each SETUP asks for, RTP first and RTCP second.
enum class InterleavedChannel : int32_t {
  None = -1,
  VideoRtp = 0,
  VideoRtcp = 1,
  AudioRtp = 2,
  AudioRtcp = 3,
  MetadataRtp = 4,
  MetadataRtcp = 5,
  BackchannelRtp = 6,
  BackchannelRtcp = 7,
};

struct ChannelPair {
  int32_t rtp = static_cast<int32_t>(InterleavedChannel::None);
  int32_t rtcp = static_cast<int32_t>(InterleavedChannel::None);

  // The pair that the track's SETUP asks for.
  static constexpr ChannelPair DefaultFor(Track track) {
    const auto first = static_cast<int32_t>(track) * 2;
    return {first, first + 1};
  }
  bool operator==(const ChannelPair&) const = default;
};

// The text after the first occurrence of the key, found in any letter case, up to the first
// terminator after it; the value keeps its case. None without the key or the terminator.
std::optional<std::string_view> GetHeaderValue(std::string_view text, std::string_view key,
                                               std::string_view terminator);

// How long the reply's header is, blank line included; none while it is not complete.
std::optional<size_t> HeaderLength(std::string_view reply);
// The body length that the header announces, none when it names none.
std::optional<size_t> ContentLength(std::string_view header);
// How long the whole reply is, header and body, once the held bytes show it; none before.
std::optional<size_t> ReplyLength(std::string_view held);

// The number after the status line's first blank, such as 401; 0 when there is none.
int32_t ReplyStatus(std::string_view reply);
// A complete 200 OK; with an expected CSeq above 0 it must also carry that CSeq.
bool CheckReplyOK(std::string_view reply, int64_t expectedCSeq);
// Whether the reply answers the request of that CSeq, whatever its status.
bool CheckReplyCSeq(std::string_view reply, int64_t expectedCSeq);

// The Session header's identifier, without its parameters.
std::optional<std::string> ParseSessionId(std::string_view reply);
// The seconds of the Session header's timeout parameter; none without one.
std::optional<int64_t> ParseSessionTimeout(std::string_view reply);
// The channel pair of the Transport header's "interleaved=" value.
std::optional<ChannelPair> ParseInterleavedChannels(std::string_view reply);

// Leaves out a default port: ":554/" in an "rtsp://" URL, ":80/" in an "http://" one.
std::string StripDefaultPort(std::string_view url);
// The Content-Base as an absolute URL: one without a scheme is taken against the session URL.
std::string ResolveContentBase(std::string_view base, std::string_view sessionUrl);
// The URL that a SETUP names for a track's control. A relative control is taken against the
// Content-Base, or the session URL without one; a missing or "*" control names that base itself.
std::string ResolveTrackUrl(std::string_view control, std::string_view contentBase,
                            std::string_view sessionUrl);

}  // namespace corvana
