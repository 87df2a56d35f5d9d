/*
 * Turns the session description of an RTSP server into control values, codecs and parameter sets
 * for the tracks. SessionDescription splits the text into lines once, and the parsers build on its
 * Find, Value and ValueBefore. A codec parser finds its media line, reads the payload type there
 * and follows that number to the rtpmap and fmtp lines. Audio goes through FindAudioSection first,
 * because a text may hold one section to receive and another to talk back on. The overloads for
 * plain text index it anew on each call, so a caller with several questions should build one
 * SessionDescription and pass that.
 */
#include "streaming/rtsp/sdp.h"

#include <span>

#include "foundation/net/base64.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

// The blank at the end makes the port the first thing after the key. These three are looked up in
// any letter case, while the forms without the blank further down only locate a section and must
// match exactly.
constexpr std::string_view kVideoLine = "m=video ";
constexpr std::string_view kAudioLine = "m=audio ";
constexpr std::string_view kApplicationLine = "m=application ";
constexpr std::string_view kMediaLineStart = "m=";
constexpr std::string_view kAudioMedia = "m=audio";
constexpr std::string_view kVideoMedia = "m=video";
constexpr std::string_view kApplicationMedia = "m=application";
constexpr std::string_view kSendOnly = "a=sendonly";
constexpr std::string_view kRecvOnly = "a=recvonly";
constexpr std::string_view kControl = "a=control:";
constexpr std::string_view kSpropParameterSets = "sprop-parameter-sets=";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSetEnd = ",;\r\n";

constexpr int32_t kJpegPayloadType = 26;
constexpr int32_t kFirstDynamicPayloadType = 96;
constexpr int32_t kLastDynamicPayloadType = 127;
constexpr int32_t kMuLawPayloadType = 0;
constexpr int32_t kALawPayloadType = 8;
constexpr int32_t kDynamicAudioPayloadType = 97;

// A match of an rtpmap value's first characters, in any letter case, and what it chooses.
struct AudioRow {
  std::string_view prefix;
  MediaFormatCode codec;
  AudioParams params;
};

// Channels is 1 for whatever codec is chosen; the channel field of an rtpmap is not read into it.
constexpr AudioParams Params(uint32_t sampleRate, uint32_t bitRate, uint32_t bits) {
  return {.bitRate = bitRate, .sampleRate = sampleRate, .channels = 1, .bitsPerSample = bits};
}

constexpr MediaFormatCode kPcm = MediaFormatCode::Pcm;
constexpr MediaFormatCode kMuLaw = MediaFormatCode::MuLaw;

// The rates that cameras announce beside a payload type without a codec of its own. The second
// value is the rate value that the talk and decoding side expects, not always the bit rate.
constexpr AudioRow kReceiveRows[] = {
    {"PCMU/16000", kMuLaw, Params(16000, 8000, 16)},
    {"L16/32000/1", kPcm, Params(32000, 16000, 16)},
    {"L8/8000/1", kPcm, Params(8000, 8000, 8)},
    {"L16/8000/1", kPcm, Params(8000, 16000, 16)},
};
// Takes two formats more than the receive table, L8 and L16 at 16 kHz. No prefix is the start of
// another, so the order of the rows does not matter.
constexpr AudioRow kBackchannelRows[] = {
    {"PCMU/16000", kMuLaw, Params(16000, 8000, 16)},
    {"L16/32000/1", kPcm, Params(32000, 16000, 16)},
    {"L8/8000/1", kPcm, Params(8000, 8000, 8)},
    {"L8/16000/1", kPcm, Params(16000, 8000, 8)},
    {"L16/8000/1", kPcm, Params(8000, 16000, 16)},
    {"L16/16000/1", kPcm, Params(16000, 16000, 16)},
};

// G.726 names carry their bit rate in kbit/s.
struct G726Rate {
  std::string_view mark;
  uint32_t bitRate;
};
// The dash belongs to the mark: in "G726-32/16000" a bare "16" would match the sample rate first
// and give 16000 bit/s, whereas "-16" does not occur and "-32" gives 32000.
constexpr G726Rate kG726Rates[] = {{"-16", 16000}, {"-24", 24000}, {"-32", 32000}, {"-40", 40000}};

