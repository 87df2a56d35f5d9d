#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// The requests that a camera sends to us inside a playing session, and our answers to them. Some
// cameras ask whether the client is still there, or announce a change, between their media
// packets. Any thread.

struct CameraRequest {
  std::string method;
  std::optional<uint32_t> cseq;  // none when the request carries no number

  bool operator==(const CameraRequest&) const = default;
};

// Whether a unit that begins with these bytes may be a request, by the methods' first letters.
bool MayStartCameraRequest(std::string_view start);

// The request that the header holds: a request line "<method> <url> RTSP/1.0" of a method that
// RTSP knows; none for anything else.
std::optional<CameraRequest> ParseCameraRequest(std::string_view header);

// "200 OK" to OPTIONS and GET_PARAMETER, which a camera sends to see that the client lives;
// "501 Not Implemented" to the rest; each with the request's CSeq.
std::string AnswerCameraRequest(const CameraRequest& request);

}  // namespace corvana
