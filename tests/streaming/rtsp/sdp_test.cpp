#include "streaming/rtsp/sdp.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/net/base64.h"

namespace corvana {
namespace {

constexpr std::string_view kHeader =
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://10.0.0.5/live/\r\n"
    "Content-Type: application/sdp\r\nContent-Length: 100\r\n\r\n";

// A camera's description: H.264 video, G.711 audio to receive, a backchannel, ONVIF metadata.
constexpr std::string_view kCameraSdp =
    "v=0\r\n"
    "o=- 1 1 IN IP4 10.0.0.5\r\n"
    "s=Session\r\n"
    "t=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=4d0029;"
    "sprop-parameter-sets=Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==,aO48gA==\r\n"
    "a=control:rtsp://10.0.0.5:554/live/trackID=1\r\n"
    "m=audio 0 RTP/AVP 8\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=recvonly\r\n"
    "a=control:trackID=2\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=sendonly\r\n"
    "a=control:trackID=4\r\n"
    "m=application 0 RTP/AVP 107\r\n"
    "a=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n";

std::string Reply(std::string_view sdp) { return std::string(kHeader).append(sdp); }

std::string Video(std::string_view media, std::string_view attributes) {
  return "m=video 0 RTP/AVP " + std::string(media) + "\r\n" + std::string(attributes) +
         "a=control:trackID=1\r\n";
}

ByteVector Decoded(std::string_view text) { return Base64Decode(text).value(); }

TEST(Sdp, ControlsOfEachTrack) {
  const SdpControls controls = ParseSdpControls(Reply(kCameraSdp));
  EXPECT_TRUE(controls.hasVideo);
  EXPECT_EQ(controls.controls[0], "rtsp://10.0.0.5/live/trackID=1");
  EXPECT_EQ(controls.controls[1], "trackID=2");
  EXPECT_EQ(controls.controls[2], "trackID=3");
  EXPECT_EQ(controls.controls[3], "trackID=4");

  const SdpControls none = ParseSdpControls(Reply("v=0\r\nm=audio 0 RTP/AVP 0\r\n"));
  EXPECT_FALSE(none.hasVideo);
  EXPECT_EQ(none.controls[1], "");
}

TEST(Sdp, AudioSectionsByDirection) {
  struct Case {
    std::string_view sdp;
    std::string_view receive, send;  // the control each scan leads to
  };
  const Case cases[] = {
      // A sendonly section before a recvonly one.
      {"m=video 0 RTP/AVP 96\r\na=control:v\r\n"
       "m=audio 0 RTP/AVP 0\r\na=sendonly\r\na=control:back\r\n"
       "m=audio 0 RTP/AVP 8\r\na=recvonly\r\na=control:recv\r\n",
       "recv", "back"},
      // One without direction, then a sendonly one: the receive scan ends at the second.
      {"m=video 0 RTP/AVP 96\r\na=control:v\r\n"
       "m=audio 0 RTP/AVP 8\r\na=control:plain\r\n"
       "m=audio 0 RTP/AVP 0\r\na=sendonly\r\na=control:back\r\n",
       "", "back"},
      {"m=video 0 RTP/AVP 96\r\na=control:v\r\nm=audio 0 RTP/AVP 8\r\na=control:only\r\n", "only",
       "only"},
      {"m=video 0 RTP/AVP 96\r\na=control:v\r\nm=audio 0 RTP/AVP 8\r\na=recvonly\r\n"
       "a=control:r\r\n",
       "r", ""},
      // Controls named "stream=N" are no media lines.
      {"m=video 0 RTP/AVP 96\r\na=control:stream=0\r\na=recvonly\r\n"
       "m=audio 0 RTP/AVP 0\r\na=control:stream=1\r\na=recvonly\r\n"
       "m=audio 0 RTP/AVP 0\r\na=control:stream=2\r\na=sendonly\r\n",
       "stream=1", "stream=2"},
  };
  for (const Case& c : cases) {
    const SdpControls controls = ParseSdpControls(c.sdp);
    EXPECT_EQ(controls.controls[1], c.receive) << c.sdp;
    EXPECT_EQ(controls.controls[3], c.send) << c.sdp;
  }
  // FindAudioSection scans from the text's first line, where the video's media line ends a receive
  // scan.
  EXPECT_FALSE(FindAudioSection(cases[2].sdp, AudioDirection::Receive));
  EXPECT_EQ(GetControlValue(cases[0].sdp, true, AudioDirection::Send), "back");
  EXPECT_EQ(GetControlValue(cases[2].sdp.substr(cases[2].sdp.find("m=audio")), true,
                            AudioDirection::Receive),
            "only");
}

TEST(Sdp, VideoCodecByPayloadTypeAndRtpmap) {
  struct Case {
    std::string sdp;
    std::optional<MediaFormatCode> codec;
  };
  const Case cases[] = {
      {Video("96", "a=rtpmap:96 H264/90000\r\n"), MediaFormatCode::H264},
      {Video("96", "a=rtpmap:96 h264/90000\r\n"), MediaFormatCode::H264},
      {Video("98", "a=rtpmap:98 H265/90000\r\n"), MediaFormatCode::H265},
      {Video("97", "a=rtpmap:97 MP4V-ES/90000\r\n"), MediaFormatCode::Mpeg4},
      {Video("26", ""), MediaFormatCode::Jpeg},
      {Video("96", ""), std::nullopt},
      {Video("33", "a=rtpmap:33 MP2T/90000\r\n"), std::nullopt},
      {"m=audio 0 RTP/AVP 0\r\n", std::nullopt},
      // A last line without its line end still names the codec.
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000", MediaFormatCode::H265},
      // Audio that uses the same dynamic type, listed first, does not decide the video's codec.
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/8000/1\r\n" +
           Video("96", "a=rtpmap:96 H265/90000\r\n"),
       MediaFormatCode::H265},
  };
  for (const Case& c : cases) {
    const std::optional<SdpVideo> video = ParseSdpVideo(c.sdp);
    EXPECT_EQ(video ? std::optional(video->codec) : std::nullopt, c.codec) << c.sdp;
  }
}

TEST(Sdp, H264ParameterSetsEndAtTheirSeparators) {
  const ByteVector sps = Decoded("Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==");
  const ByteVector pps = Decoded("aO48gA==");
  const std::pair<std::string_view, std::optional<SdpParameterSets>> cases[] = {
      {"sprop-parameter-sets=Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==,aO48gA==\r\n",
       SdpParameterSets{{}, sps, pps}},
      {"sprop-parameter-sets=Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==,aO48gA==;level=1\n",
       SdpParameterSets{{}, sps, pps}},
      // Unpadded sets end at the line's CR or at the next parameter.
      {"sprop-parameter-sets=Z2QA,aO48\r\n",
       SdpParameterSets{{}, Decoded("Z2QA"), Decoded("aO48")}},
      {"sprop-parameter-sets=aO48,aO48;x=1\r\n",
       SdpParameterSets{{}, Decoded("aO48"), Decoded("aO48")}},
      {"sprop-parameter-sets=aO48,aO48,aO48\r\n",
       SdpParameterSets{{}, Decoded("aO48"), Decoded("aO48")}},
      {"sprop-parameter-sets=Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA==\r\n", std::nullopt},
      {"sprop-parameter-sets=Z00;aO48\r\n", std::nullopt},
      {"sprop-parameter-sets=!!!!,aO48\r\n", SdpParameterSets{{}, {}, Decoded("aO48")}},
      {"profile-level-id=42\r\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseSpropParameterSets(text), expected) << text;
}

TEST(Sdp, H265FmtpNamesItsThreeSets) {
  const std::string fmtp =
      "a=fmtp:98 sprop-max-don-diff=2; sprop-vps=QAEMAf//; sprop-sps=QgEBAWAA;"
      "sprop-pps=RAHA8vA8kAA=\r\n";
  const std::optional<SdpParameterSets> sets = ParseH265Fmtp(fmtp, 98);
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->vps, Decoded("QAEMAf//"));
  EXPECT_EQ(sets->sps, Decoded("QgEBAWAA"));
  EXPECT_EQ(sets->pps, Decoded("RAHA8vA8kAA="));
  EXPECT_EQ(sets->maxDonDiff, 2);

  EXPECT_FALSE(ParseH265Fmtp("a=fmtp:98 sprop-vps=QAEM;sprop-sps=QgEB\r\n", 98));
  EXPECT_FALSE(ParseH265Fmtp(fmtp, 96));
  // Keys are compared whole and in their case.
  EXPECT_FALSE(ParseH265Fmtp("a=fmtp:98 SPROP-VPS=QAEM;sprop-sps=QgEB;sprop-pps=RAHA\r\n", 98));

  const std::optional<SdpParameterSets> h264Form =
      ParseH265Fmtp("a=fmtp:98 sprop-max-don-diff=3;sprop-parameter-sets=QgEB,RAHA\r\n", 98);
  ASSERT_TRUE(h264Form);
  EXPECT_EQ(h264Form->sps, Decoded("QgEB"));
  EXPECT_EQ(h264Form->pps, Decoded("RAHA"));
  EXPECT_EQ(h264Form->maxDonDiff, 3);
}

TEST(Sdp, VideoCarriesItsParameterSets) {
  const std::optional<SdpVideo> video = ParseSdpVideo(Reply(kCameraSdp));
  ASSERT_TRUE(video);
  EXPECT_EQ(video->parameterSets.sps, Decoded("Z00AKZpkA8ARPyzUBAQFAAADA+gAAOpgBA=="));
  EXPECT_EQ(video->parameterSets.pps, Decoded("aO48gA=="));

  // An audio section of the same dynamic type, listed first, does not lend its fmtp to the video.
  const std::optional<SdpVideo> h265 = ParseSdpVideo(
      "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/8000/1\r\n"
      "a=fmtp:96 sprop-vps=AAAA;sprop-sps=AAAA;sprop-pps=AAAA\r\n" +
      Video("96",
            "a=rtpmap:96 H265/90000\r\n"
            "a=fmtp:96 sprop-vps=QAEMAf//;sprop-sps=QgEBAWAA;sprop-pps=RAHA8vA8kAA=\r\n"));
  ASSERT_TRUE(h265);
  EXPECT_EQ(h265->parameterSets.vps, Decoded("QAEMAf//"));
  EXPECT_EQ(h265->parameterSets.sps, Decoded("QgEBAWAA"));
}

TEST(Sdp, Mpeg4ConfigurationFromItsHexadecimal) {
  const ByteVector config = {0x00, 0x00, 0x01, 0xb0, 0xf5, 0x00, 0x00, 0x01, 0x20, 0xa8};
  const std::pair<std::string_view, ByteVector> cases[] = {
      {"a=fmtp:96 profile-level-id=245;config=000001B0F5000001 20a8\r\n", {}},
      {"a=fmtp:96 profile-level-id=245;config=000001B0F500000120a8\r\n", config},
      {"a=fmtp:96 profile-level-id=245; Config=000001b0f500000120A8;x=1\r\n", config},
      {"a=fmtp:96 config=000001B0F500000120A\r\n", {}},
      {"a=fmtp:96 config=000001B0F500000120AG\r\n", {}},
      {"a=fmtp:96 config=\r\n", {}},
      {"a=fmtp:96 profile-level-id=245\r\n", {}},
      {"a=fmtp:97 config=000001B0F500000120A8\r\n", {}},
  };
  for (const auto& [fmtp, expected] : cases) {
    const std::optional<SdpVideo> video =
        ParseSdpVideo(Video("96", "a=rtpmap:96 MP4V-ES/90000\r\n" + std::string(fmtp)));
    ASSERT_TRUE(video) << fmtp;
    EXPECT_EQ(video->codec, MediaFormatCode::Mpeg4) << fmtp;
    EXPECT_EQ(video->parameterSets.config, expected) << fmtp;
  }
}

AudioParams Params(uint32_t sampleRate, uint32_t bitRate, uint32_t bits) {
  return {.bitRate = bitRate, .sampleRate = sampleRate, .channels = 1, .bitsPerSample = bits};
}

TEST(Sdp, ReceivedAudioCodecAndParameters) {
  struct Case {
    std::string_view section;
    MediaFormatCode codec;
    AudioParams params;
  };
  const Case cases[] = {
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", MediaFormatCode::ALaw,
       Params(8000, 64000, 16)},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/16000\r\n", MediaFormatCode::MuLaw,
       Params(16000, 64000, 16)},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/32000\r\n", MediaFormatCode::MuLaw,
       Params(32000, 8000, 16)},
      {"m=audio 0 RTP/AVP 0\r\n", MediaFormatCode::MuLaw, Params(8000, 64000, 16)},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n", MediaFormatCode::G726,
       Params(8000, 32000, 16)},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-24/8000\r\n", MediaFormatCode::G726,
       Params(8000, 24000, 16)},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/16000/1\r\n"
       "a=fmtp:97 streamtype=5;bitrate=32000\r\n",
       MediaFormatCode::Mpeg4Audio, Params(16000, 32000, 16)},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMA/8000\r\n", MediaFormatCode::ALaw,
       Params(8000, 64000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/8000/1\r\n", MediaFormatCode::Pcm,
       Params(8000, 16000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 PCMU/16000\r\n", MediaFormatCode::MuLaw,
       Params(16000, 8000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/32000/1\r\n", MediaFormatCode::Pcm,
       Params(32000, 16000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L8/8000/1\r\n", MediaFormatCode::Pcm,
       Params(8000, 8000, 8)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 opus/48000/2\r\n", MediaFormatCode::None, {}},
      {"m=audio 0 RTP/SAVP 0\r\n", MediaFormatCode::None, {}},
      // The rtpmap decides over a static payload type, and names AAC at any payload type.
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMU/8000\r\n", MediaFormatCode::MuLaw,
       Params(8000, 64000, 16)},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMA/16000\r\n", MediaFormatCode::ALaw,
       Params(16000, 64000, 16)},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 MPEG4-GENERIC/16000/1\r\n"
       "a=fmtp:0 streamtype=5;bitrate=24000\r\n",
       MediaFormatCode::Mpeg4Audio, Params(16000, 24000, 16)},
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 L16/8000/1\r\n", MediaFormatCode::Pcm,
       Params(8000, 16000, 16)},
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 opus/48000/2\r\n", MediaFormatCode::None, {}},
      {"m=audio 0 RTP/AVP 8\r\n", MediaFormatCode::ALaw, Params(8000, 64000, 16)},
      {"m=audio 0 RTP/AVP 98\r\na=rtpmap:98 mpeg4-generic/48000/2\r\n", MediaFormatCode::Mpeg4Audio,
       Params(48000, 32000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 G726-40/8000\r\n", MediaFormatCode::G726,
       Params(8000, 40000, 16)},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 PCMA/8000\r\n", MediaFormatCode::ALaw,
       Params(8000, 64000, 16)},
  };
  for (const Case& c : cases) {
    const std::optional<SdpAudio> audio = ParseSdpAudio(Video("96", "") + std::string(c.section));
    ASSERT_TRUE(audio) << c.section;
    EXPECT_EQ(audio->codec, c.codec) << c.section;
    if (c.codec != MediaFormatCode::None) {
      EXPECT_EQ(audio->params, c.params) << c.section;
    }
  }
  EXPECT_FALSE(ParseSdpAudio(Video("96", "")));
  EXPECT_FALSE(ParseSdpAudio("m=audio 0 RTP/AVP 0\r\na=sendonly\r\n"));
}