// The rate value of a G.711 rtpmap at 16 kHz differs between the two directions.
constexpr uint32_t kReceiveRateAt16k = 64000;
constexpr uint32_t kBackchannelRateAt16k = 256000;

// The blank after the number keeps one payload type from matching a longer one: "a=rtpmap:9 " is
// not found in "a=rtpmap:97 ".
std::string RtpmapKey(int32_t payloadType) { return FormatString("a=rtpmap:%d ", payloadType); }
std::string FmtpKey(int32_t payloadType) { return FormatString("a=fmtp:%d ", payloadType); }

// Pairs of hexadecimal digits in either case; none for an odd count or any other character.
std::optional<ByteVector> DecodeHex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  ByteVector bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

// The scan from the line of the first "m=audio", as the receive and backchannel readers make it.
std::optional<size_t> ScanFromFirstAudio(const SessionDescription& sdp, AudioDirection direction) {
  // The scan has to begin at an audio line, since a receive scan ends at the first media line of
  // another kind. Begun at the top of a text that lists video first, it would stop there with
  // nothing.
  const std::optional<SdpPosition> at = sdp.Find(kAudioMedia, {}, true);
  if (!at) return std::nullopt;
  return FindAudioSection(sdp, direction, at->line);
}

std::string_view WithoutCarriageReturn(std::string_view value) {
  if (value.ends_with('\r')) value.remove_suffix(1);
  return value;
}

// Empty text and text that is not valid base64 both give an empty set, so one bad parameter set
// does not cost the caller the codec or the other sets.
ByteVector DecodeSet(std::string_view text) {
  text = Trim(text, " \t\r");
  if (text.empty()) return {};
  return Base64Decode(text).value_or(ByteVector{});
}

// One parameter set of an fmtp value: up to a ",", ";" or the end of the line.
std::string_view SetText(std::string_view value) {
  return value.substr(0, value.find_first_of(kSetEnd));
}

// Hands each "key=value" of an fmtp value to take, blanks around both trimmed, until take
// returns false.
template <typename Take>
void ForEachFmtpParameter(std::string_view value, Take take) {
  while (!value.empty()) {
    const size_t end = value.find(';');
    const std::string_view token = value.substr(0, end);
    // The token is cut off before it is examined, so that a token without "=" is skipped and the
    // loop still moves on to its end.
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    // Only the first "=" splits the token, which leaves base64 padding in the value:
    // "sprop-sps=AAA=" gives the key "sprop-sps" and the value "AAA=".
    const size_t equals = token.find('=');
    if (equals == std::string_view::npos) continue;
    if (!take(Trim(token.substr(0, equals), kBlanks), Trim(token.substr(equals + 1), " \t\r"))) {
      return;
    }
  }
}

const AudioRow* FindRow(std::span<const AudioRow> rows, std::string_view rtpmap) {
  for (const AudioRow& row : rows) {
    if (StartsWithIgnoreCase(rtpmap, row.prefix)) return &row;
  }
  return nullptr;
}

// Where the media line of the section stands; what follows it is looked at from there on.
struct MediaLine {
  SdpPosition at;
  int32_t payloadType = 0;
};

// The media line "<kind><port> RTP/AVP <types>" at or after the place; none without one.
std::optional<MediaLine> FindMediaLine(const SessionDescription& sdp, SdpPosition from,
                                       std::string_view kind) {
  // The port is read first and then made part of the key, as in "m=audio 0 RTP/AVP ", so that the
  // types follow directly. A line with another transport, such as RTP/SAVP, does not match, and
  // the search goes on to later lines with the same kind and port.
  const std::optional<std::string_view> port = sdp.ValueBefore(kind, ' ', {.from = from});
  if (!port) return std::nullopt;
  const std::string key = std::string(kind).append(*port).append(" RTP/AVP ");
  const std::optional<std::string_view> types = sdp.Value(key, {.from = from});
  if (!types) return std::nullopt;
  // Find cannot come back empty here, because Value has just found the same key in the same range.
  return MediaLine{*sdp.Find(key, {.from = from}), ParseInt(*types)};
}

