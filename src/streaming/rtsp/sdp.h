#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {

// The readers of the session description that a DESCRIBE reply carries. They choose what the
// session carries by searching the text the way the cameras in the field write it, rather than by
// SDP's full grammar. Each is a function of the text alone; any thread.

// How the metadata stream is encoded.
enum class MetadataKind : uint32_t {
  Other = 0,  // dropped
  Onvif = 1,  // "vnd.onvif.metadata", event documents
  Own = 2,    // "quorvel.metadata", handed on as it comes
};

struct SdpControls {
  std::array<std::string, kTrackCount> controls;  // by Track, default port left out
  bool hasVideo = false;
};

// The parameter sets of the fmtp line, decoded; empty when absent or not valid base64.
struct SdpParameterSets {
  ByteVector vps;  // H.265 only
  ByteVector sps;
  ByteVector pps;
  uint16_t maxDonDiff = 0;  // sprop-max-don-diff, 0 without it
  // MPEG-4: the headers up to the video object layer that "config=" gives in hexadecimal; empty
  // when absent or not valid hexadecimal.
  ByteVector config;

  bool operator==(const SdpParameterSets&) const = default;
};

struct SdpVideo {
  MediaFormatCode codec = MediaFormatCode::None;
  SdpParameterSets parameterSets;
};

struct SdpAudio {
  MediaFormatCode codec = MediaFormatCode::None;  // None: no audio is taken
  AudioParams params;
};

struct SdpBackchannel : SdpAudio {
  uint8_t payloadType = 0;
};

// The audio section that a receiver takes, or that a backchannel sends to: which of them a scan
// looks for.
enum class AudioDirection { Receive, Send };

// Where the chosen audio section starts, scanning from the text's first line; none when no section
// fits.
std::optional<size_t> FindAudioSection(std::string_view text, AudioDirection direction);
// The value of the first "a=control:" at or after the start, or after the chosen audio section.
std::optional<std::string> GetControlValue(std::string_view text, bool isAudio,
                                           AudioDirection direction);

SdpControls ParseSdpControls(std::string_view text);
// None when the session cannot carry its video.
std::optional<SdpVideo> ParseSdpVideo(std::string_view text);
// The received audio; none without an audio section to receive.
std::optional<SdpAudio> ParseSdpAudio(std::string_view text);
// The metadata stream's encoding; none without a metadata section.
std::optional<MetadataKind> ParseSdpMetadata(std::string_view text);
// The backchannel; none without a usable one.
std::optional<SdpBackchannel> ParseSdpBackchannel(std::string_view text);

// The H.264 parameter sets of "sprop-parameter-sets"; none without a pair of them.
std::optional<SdpParameterSets> ParseSpropParameterSets(std::string_view text);
// The H.265 parameter sets of the payload type's fmtp line; none unless it names all three.
std::optional<SdpParameterSets> ParseH265Fmtp(std::string_view text, int32_t payloadType);
// The MPEG-4 configuration of the payload type's fmtp line; none without one that is valid
// hexadecimal.
std::optional<ByteVector> ParseMpeg4Config(std::string_view text, int32_t payloadType);

}  // namespace corvana
