#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvana {

// The recorder's CGI requests, as paths with their queries. Pure functions: the device sends them.

// What every request carries: the recorder's login, and the "use" token of the playback session.
struct RecorderLogin {
  std::string user;
  std::string password;
  std::string use;
};

enum class RecorderSearch { Calendar, Hour, First, Last };

// Outside text that goes into a query as one value: every byte but the unreserved letters, digits
// and "-._~" as %XX, so that a login can never add a pair or end the query.
std::string PercentEncode(std::string_view text);
// A caller's query part or method, which must not end the request line.
bool IsQueryTextSafe(std::string_view text);

// The device channels + 1, as "1,4".
std::string ChannelList(std::span<const int32_t> deviceChannels);
// "method=forward" and the like: backward below direction 1, fast from speed 4.
std::string_view PlayMethodPart(int64_t direction, int64_t speed);

// The extra query is used only by the hour search.
std::string RecorderSearchPath(RecorderSearch search, const RecorderLogin& login,
                               std::string_view channels, std::string_view extra = {});
std::string PreviewPath(const RecorderLogin& login, std::string_view channels,
                        std::string_view extra);
std::string PlayPath(const RecorderLogin& login, std::string_view channels, std::string_view extra,
                     std::string_view methodPart);
std::string MethodPath(const RecorderLogin& login, std::string_view method, int32_t channel,
                       std::string_view extra);
std::string ClearPath(const RecorderLogin& login);
std::string KeepAlivePath(const RecorderLogin& login);

// The path with its "refresh" pair, when it has one, set to "refresh=1": after a reconnection the
// recorder must start the reply afresh. Only a pair of exactly that name changes.
std::string WithRefresh(std::string_view path);

// The body of a search reply (its header and body as one text) when its status is 2xx.
std::optional<std::string> SearchReplyBody(std::string_view response);

}  // namespace corvana