bool HasPort(const SessionDescription& sdp, SdpPosition from, std::string_view kind) {
  return sdp.ValueBefore(kind, ' ', {.from = from}).has_value();
}

bool NamesG711(std::string_view name) {
  return StartsWithIgnoreCase(name, "PCMU") || StartsWithIgnoreCase(name, "PCMA");
}

// G.711 by its rtpmap name, or, without one, by its static payload type.
SdpAudio G711Audio(const MediaLine& line, std::optional<std::string_view> rtpmap,
                   uint32_t rateAt16k) {
  // A name outweighs the number: payload type 0 with the rtpmap "PCMA/8000" is A-law. The number
  // counts only when rtpmap is empty.
  const bool aLaw =
      rtpmap ? StartsWithIgnoreCase(*rtpmap, "PCMA") : line.payloadType == kALawPayloadType;
  SdpAudio audio{aLaw ? MediaFormatCode::ALaw : kMuLaw, Params(8000, 64000, 16)};
  const std::string_view name = rtpmap.value_or("");
  // Only 32000 and 16000 change the defaults; a name with any other rate stays at 8000 Hz and
  // 64000.
  if (StartsWithIgnoreCase(name, "PCMU/32000") || StartsWithIgnoreCase(name, "PCMA/32000")) {
    audio.params.sampleRate = 32000;
    audio.params.bitRate = 8000;
  } else if (StartsWithIgnoreCase(name, "PCMU/16000") || StartsWithIgnoreCase(name, "PCMA/16000")) {
    audio.params.sampleRate = 16000;
    audio.params.bitRate = rateAt16k;
  }
  return audio;
}

// An rtpmap name of G.726, MPEG-4 audio and, when allowed, G.711; no codec for any other.
SdpAudio DynamicAudio(const SessionDescription& sdp, SdpPosition section, std::string_view name,
                      bool allowPcm) {
  SdpAudio audio;
  if (StartsWithIgnoreCase(name, "G726")) {
    audio = {MediaFormatCode::G726, Params(8000, 32000, 16)};
    for (const G726Rate& rate : kG726Rates) {
      if (name.find(rate.mark) != std::string_view::npos) {
        audio.params.bitRate = rate.bitRate;
        break;
      }
    }
  } else if (StartsWithIgnoreCase(name, "mpeg")) {
    audio = {MediaFormatCode::Mpeg4Audio, Params(8000, 32000, 16)};
    // The search runs from the start of the audio section, not from the rtpmap line, because the
    // parameter may stand on another line of the section. Without it the 32000 above remains.
    if (const auto bitrate = sdp.Value("bitrate=", {.from = section})) {
      audio.params.bitRate = static_cast<uint32_t>(ParseInt(*bitrate));
    }
  } else if (allowPcm && StartsWithIgnoreCase(name, "PCM")) {
    audio.codec = StartsWithIgnoreCase(name, "PCMA") ? MediaFormatCode::ALaw : kMuLaw;
    audio.params.bitRate = 64000;
    audio.params.bitsPerSample = 16;
    audio.params.channels = 1;
  }
  // This runs for unknown names too, so a result may have a sample rate and still no codec;
  // callers test the codec before they use the rest. "G726-24/16000" ends as 24000 bit/s at 16000
  // Hz.
  if (const size_t slash = name.find('/'); slash != std::string_view::npos) {
    audio.params.sampleRate = static_cast<uint32_t>(ParseInt(name.substr(slash + 1)));
  }
  return audio;
}

// The rate table's choice for the rtpmap name.
std::optional<SdpAudio> RowAudio(std::string_view rtpmap, std::span<const AudioRow> rows) {
  const AudioRow* row = FindRow(rows, rtpmap);
  if (!row) return std::nullopt;
  return SdpAudio{row->codec, row->params};
}

// How the two audio readers differ.
struct AudioRules {
  std::span<const AudioRow> rows;
  uint32_t rateAt16k;  // of G.711
  bool pcmAt97;        // a G.711 name at payload type 97 counts
  bool fallBackAt97;   // another name at payload type 97 goes on to the rate table
};