TEST(Sdp, BackchannelCodecAndParameters) {
  struct Case {
    std::string_view section;
    std::optional<MediaFormatCode> codec;
    AudioParams params;
    uint8_t payloadType;
  };
  const Case cases[] = {
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n", MediaFormatCode::MuLaw,
       Params(8000, 64000, 16), 0},
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/16000\r\na=sendonly\r\n", MediaFormatCode::ALaw,
       Params(16000, 256000, 16), 8},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-16/8000\r\na=sendonly\r\n", MediaFormatCode::G726,
       Params(8000, 16000, 16), 97},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/8000\r\na=sendonly\r\n", std::nullopt, {}, 0},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/16000/1\r\na=sendonly\r\n", MediaFormatCode::Pcm,
       Params(16000, 16000, 16), 96},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 L8/16000/1\r\na=sendonly\r\n", MediaFormatCode::Pcm,
       Params(16000, 8000, 8), 96},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 opus/48000/2\r\na=sendonly\r\n", std::nullopt, {}, 0},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n", std::nullopt, {}, 0},
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMU/8000\r\na=sendonly\r\n", MediaFormatCode::MuLaw,
       Params(8000, 64000, 16), 8},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 G726-32/8000\r\na=sendonly\r\n", MediaFormatCode::G726,
       Params(8000, 32000, 16), 0},
      {"m=audio 0 RTP/AVP 8\r\na=sendonly\r\n", MediaFormatCode::ALaw, Params(8000, 64000, 16), 8},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 opus/48000/2\r\na=sendonly\r\n", std::nullopt, {}, 0},
  };
  for (const Case& c : cases) {
    const std::optional<SdpBackchannel> back =
        ParseSdpBackchannel(Video("96", "") + std::string(c.section));
    EXPECT_EQ(back ? std::optional(back->codec) : std::nullopt, c.codec) << c.section;
    if (!back || !c.codec) continue;
    EXPECT_EQ(back->params, c.params) << c.section;
    EXPECT_EQ(back->payloadType, c.payloadType) << c.section;
  }
}

TEST(Sdp, MetadataKindByEncodingName) {
  const std::pair<std::string_view, std::optional<MetadataKind>> cases[] = {
      {"m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n",
       MetadataKind::Onvif},
      {"m=application 0 RTP/AVP 107\r\na=rtpmap:107 VND.ONVIF.METADATA/90000\r\n",
       MetadataKind::Onvif},
      {"m=application 0 RTP/AVP 98\r\na=rtpmap:98 quorvel.metadata\r\na=control:x/y\r\n",
       MetadataKind::Own},
      {"m=application 0 RTP/AVP 98\r\na=rtpmap:98 text/plain\r\n", MetadataKind::Other},
      {"m=application 0 RTP/AVP 98\r\n", std::nullopt},
      {"m=video 0 RTP/AVP 96\r\n", std::nullopt},
  };
  for (const auto& [sdp, kind] : cases) EXPECT_EQ(ParseSdpMetadata(sdp), kind) << sdp;
}

}  // namespace
}  // namespace corvana
