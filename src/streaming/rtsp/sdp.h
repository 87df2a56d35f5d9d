#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {

// The readers of the session description that a DESCRIBE reply carries. They choose what the
// session carries by looking through its lines the way the cameras in the field write them, rather
// than by SDP's full grammar. Each is a function of the description alone; any thread.

// A place in a description: a line, and a column in it.
struct SdpPosition {
  size_t line = 0;
  size_t column = 0;
};

// The lines of a description from a place up to, not including, an end line.
struct SdpRange {
  SdpPosition from;
  size_t endLine = std::numeric_limits<size_t>::max();
};

// The text of a description read once into its lines and its sections, each from a line that
// starts with "m=" up to the next. The readers look up attributes in it. The last line may lack its
// "\n": cameras leave it out, and a value that ends at a mark other than the line's end is still
// read from it. It views the text, which must outlive it.
class SessionDescription {
 public:
  explicit SessionDescription(std::string_view text);

  std::string_view Text() const { return text_; }
  size_t LineCount() const { return starts_.size(); }
  // The lines that a "\n" ends: all but an unfinished last one.
  size_t FinishedLines() const { return finished_; }
  // Without its "\n".
  std::string_view Line(size_t line) const;
  // Where the place lies in the text.
  size_t Offset(SdpPosition at) const { return starts_[at.line] + at.column; }

  // The first place in the range where a line holds the text, in any letter case or, when exact,
  // as it is written.
  std::optional<SdpPosition> Find(std::string_view what, SdpRange range = {},
                                  bool exact = false) const;
  // The rest of the line that follows the first place in the range that holds the key in any
  // letter case: an attribute's value, with any "\r" still on it; none on an unfinished line.
  std::optional<std::string_view> Value(std::string_view key, SdpRange range = {}) const;
  // The same value up to the mark, which may stand on a later line of the range; none without it.
  std::optional<std::string_view> ValueBefore(std::string_view key, char mark,
                                              SdpRange range = {}) const;
  // The first line after the given one that starts a section; LineCount() when none does.
  size_t NextSection(size_t line) const;

 private:
  std::string_view text_;
  std::vector<size_t> starts_;  // of each line
  size_t finished_ = 0;
  std::vector<size_t> sections_;  // the lines that start one
};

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

// The line where the chosen audio section starts, scanning from the given line; none when no
// section fits.
std::optional<size_t> FindAudioSection(const SessionDescription& sdp, AudioDirection direction,
                                       size_t fromLine = 0);
// The same, as an offset into the text.
std::optional<size_t> FindAudioSection(std::string_view text, AudioDirection direction);
// The value of the first "a=control:" at or after the place, or after the chosen audio section.
std::optional<std::string> GetControlValue(const SessionDescription& sdp, SdpPosition from,
                                           bool isAudio, AudioDirection direction);
// The same from the start of the text.
std::optional<std::string> GetControlValue(std::string_view text, bool isAudio,
                                           AudioDirection direction);

// Each reader has a form for the text, which reads it for that reader alone.
SdpControls ParseSdpControls(const SessionDescription& sdp);
SdpControls ParseSdpControls(std::string_view text);
// None when the session cannot carry its video.
std::optional<SdpVideo> ParseSdpVideo(const SessionDescription& sdp);
std::optional<SdpVideo> ParseSdpVideo(std::string_view text);
// The received audio; none without an audio section to receive.
std::optional<SdpAudio> ParseSdpAudio(const SessionDescription& sdp);
std::optional<SdpAudio> ParseSdpAudio(std::string_view text);
// The metadata stream's encoding; none without a metadata section.
std::optional<MetadataKind> ParseSdpMetadata(const SessionDescription& sdp);
std::optional<MetadataKind> ParseSdpMetadata(std::string_view text);
// The backchannel; none without a usable one.
std::optional<SdpBackchannel> ParseSdpBackchannel(const SessionDescription& sdp);
std::optional<SdpBackchannel> ParseSdpBackchannel(std::string_view text);

// The H.264 parameter sets of "sprop-parameter-sets"; none without a pair of them. These three
// look in the given lines, or in the whole text.
std::optional<SdpParameterSets> ParseSpropParameterSets(const SessionDescription& sdp,
                                                        SdpRange range = {});
std::optional<SdpParameterSets> ParseSpropParameterSets(std::string_view text);
// The H.265 parameter sets of the payload type's fmtp line; none unless it names all three.
std::optional<SdpParameterSets> ParseH265Fmtp(const SessionDescription& sdp, int32_t payloadType,
                                              SdpRange range = {});
std::optional<SdpParameterSets> ParseH265Fmtp(std::string_view text, int32_t payloadType);
// The MPEG-4 configuration of the payload type's fmtp line; none without one that is valid
// hexadecimal.
std::optional<ByteVector> ParseMpeg4Config(const SessionDescription& sdp, int32_t payloadType,
                                           SdpRange range = {});
std::optional<ByteVector> ParseMpeg4Config(std::string_view text, int32_t payloadType);

}  // namespace corvana