constexpr AudioRules kReceiveRules{kReceiveRows, kReceiveRateAt16k, true, true};
constexpr AudioRules kBackchannelRules{kBackchannelRows, kBackchannelRateAt16k, false, false};

// The codec of the media line's payload type. Cameras send G.711 and AAC at static payload
// types that stand for other codecs, so the rtpmap decides; a static type names its codec only
// where no rtpmap is given. None: no codec.
std::optional<SdpAudio> ChooseAudio(const SessionDescription& sdp, SdpPosition section,
                                    const MediaLine& line, const AudioRules& rules) {
  const int32_t type = line.payloadType;
  const std::optional<std::string_view> rtpmap = sdp.Value(RtpmapKey(type), {.from = line.at});
  const bool staticG711 = type == kMuLawPayloadType || type == kALawPayloadType;
  if (!rtpmap) {
    if (staticG711) return G711Audio(line, rtpmap, rules.rateAt16k);
    return std::nullopt;
  }
  // A static number with a name that is not G.711 goes on to the steps below: type 0 with
  // "mpeg4-generic/16000/1" becomes MPEG-4 audio at 16000 Hz.
  if (staticG711 && NamesG711(*rtpmap)) return G711Audio(line, rtpmap, rules.rateAt16k);
  // Type 97 tries the names before the rate table, the reverse of the order for other types. For
  // the backchannel, a G.711 or L16 name at 97 gives no codec at all, as its rules switch off both
  // pcmAt97 and fallBackAt97.
  if (type == kDynamicAudioPayloadType) {
    const SdpAudio audio = DynamicAudio(sdp, section, *rtpmap, rules.pcmAt97);
    if (audio.codec != MediaFormatCode::None) return audio;
    if (!rules.fallBackAt97) return std::nullopt;
    return RowAudio(*rtpmap, rules.rows);
  }
  // The table comes before the general G.711 reading, and the order shows in the result:
  // "PCMU/16000" at type 98 takes the row's rate value of 8000, while "PCMA/16000", which has no
  // row, reaches G711Audio and gets rateAt16k.
  if (std::optional<SdpAudio> row = RowAudio(*rtpmap, rules.rows)) return row;
  const SdpAudio audio = DynamicAudio(sdp, section, *rtpmap, false);
  if (audio.codec != MediaFormatCode::None) return audio;
  if (NamesG711(*rtpmap)) return G711Audio(line, rtpmap, rules.rateAt16k);
  return std::nullopt;
}

// The video section: from its media line up to the next media line.
std::optional<SdpRange> VideoSection(const SessionDescription& sdp) {
  const std::optional<SdpPosition> start = sdp.Find(kVideoLine);
  if (!start) return std::nullopt;
  return SdpRange{.from = *start, .endLine = sdp.NextSection(start->line)};
}

// What a reader finds in the video section first and, failing that, anywhere in the text: audio
// may use the same dynamic payload type.
template <typename Read>
auto InVideoSectionFirst(const SessionDescription& sdp, Read read) {
  const std::optional<SdpRange> section = VideoSection(sdp);
  // Without a video section, found starts as an empty value of the type that read returns, so the
  // search of the whole text follows. A result that is present but holds empty sets counts as
  // found and ends the search.
  auto found = section ? read(*section) : decltype(read(SdpRange{})){};
  if (!found) found = read(SdpRange{});
  return found;
}

}  // namespace

// Records where each line starts, then which lines open a media section. The starts must be
// complete before the second loop, since Line reads them. Sections are added in ascending order,
// which the binary search in NextSection depends on.
SessionDescription::SessionDescription(std::string_view text) : text_(text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    starts_.push_back(start);
  }
  // A last line without "\n" is held but not counted as finished: "v=0\nm=audio" has starts 0 and
  // 4, and finished_ is 1. Value and FindAudioSection pass over such a line, as its text may be
  // cut short.
  finished_ = starts_.size();
  if (start < text.size()) starts_.push_back(start);
  for (size_t line = 0; line < starts_.size(); ++line) {
    if (Line(line).starts_with(kMediaLineStart)) sections_.push_back(line);
  }
}

// Gives the line without its "\n" but with a "\r" that stands before it, so readers of values trim
// that themselves. The index is not checked and must be that of a held line.
std::string_view SessionDescription::Line(size_t line) const {
  const size_t start = starts_[line];
  const size_t end = text_.find('\n', start);
  return text_.substr(start, end == std::string_view::npos ? text_.size() - start : end - start);
}

// Looks at one line at a time, so a match cannot run across a line break. The start column applies
// to the first line alone, and endLine itself is not searched. An empty text to look for gives
// none.
std::optional<SdpPosition> SessionDescription::Find(std::string_view what, SdpRange range,
                                                    bool exact) const {
  if (what.empty()) return std::nullopt;
  for (size_t line = range.from.line; line < std::min(range.endLine, LineCount()); ++line) {
    const size_t from = line == range.from.line ? range.from.column : 0;
    const std::string_view text = Line(line);
    if (from > text.size()) continue;
    const size_t at = exact ? text.find(what, from) : FindIgnoreCase(text, what, from);
    if (at != std::string_view::npos) return SdpPosition{line, at};
  }
  return std::nullopt;
}

// Gives the rest of the line after the first match of the key, including a trailing "\r". If that
// match stands on the unfinished last line the answer is none.
std::optional<std::string_view> SessionDescription::Value(std::string_view key,
                                                          SdpRange range) const {
  const std::optional<SdpPosition> at = Find(key, range);
  // A value ends with its line's "\n".
  if (!at || at->line >= finished_) return std::nullopt;
  return Line(at->line).substr(at->column + key.size());
}

std::optional<std::string_view> SessionDescription::ValueBefore(std::string_view key, char mark,
                                                                SdpRange range) const {
  const std::optional<SdpPosition> at = Find(key, range);
  if (!at) return std::nullopt;
  const std::string_view value = Line(at->line).substr(at->column + key.size());
  const size_t end = value.find(mark);
  if (end != std::string_view::npos) return value.substr(0, end);
  // The value runs on over the lines up to the mark.
  const std::optional<SdpPosition> later =
      Find(std::string_view(&mark, 1), {.from = {at->line + 1, 0}, .endLine = range.endLine}, true);
  if (!later) return std::nullopt;
  // Line positions are turned back into offsets in the text here, so the result is one piece that
  // includes the line breaks between the key and the mark.
  const size_t from = Offset({at->line, at->column + key.size()});
  return text_.substr(from, Offset(*later) - from);
}

size_t SessionDescription::NextSection(size_t line) const {
  const auto next = std::ranges::upper_bound(sections_, line);
  return next == sections_.end() ? LineCount() : *next;
}

std::optional<size_t> FindAudioSection(const SessionDescription& sdp, AudioDirection direction,
                                       size_t fromLine) {
  const bool receive = direction == AudioDirection::Receive;
  const auto holds = [](std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
  };
  std::optional<size_t> candidate;
  for (size_t index = fromLine; index < sdp.FinishedLines(); ++index) {
    const std::string_view line = sdp.Line(index);
    if (holds(line, kAudioMedia)) {
      candidate = index;
    } else if (line.starts_with(kMediaLineStart)) {
      // Only a media line: attributes such as "a=control:stream=1" hold the same two letters.
      if (receive) break;
      // Sending looks on past other media, but the candidate has to go: otherwise a direction line
      // of the video section would be taken for that of the audio section before it.
      candidate.reset();
    }
    if (!candidate) continue;
    // A sendonly section is where a backchannel goes, a recvonly one what a receiver takes.
    if (holds(line, kSendOnly)) {
      if (!receive) break;
      candidate.reset();
    } else if (holds(line, kRecvOnly)) {
      if (receive) break;
      candidate.reset();
    }
  }
  return candidate;
}

std::optional<size_t> FindAudioSection(std::string_view text, AudioDirection direction) {
  const SessionDescription sdp(text);
  const std::optional<size_t> line = FindAudioSection(sdp, direction);
  if (!line) return std::nullopt;
  // This overload answers with an offset in characters, the one above with a line number; the two
  // must not be mixed.
  return sdp.Offset({*line, 0});
}

std::optional<std::string> GetControlValue(const SessionDescription& sdp, SdpPosition from,
                                           bool isAudio, AudioDirection direction) {
  if (isAudio) {
    const std::optional<size_t> section = FindAudioSection(sdp, direction, from.line);
    if (!section) return std::nullopt;
    from = {*section, 0};
  }
  // The value is the first control at or after the place, so the starting point alone decides
  // whose control is read.
  const std::optional<std::string_view> value = sdp.Value(kControl, {.from = from});
  if (!value) return std::nullopt;
  return std::string(WithoutCarriageReturn(*value));
}

std::optional<std::string> GetControlValue(std::string_view text, bool isAudio,
                                           AudioDirection direction) {
  return GetControlValue(SessionDescription(text), {}, isAudio, direction);
}

// Fills one control per track, indexed by Track. A track that has no section and one that has no
// control both end as an empty string, so callers cannot tell them apart.
SdpControls ParseSdpControls(const SessionDescription& sdp) {
  SdpControls result;
  auto& controls = result.controls;
  const auto controlFrom = [&](std::optional<SdpPosition> at) -> std::string {
    if (!at) return {};
    return GetControlValue(sdp, *at, false, AudioDirection::Receive).value_or("");
  };
  const auto sectionLine = [](std::optional<size_t> line) -> std::optional<SdpPosition> {
    if (!line) return std::nullopt;
    return SdpPosition{*line, 0};
  };
  // Starting at the media line passes over a session-level "a=control:" that stands before it,
  // which would otherwise be taken for the video track's.
  const std::optional<SdpPosition> video = sdp.Find(kVideoMedia, {}, true);
  const std::optional<std::string> videoControl =
      video ? GetControlValue(sdp, *video, false, AudioDirection::Receive) : std::nullopt;
  // Video is required: without its control the function returns before it looks for other tracks,
  // even if the text describes audio.
  if (!videoControl) return result;
  result.hasVideo = true;
  controls[static_cast<size_t>(Track::Video)] = *videoControl;
  controls[static_cast<size_t>(Track::Audio)] =
      controlFrom(sectionLine(ScanFromFirstAudio(sdp, AudioDirection::Receive)));
  controls[static_cast<size_t>(Track::Metadata)] =
      controlFrom(sdp.Find(kApplicationMedia, {}, true));
  controls[static_cast<size_t>(Track::Backchannel)] =
      controlFrom(sectionLine(ScanFromFirstAudio(sdp, AudioDirection::Send)));
  for (std::string& control : controls) control = StripDefaultPort(control);
  return result;
}

SdpControls ParseSdpControls(std::string_view text) {
  return ParseSdpControls(SessionDescription(text));
}

std::optional<SdpVideo> ParseSdpVideo(const SessionDescription& sdp) {
  const std::optional<MediaLine> line = FindMediaLine(sdp, {}, kVideoLine);
  if (!line) return std::nullopt;
  const int32_t type = line->payloadType;
  // JPEG has a static payload type, so it is accepted by number alone; the dynamic types from 96
  // to 127 mean nothing until an rtpmap names them.
  if (type == kJpegPayloadType) return SdpVideo{MediaFormatCode::Jpeg, {}};
  if (type < kFirstDynamicPayloadType || type > kLastDynamicPayloadType) return std::nullopt;
  const std::string key = RtpmapKey(type);
  // The name ends at the slash, so "a=rtpmap:96 H264/90000" gives "H264". A dynamic type without
  // such a line gives no video.
  const std::optional<std::string_view> name =
      InVideoSectionFirst(sdp, [&](SdpRange range) { return sdp.ValueBefore(key, '/', range); });
  if (!name) return std::nullopt;

  SdpVideo video;
  if (StartsWithIgnoreCase(*name, "H264")) {
    video.codec = MediaFormatCode::H264;
    video.parameterSets = InVideoSectionFirst(sdp, [&](SdpRange range) {
                            return ParseSpropParameterSets(sdp, range);
                          }).value_or(SdpParameterSets{});
  } else if (StartsWithIgnoreCase(*name, "H265")) {
    video.codec = MediaFormatCode::H265;
    video.parameterSets = InVideoSectionFirst(sdp, [&](SdpRange range) {
                            return ParseH265Fmtp(sdp, type, range);
                          }).value_or(SdpParameterSets{});
  } else {
    // Every other name is treated as MPEG-4. As with the codecs above, missing parameters leave
    // empty sets and do not reject the video.
    video.codec = MediaFormatCode::Mpeg4;
    video.parameterSets.config = InVideoSectionFirst(sdp, [&](SdpRange range) {
                                   return ParseMpeg4Config(sdp, type, range);
                                 }).value_or(ByteVector{});
  }
  return video;
}

std::optional<SdpVideo> ParseSdpVideo(std::string_view text) {
  return ParseSdpVideo(SessionDescription(text));
}

std::optional<SdpParameterSets> ParseSpropParameterSets(const SessionDescription& sdp,
                                                        SdpRange range) {
  const std::optional<std::string_view> value = sdp.Value(kSpropParameterSets, range);
  if (!value) return std::nullopt;
  const std::string_view sps = SetText(*value);
  // The size is compared first, so that the index stays inside the value. A comma must follow the
  // first set: "AAA,BBB;x=1" gives "AAA" and "BBB", while "AAA;x=1" gives none. A third set after
  // another comma is ignored.
  if (sps.size() == value->size() || (*value)[sps.size()] != ',') return std::nullopt;
  SdpParameterSets sets;
  sets.sps = DecodeSet(sps);
  sets.pps = DecodeSet(SetText(value->substr(sps.size() + 1)));
  return sets;
}

std::optional<SdpParameterSets> ParseSpropParameterSets(std::string_view text) {
  return ParseSpropParameterSets(SessionDescription(text));
}

std::optional<SdpParameterSets> ParseH265Fmtp(const SessionDescription& sdp, int32_t payloadType,
                                              SdpRange range) {
  const std::optional<std::string_view> value = sdp.Value(FmtpKey(payloadType), range);
  if (!value) return std::nullopt;
  std::optional<std::string_view> vps, sps, pps, maxDonDiff;
  bool h264Form = false;
  // The callback returns true throughout, so all parameters are read and the last of a repeated
  // key wins. These keys must match in letter case, unlike "config" in ParseMpeg4Config.
  ForEachFmtpParameter(*value, [&](std::string_view key, std::string_view keyValue) {
    if (key == "sprop-vps") vps = keyValue;
    if (key == "sprop-sps") sps = keyValue;
    if (key == "sprop-pps") pps = keyValue;
    if (key == "sprop-max-don-diff") maxDonDiff = keyValue;
    if (key == "sprop-parameter-sets") h264Form = true;
    return true;
  });
  const auto donDiff = static_cast<uint16_t>(maxDonDiff ? ParseInt(*maxDonDiff) : 0);
  if (h264Form) {
    // Some H.265 descriptions use the H.264 parameter. It is read by a search of the whole range,
    // not of this fmtp line alone, and leaves the VPS unset.
    SdpParameterSets sets = ParseSpropParameterSets(sdp, range).value_or(SdpParameterSets{});
    sets.maxDonDiff = donDiff;
    return sets;
  }
  // The separate form counts only with all three sets present; their texts may still decode to
  // empty ones.
  if (!vps || !sps || !pps) return std::nullopt;
  return SdpParameterSets{.vps = DecodeSet(SetText(*vps)),
                          .sps = DecodeSet(SetText(*sps)),
                          .pps = DecodeSet(SetText(*pps)),
                          .maxDonDiff = donDiff};
}

std::optional<SdpParameterSets> ParseH265Fmtp(std::string_view text, int32_t payloadType) {
  return ParseH265Fmtp(SessionDescription(text), payloadType);
}

std::optional<ByteVector> ParseMpeg4Config(const SessionDescription& sdp, int32_t payloadType,
                                           SdpRange range) {
  const std::optional<std::string_view> value = sdp.Value(FmtpKey(payloadType), range);
  if (!value) return std::nullopt;
  std::optional<ByteVector> config;
  ForEachFmtpParameter(*value, [&](std::string_view key, std::string_view keyValue) {
    // Parameter names of a format are case-insensitive.
    if (!EqualsIgnoreCase(key, "config")) return true;
    // The first "config" ends the loop even if its digits are invalid, in which case the result is
    // none.
    config = DecodeHex(keyValue);
    return false;
  });
  return config;
}

std::optional<ByteVector> ParseMpeg4Config(std::string_view text, int32_t payloadType) {
  return ParseMpeg4Config(SessionDescription(text), payloadType);
}

// The result has three forms: none when there is no audio section or no port can be read, an
// SdpAudio without a codec when audio is offered in a form that is not supported, and a filled one
// otherwise. Callers must therefore check the codec as well.
std::optional<SdpAudio> ParseSdpAudio(const SessionDescription& sdp) {
  const std::optional<size_t> section = ScanFromFirstAudio(sdp, AudioDirection::Receive);
  if (!section) return std::nullopt;
  const SdpPosition from{*section, 0};
  if (!HasPort(sdp, from, kAudioLine)) return std::nullopt;
  const std::optional<MediaLine> line = FindMediaLine(sdp, from, kAudioLine);
  if (!line) return SdpAudio{};
  return ChooseAudio(sdp, from, *line, kReceiveRules).value_or(SdpAudio{});
}

std::optional<SdpAudio> ParseSdpAudio(std::string_view text) {
  return ParseSdpAudio(SessionDescription(text));
}

std::optional<MetadataKind> ParseSdpMetadata(const SessionDescription& sdp) {
  const std::optional<MediaLine> line = FindMediaLine(sdp, {}, kApplicationLine);
  if (!line) return std::nullopt;
  // Searching from the media line on keeps an earlier section that uses the same payload type from
  // supplying the name.
  const std::optional<std::string_view> rtpmap =
      sdp.Value(RtpmapKey(line->payloadType), {.from = line->at});
  if (!rtpmap) return std::nullopt;
  // The trim matters when the name has no slash: the piece then runs to the end of the line and
  // still holds its "\r".
  const std::string_view name = Trim(rtpmap->substr(0, rtpmap->find('/')), " \t\r");
  if (EqualsIgnoreCase(name, "vnd.onvif.metadata")) return MetadataKind::Onvif;
  if (EqualsIgnoreCase(name, "quorvel.metadata")) return MetadataKind::Own;
  return MetadataKind::Other;
}

std::optional<MetadataKind> ParseSdpMetadata(std::string_view text) {
  return ParseSdpMetadata(SessionDescription(text));
}

std::optional<SdpBackchannel> ParseSdpBackchannel(const SessionDescription& sdp) {
  // The section scan also accepts an audio section without a direction line, so an ordinary
  // receive section could pass for a backchannel. Requiring "a=sendonly" somewhere in the text
  // rules that out for servers that never mention it.
  if (!sdp.Find(kSendOnly, {}, true)) return std::nullopt;
  const std::optional<size_t> section = ScanFromFirstAudio(sdp, AudioDirection::Send);
  if (!section) return std::nullopt;
  const SdpPosition from{*section, 0};
  if (!HasPort(sdp, from, kAudioLine)) return std::nullopt;
  const std::optional<MediaLine> line = FindMediaLine(sdp, from, kAudioLine);
  if (!line) return std::nullopt;
  const std::optional<SdpAudio> audio = ChooseAudio(sdp, from, *line, kBackchannelRules);
  // Unlike ParseSdpAudio, an unsupported codec gives none here, so a returned backchannel has a
  // codec chosen for it.
  if (!audio) return std::nullopt;
  return SdpBackchannel{*audio, static_cast<uint8_t>(line->payloadType)};
}

std::optional<SdpBackchannel> ParseSdpBackchannel(std::string_view text) {
  return ParseSdpBackchannel(SessionDescription(text));
}

}  // namespace corvana
