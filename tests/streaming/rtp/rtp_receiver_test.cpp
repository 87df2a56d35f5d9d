// The receiver reads a scripted camera over loopback: the session is opened by the RTSP client as
// in real use, then the peer writes interleaved units.

#include "streaming/rtp/rtp_receiver.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "foundation/records/command_record.h"
#include "streaming/rtsp/base_tcp.h"
#include "streaming/stream_fixtures.h"
#include "support/scripted_rtsp_peer.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::PeerStep;
using test::ScriptedRtspPeer;
using testing::ElementsAre;
using testing_support::Concat;
using testing_support::InterleavedUnit;
using testing_support::RtpBytes;

constexpr std::string_view kOptionsOk = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n";
constexpr std::string_view kPlayOk = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n\r\n";

constexpr std::string_view kVideo =
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";
constexpr std::string_view kAudio =
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n";
constexpr std::string_view kOnvifMetadata =
    "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n";
constexpr std::string_view kOwnMetadata =
    "m=application 0 RTP/AVP 98\r\na=rtpmap:98 quorvel.metadata\r\na=control:trackID=3\r\n";
constexpr std::string_view kOtherMetadata =
    "m=application 0 RTP/AVP 98\r\na=rtpmap:98 text/plain\r\na=control:trackID=3\r\n";
// The direction is given from the camera's side of the offer: sendonly marks the track that the
// client sends audio on.
constexpr std::string_view kBackchannel =
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=sendonly\r\na=control:trackID=4\r\n";

// These hold only if the session sets up video, audio and metadata in that order, since the
// replies hand out channels 0, 2 and 4 in turn. Tests with metadata therefore include the audio
// track too.
constexpr uint8_t kVideoChannel = 0;
constexpr uint8_t kAudioChannel = 2;
constexpr uint8_t kMetadataChannel = 4;

// The low five bits of the first byte give the unit type: 0x65 is an IDR slice (5), which makes a
// key frame, and 0x41 another slice (1).
const ByteVector kIdr = {0x65, 0x88, 0x84, 0x21};
const ByteVector kSlice = {0x41, 0x9a, 0x24};

std::string DescribeOk(std::string_view media) {
  const std::string sdp = std::string("v=0\r\ns=Live\r\nt=0 0\r\n").append(media);
  // The length is taken from the finished SDP, so the media sections can be changed without
  // touching the header.
  return "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Type: application/sdp\r\nContent-Length: " +
         std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

std::string SetupOk(uint8_t channel) {
  // The camera assigns a pair, the even channel for RTP and the next one for RTCP: channel 2 gives
  // interleaved=2-3.
  return "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\nTransport: RTP/AVP/TCP;unicast;"
         "interleaved=" +
         std::to_string(channel) + "-" + std::to_string(channel + 1) + "\r\n\r\n";
}

PeerStep Answer(std::string expect, std::string reply) {
  return {.expect = std::move(expect), .reply = std::move(reply)};
}

// What the peer writes once the session plays, after the pause.
PeerStep Write(std::string bytes, Milliseconds pause = {}) {
  // The step waits for no request, so the peer writes on its own as a playing camera does.
  return {.read = PeerStep::kNone, .reply = std::move(bytes), .pause = pause};
}

std::string Text(ByteView bytes) { return std::string(AsText(bytes)); }

std::string Unit(uint8_t channel, ByteView packet) { return InterleavedUnit(channel, packet); }

std::string Rtp(uint8_t channel, uint16_t sequence, uint32_t timestamp, bool marker,
                ByteView payload) {
  return Unit(channel, RtpBytes(sequence, timestamp, marker, payload));
}

// A packet with the given first byte (version, padding, extension, CSRC count) and what follows the
// fixed header.
std::string RawRtp(uint8_t channel, uint8_t first, bool marker, ByteView rest) {
  // Built by hand so that the header can be invalid or carry extra parts. Sequence 1, timestamp
  // 9000 and SSRC 7 are fixed, so two of these in a row would repeat the sequence number.
  ByteVector packet;
  ByteWriter(packet)
      .U8(first)
      .U8(marker ? 0x80 | 96 : 96)
      .U16BE(1)
      .U32BE(9000)
      .U32BE(7)
      .Bytes(rest);
  return Unit(channel, packet);
}

// What the camera offers and how the client opens it. The setups must equal the number of SETUP
// requests sent during the open, because the peer follows a fixed script: a backchannel that is
// refused or left for later is not counted.
struct Session {
  std::string_view media = kVideo;
  int setups = 1;  // interleaved channels 0, 2, 4 and 6 in turn
  bool backchannel = false;
  bool backchannelAtOpen = true;  // the open sets the wanted backchannel up
  // The camera knows no backchannel and refuses to be asked for one.
  bool refusesRequire = false;
  std::string_view play = kPlayOk;
};

class RtpReceiver : public testing::Test {
 protected:
  // Scripts the whole opening dialogue, opens the session with the real client and starts the
  // receiver on it. The given steps follow the PLAY reply. An ASSERT that fails in here leaves
  // only this function, and the test goes on behind the call.
  void Play(const Session& session, std::vector<PeerStep> units) {
    std::vector<PeerStep> script = {Answer("OPTIONS ", std::string(kOptionsOk))};
    if (session.refusesRequire) {
      // The refusal answers the first DESCRIBE, so the script holds a second one, which the client
      // is to send without asking for the feature.
      script.push_back(Answer("DESCRIBE ",
                              "RTSP/1.0 551 Option not supported\r\nCSeq: {cseq}\r\n"
                              "Unsupported: www.onvif.org/ver20/backchannel\r\n\r\n"));
    }
    script.push_back(Answer("DESCRIBE ", DescribeOk(session.media)));
    for (int i = 0; i < session.setups; ++i) {
      script.push_back(Answer("SETUP ", SetupOk(static_cast<uint8_t>(2 * i))));
    }
    script.push_back(Answer("PLAY ", std::string(session.play)));
    script.insert(script.end(), units.begin(), units.end());
    // A later call replaces the peer and then the client, whose connection the receiver reads. A
    // test that plays more than once must stop the receiver first.
    peer_ = std::make_unique<ScriptedRtspPeer>(std::move(script));

    DeviceSettings settings;
    // The key only names the device: it comes back as the name in the records. The connection goes
    // to the peer's own port, not to 554.
    settings.key = "admin:pw@127.0.0.1:554/live";
    settings.name = "Gate";
    client_ = std::make_unique<CBaseTCP>(nullptr, settings, HostCallbacks{}, &commands_);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(peer_->Port()) + "/live";
    RtspAuthMode mode = RtspAuthMode::Basic;
    bool backchannel = session.backchannel;
    ASSERT_TRUE(client_->Open({.host = "127.0.0.1",
                               .port = peer_->Port(),
                               .url = url,
                               .path = "/live",
                               .connectTimeout = 2s,
                               .setUpBackchannel = session.backchannel && session.backchannelAtOpen,
                               .metadataWanted = true},
                              mode, backchannel, stop_))
        << peer_->Failure();
    client_->SetNetworkOrder(true);
    // The configuration is handed over before the start, so a test has to fill config_ before it
    // calls Play.
    receiver_.SetOnvifEventConfig(config_);
    ASSERT_TRUE(receiver_.Start(client_->ReceiverSession(), *client_,
                                client_->ReceivingConnection(), kRoute, &live_));
  }

  // Records until the count has come or the thread has ended.
  std::vector<FrameRecordPtr> Take(size_t count) {
    // The result can hold more than the count, since the queue is emptied each round, or fewer if
    // the wait runs out, so callers check the size.
    std::vector<FrameRecordPtr> records;
    (void)test::WaitUntil([&] {
      while (FrameRecordPtr record = live_.Pop()) records.push_back(std::move(record));
      // The thread is looked at before the queue. Once it is seen to have ended it adds nothing
      // more, and a record that slipped in after the last Pop makes the count non-zero and brings
      // another round.
      return records.size() >= count || (!receiver_.IsRunning() && live_.Count() == 0);
    });
    return records;
  }

  bool Ends() {
    return test::WaitUntil([&] { return !receiver_.IsRunning(); });
  }

  // The posts of one kind among those queued so far; the others are dropped.
  size_t Posts(DeviceCommandCode code) {
    // The queue is emptied on the way, so a second question, even for another code, sees only what
    // was posted since the first.
    size_t count = 0;
    while (QueuedCommandPtr command = commands_.Pop()) count += command->code == code;
    return count;
  }
  // A stream that ends by itself asks for a reconnect through this command, so the count tells an
  // end from a plain stop.
  size_t Reconnects() { return Posts(DEVCMD_DISCONNECT_VIDEO); }

  // Four different values, so that a record with two fields swapped would not pass.
  static constexpr StreamRoute kRoute{
      .route = 3, .videoId = 0x123456, .connectParameter = 9, .streamIndex = 1};

  OnvifEventConfig config_;
  CommandQueue commands_{16};
  LiveQueue live_{100};
  StopFlag stop_{false};
  std::unique_ptr<ScriptedRtspPeer> peer_;
  std::unique_ptr<CBaseTCP> client_;
  CRTPoverRTSP receiver_;  // stopped before the client and the queues go
};

TEST_F(RtpReceiver, VideoAudioAndRepliesMakeRecordsInOrder) {
  // Version 2 with padding: four bytes of audio, then three of padding.
  ByteVector audio;
  // 0xa0 is version 2 with the padding bit. The last byte, 3, counts the padding including itself,
  // so 7 - 3 = 4 bytes of audio are left.
  ByteWriter(audio).U8(0xa0).U8(0).U16BE(5).U32BE(160).U32BE(7).Bytes(
      std::array<uint8_t, 7>{0xd5, 0xd5, 0xd5, 0xd5, 0, 0, 3});
  // A packet with two CSRCs and a one-word header extension, whose payload follows both.
  const ByteVector extended = Concat(
      {std::array<uint8_t, 16>{0, 0, 0, 1, 0, 0, 0, 2, 0xbe, 0xde, 0, 1, 1, 2, 3, 4}, kSlice});
  ByteVector withCsrc;
  // 0x92 is version 2 with the extension bit and a CSRC count of 2. The payload starts after 2 x 4
  // bytes of CSRC, 4 bytes of extension header and one word of 4 bytes.
  ByteWriter(withCsrc).U8(0x92).U8(0x80 | 96).U16BE(1).U32BE(6000).U32BE(7).Bytes(extended);

  // The first two video packets share timestamp 3000 and make one frame, and the sequence number
  // wraps from 65535 to 0 inside it. The 12-byte reply body starts like a unit of channel 1 with
  // length 0x0101: read as media, it would swallow the 257 bytes after it, among them the next
  // video packet.
  Play({.media = std::string(kVideo) + std::string(kAudio), .setups = 2},
       {Write(Rtp(kVideoChannel, 65535, 3000, false, kIdr) +
              // A sender report on the video's RTCP channel is read past.
              Unit(1, ByteVector(80, 0x81)) + Rtp(kVideoChannel, 0, 3000, true, kSlice) +
              Unit(kAudioChannel, audio) +
              // An answer in the stream, with a body that must not be taken for media.
              "RTSP/1.0 200 OK\r\nCSeq: 5\r\nContent-Length: 12\r\n\r\n$\x01\x01\x01garbage!" +
              Unit(kVideoChannel, withCsrc)),
        // After a pause, so that the route can change in between.
        Write(Rtp(kVideoChannel, 2, 9000, true, kSlice), 1500ms)});

  // The first write makes three records: the key frame, the audio and the packet with the CSRCs.
  // The sender report and the reply make none.
  std::vector<FrameRecordPtr> records = Take(3);
  ASSERT_EQ(records.size(), 3u);
  const FrameRecord& key = *records[0];
  EXPECT_EQ(key.type, FrameRecordType::Video);
  EXPECT_EQ(key.route, kRoute.route);
  EXPECT_EQ(key.id, kRoute.videoId);
  EXPECT_EQ(key.stream, kRoute.streamIndex);
  EXPECT_EQ(key.name.View(), "admin:pw@127.0.0.1:554/live");
  EXPECT_EQ(key.secondName.View(), "Gate");
  EXPECT_EQ(key.Video().format, MediaFormatCode::H264);
  EXPECT_EQ(key.Video().keyKind, KeyKind::Key);
  EXPECT_EQ(Text(key.Video().data.View()),
            Text(testing_support::Annexb({kIdr, kSlice})));  // 65535 then 0 is no gap

  EXPECT_EQ(records[1]->type, FrameRecordType::Audio);
  EXPECT_EQ(records[1]->Audio().format, MediaFormatCode::MuLaw);
  EXPECT_EQ(Text(records[1]->Audio().data.View()), "\xd5\xd5\xd5\xd5");
  // The audio parameters come from the session that the client opened, not from the packet.
  EXPECT_EQ(records[1]->Audio().params.sampleRate, client_->Audio().params.sampleRate);

  EXPECT_EQ(records[2]->Video().keyKind, KeyKind::Other);
  EXPECT_EQ(Text(records[2]->Video().data.View()), Text(testing_support::Annexb({kSlice})));
  EXPECT_EQ(records[2]->Video().sequence, 1);

  const StreamRoute moved{.route = 4, .videoId = 7, .connectParameter = 1, .streamIndex = 0};
  // The route changes while the receiver runs. The frame that comes after the peer's pause of 1500
  // ms must already carry it, without a restart.
  receiver_.SetRoute(moved);
  records = Take(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->route, moved.route);
  EXPECT_EQ(records[0]->id, moved.videoId);
  EXPECT_EQ(records[0]->stream, moved.streamIndex);
  EXPECT_TRUE(receiver_.IsRunning());
  EXPECT_EQ(Reconnects(), 0u);
}

TEST_F(RtpReceiver, BadUnitsEndTheStreamWithOneReconnect) {
  using enum StreamEnd;
  const struct {
    const char* what;
    std::string units;
    StreamEnd why;
    AssemblyStatus assembly = AssemblyStatus::Continue;
  } cases[] = {
      {"neither interleaved nor a reply", "HTTP/1.0 200 OK\r\n\r\n", UnknownUnit},
      {"another channel's unit above 1,024 bytes", Unit(1, ByteVector(1025, 0)),
       OtherChannelTooLong},
      {"RTP version 1", RawRtp(kVideoChannel, 0x40, true, kSlice), BadRtpPacket},
      {"CSRC list beyond the packet", RawRtp(kVideoChannel, 0x85, true, kSlice), BadRtpPacket},
      {"extension beyond the packet",
       RawRtp(kVideoChannel, 0x90, true, std::array<uint8_t, 5>{0xbe, 0xde, 0, 9, 0x41}),
       BadRtpPacket},
      {"padding beyond the packet",
       RawRtp(kVideoChannel, 0xa0, true, std::array<uint8_t, 3>{0x41, 0x9a, 0x40}), BadRtpPacket},
      {"a video unit of a header alone", Unit(kVideoChannel, RtpBytes(1, 0, true, {})), Assembly,
       AssemblyStatus::PayloadSize},
      {"a gap inside a frame",
       Rtp(kVideoChannel, 10, 0, false, kIdr) + Rtp(kVideoChannel, 12, 0, true, kSlice), Assembly,
       AssemblyStatus::SequenceBroken},
      {"an audio unit of a header alone", Unit(kAudioChannel, RtpBytes(1, 0, true, {})),
       AudioPayloadSize},
      {"a request that is no RTSP request", "OPTIONS * HTTP/1.1\r\nCSeq: 1\r\n\r\n",
       BadCameraRequest},
      {"a reply header that does not fit", "RTSP/1.0 200 OK\r\nX: " + std::string(2100, 'x'),
       MessageTooLong},
      {"a reply body beyond any reply",
       "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 900000\r\n\r\n", MessageTooLong},
      {"the camera closes the connection", Rtp(kVideoChannel, 1, 0, true, kIdr), Closed},
  };
  // The broken sizes in numbers: 0x85 claims 5 CSRCs, 20 bytes, with 3 there; the extension claims
  // 9 words, 36 bytes, with 1 there; the padding count 0x40 is 64 in a payload of 3. The reply
  // with 900000 bytes is refused on its header, as no body is ever sent.
  for (const auto& c : cases) {
    std::vector<PeerStep> units = {Write(c.units)};
    // Only this case has the peer hang up. In the others the receiver must end by itself while the
    // connection is still open.
    if (c.why == Closed) units[0].close = true;
    Play({.media = std::string(kVideo) + std::string(kAudio), .setups = 2}, std::move(units));
    ASSERT_TRUE(Ends()) << c.what;
    // Exactly one: a second request would make the device reconnect twice for one end. The
    // commands are counted after the thread has ended, so that its post is among them.
    EXPECT_EQ(Reconnects(), 1u) << c.what;
    EXPECT_EQ(receiver_.EndReason(), c.why) << c.what;
    EXPECT_EQ(receiver_.AssemblyEnd(), c.assembly) << c.what;
    ASSERT_TRUE(receiver_.Stop()) << c.what;
    // Some cases leave a frame in the queue. It has to go before the next session starts on the
    // same queue.
    live_.Flush();
  }
}

TEST_F(RtpReceiver, SilenceEndsTheStreamAfterFiveSeconds) {
  Play({}, {Write(Rtp(kVideoChannel, 1, 0, true, kIdr))});
  ASSERT_EQ(Take(1).size(), 1u);
  // Some four seconds of silence, three of them hurried, are not enough.
  Clock::Advance(3s);
  // 3 s advanced and 1.2 s waited make 4.2 s, still below the limit of five. The wait must
  // therefore run out, which is why its result is expected to be false.
  EXPECT_FALSE(test::WaitUntil([&] { return !receiver_.IsRunning(); }, 1200ms));
  EXPECT_EQ(Reconnects(), 0u);
  // From here the clock is hurried along, so the test need not wait out the remaining time.
  ASSERT_TRUE(test::HurryUntil([&] { return !receiver_.IsRunning(); }));
  EXPECT_EQ(Reconnects(), 1u);
  EXPECT_EQ(receiver_.EndReason(), StreamEnd::Silence);
}

TEST_F(RtpReceiver, FramesBringKeepAlivesWithinTheSessionTimeout) {
  // A timeout of a second makes a keep-alive due at the first frame of a later second.
  Play({.play = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F;timeout=1\r\n\r\n"},
       {Write(Rtp(kVideoChannel, 1, 0, true, kIdr)),
        Write(Rtp(kVideoChannel, 2, 3000, true, kSlice), 1000ms)});
  ASSERT_EQ(Take(2).size(), 2u);
  // The receiver does not send the keep-alive itself but posts a command for it. The first frame
  // must not ask for one, so two frames bring a single post. This count also drops a reconnect
  // command, hence the check below that the receiver still runs.
  EXPECT_EQ(Posts(DEVCMD_RTSP_REFRESH), 1u);
  EXPECT_TRUE(receiver_.IsRunning());
}

TEST_F(RtpReceiver, StopIsSeenWithinASecondAndAsksNoReconnect) {
  Play({}, {});
  // Gives the thread time to enter its wait for data, so that Stop meets it there and not while it
  // is still starting.
  std::this_thread::sleep_for(300ms);
  // Measured on the steady clock, since the tests can advance Clock and real time is what counts
  // here.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(receiver_.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
  EXPECT_EQ(Reconnects(), 0u);
  // A stop from outside is no end of the stream, so no reason is recorded and no command is
  // posted.
  EXPECT_EQ(receiver_.EndReason(), StreamEnd::None);
  // Stopped, it can start on the session again.
  EXPECT_TRUE(receiver_.Start(client_->ReceiverSession(), *client_, client_->ReceivingConnection(),
                              kRoute, &live_));
}

TEST_F(RtpReceiver, MetadataDocumentsByTheirKind) {
  const std::string onvif =
      "<tt:MetadataStream xmlns:tt=\"t\" xmlns:wsnt=\"w\"><tt:Event><wsnt:NotificationMessage>"
      "<wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message><tt:Message>"
      "<tt:Data><tt:SimpleItem Name=\"State\" Value=\"true\"/></tt:Data>"
      "</tt:Message></wsnt:Message></wsnt:NotificationMessage></tt:Event></tt:MetadataStream>";
  const auto split = [](const std::string& text) {
    // Three packets with the marker on the last alone, so a document has to be collected before it
    // is read. The last part takes the remainder: 20 characters split into 6, 6 and 8.
    const size_t third = text.size() / 3;
    return Rtp(kMetadataChannel, 1, 0, false, AsBytes(text.substr(0, third))) +
           Rtp(kMetadataChannel, 2, 0, false, AsBytes(text.substr(third, third))) +
           Rtp(kMetadataChannel, 3, 0, true, AsBytes(text.substr(2 * third)));
  };
  config_.motion.topicA = "tns1:VideoSource/MotionAlarm";
  config_.motion.itemName = "State";
  config_.motion.valueKind = EventValueKind::Boolean;
  const std::string own = "<objects count=\"2\"/>";
  const struct {
    std::string_view media;
    std::string document;
    FrameRecordType expected;
  } cases[] = {
      {kOwnMetadata, own, FrameRecordType::Metadata},
      {kOnvifMetadata, onvif, FrameRecordType::Motion},
      {kOtherMetadata, own, FrameRecordType::None},
  };
  // The SDP's encoding name decides what becomes of a document: one kind is passed on as text,
  // ONVIF events are parsed into a motion record, and text/plain makes no record while the stream
  // plays on.
  for (const auto& c : cases) {
    Play({.media = std::string(kVideo) + std::string(kAudio) + std::string(c.media), .setups = 3},
         {Write(split(c.document) + Rtp(kVideoChannel, 1, 0, true, kIdr) +
                Rtp(kVideoChannel, 2, 3000, true, kSlice))});
    const bool expected = c.expected != FrameRecordType::None;
    // The document is sent ahead of the two video frames, so its record must be the first of
    // three. For the unknown kind, a record made by mistake would come first and fail the type
    // checks on the last two.
    const std::vector<FrameRecordPtr> records = Take(expected ? 3 : 2);
    ASSERT_EQ(records.size(), expected ? 3u : 2u) << c.media;
    EXPECT_EQ(records.back()->type, FrameRecordType::Video);
    EXPECT_EQ(records[records.size() - 2]->type, FrameRecordType::Video);
    if (expected) {
      EXPECT_EQ(records[0]->type, c.expected);
      EXPECT_EQ(records[0]->route, kRoute.route);
      EXPECT_EQ(records[0]->name.View(), "admin:pw@127.0.0.1:554/live");
      if (c.expected == FrameRecordType::Metadata) {
        EXPECT_EQ(Text(records[0]->Metadata().text.View()), own);
      } else {
        // An event record carries the parsed state, 1 for on, in place of the document's text.
        EXPECT_EQ(records[0]->Event().state, 1u);
      }
    }
    EXPECT_TRUE(receiver_.IsRunning()) << c.media;
    ASSERT_TRUE(receiver_.Stop());
  }
}

TEST_F(RtpReceiver, MetadataThatWouldFillTheAccumulatorEndsTheStream) {
  std::string units;
  // A unit's length field has 16 bits, so one packet can hold at most 65535 bytes. Three parts of
  // 60000 without a marker add up to 180000 bytes of a document that never ends.
  const ByteVector part(60000, 'x');
  for (uint16_t i = 0; i < 3; ++i) units += Rtp(kMetadataChannel, i, 0, false, part);
  Play(
      {.media = std::string(kVideo) + std::string(kAudio) + std::string(kOwnMetadata), .setups = 3},
      {Write(units)});
  ASSERT_TRUE(Ends());
  EXPECT_EQ(Reconnects(), 1u);
}

TEST_F(RtpReceiver, BackchannelPacketsGoOutNumberedWithTheirPayloadType) {
  const ByteVector small = {1, 2, 3};
  const ByteVector largest(1384, 0x55);
  // The peer reads by count here, as the units are binary: 4 bytes of interleaved header, 12 of
  // RTP header and the payload.
  PeerStep first{.readBytes = 4 + 12 + small.size()};
  PeerStep second{.readBytes = 4 + 12 + largest.size()};
  Play({.media = std::string(kVideo) + std::string(kBackchannel), .setups = 2, .backchannel = true},
       {first, second});
  EXPECT_TRUE(receiver_.SendRtp(small));
  EXPECT_TRUE(receiver_.SendRtp(largest));
  // 1384 bytes is the largest payload taken, one more is refused. Nothing of it may go out, as the
  // test reads the last two things the peer received as the two units before it.
  EXPECT_FALSE(receiver_.SendRtp(ByteVector(1385, 0)));
  ASSERT_TRUE(peer_->Finish()) << peer_->Failure();

  const std::vector<std::string> requests = peer_->Requests();
  ASSERT_GE(requests.size(), 2u);
  // The units are the last two entries; the requests that opened the session stand before them.
  const std::string& packet = requests[requests.size() - 2];
  ASSERT_EQ(packet.size(), 19u);
  // Channel 2 is the second SETUP's, and the length is 12 + 3 = 15 (0x0f). The explicit size 4 is
  // needed because the text contains a zero byte.
  EXPECT_EQ(packet.substr(0, 4), std::string("$\x02\x00\x0f", 4));
  EXPECT_EQ(static_cast<uint8_t>(packet[4]), 0x80);
  // The marker bit with payload type 8, which the SDP gave for the backchannel.
  EXPECT_EQ(static_cast<uint8_t>(packet[5]), 0x80 | 8);
  EXPECT_EQ(packet.substr(8 + 4, 4), std::string(4, '\0'));  // SSRC 0
  EXPECT_EQ(packet.substr(16), "\x01\x02\x03");
  const std::string& next = requests.back();
  // 12 + 1384 = 1396, which is 0x0574.
  EXPECT_EQ(next.substr(0, 4), std::string("$\x02\x05\x74", 4));
  const auto sequence = [](const std::string& unit) {
    return static_cast<uint16_t>(static_cast<uint8_t>(unit[6]) << 8 |
                                 static_cast<uint8_t>(unit[7]));
  };
  // Only the step between the two is checked, not the first number. The cast to 16 bits lets 65535
  // be followed by 0.
  EXPECT_EQ(sequence(next), static_cast<uint16_t>(sequence(packet) + 1));
}

TEST_F(RtpReceiver, AServerWithoutTheBackchannelIsAskedAgainWithoutItAndPlays) {
  Play({.media = std::string(kVideo) + std::string(kBackchannel),
        .backchannel = true,
        .refusesRequire = true},
       {Write(Rtp(kVideoChannel, 1, 0, true, kIdr) + Rtp(kVideoChannel, 2, 3000, true, kSlice))});
  EXPECT_EQ(Take(2).size(), 2u);
  EXPECT_FALSE(client_->BackchannelAvailable());
  // With the feature refused, a later attempt to set the backchannel up must fail at once and send
  // nothing, which the request count below confirms.
  EXPECT_FALSE(client_->SendBackchannelSetup());
  ASSERT_TRUE(peer_->Finish()) << peer_->Failure();

  const std::vector<std::string> requests = peer_->Requests();
  // OPTIONS, the refused DESCRIBE, the second DESCRIBE, one SETUP for the video and PLAY.
  ASSERT_EQ(requests.size(), 5u);
  const std::string require = "Require: www.onvif.org/ver20/backchannel\r\n";
  EXPECT_THAT(requests[1], testing::HasSubstr(require));
  EXPECT_THAT(requests[2], testing::StartsWith("DESCRIBE "));
  // No backchannel SETUP, and nothing more asks for the feature.
  for (size_t i = 2; i < requests.size(); ++i) {
    EXPECT_THAT(requests[i], testing::Not(testing::HasSubstr(require))) << requests[i];
  }
  EXPECT_THAT(requests[3], testing::HasSubstr("interleaved=0-1"));
  EXPECT_TRUE(receiver_.IsRunning());
  EXPECT_EQ(Reconnects(), 0u);
}

TEST_F(RtpReceiver, UnitsBehindStartCodesInsideAPacketMakeFrames) {
  // A 1080p SPS and PPS, then the slices; the camera writes each unit behind a start code.
  const ByteVector sps = {0x67, 0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02,
                          0x27, 0xe5, 0xc0, 0x44, 0x00, 0x00, 0x03, 0x00, 0x04,
                          0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58};
  const ByteVector pps = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};
  const ByteVector shortCode = {0, 0, 1};
  // The payloads begin with a zero byte and not with a NAL header, so the unit type cannot be read
  // from the first byte. The units are joined by start codes of two kinds, as shortCode has one
  // zero fewer than is usual at the start of a stream.
  Play({}, {Write(Rtp(kVideoChannel, 1, 3000, true,
                      Concat({kStartCode, sps, kStartCode, pps, shortCode, kIdr})) +
                  Rtp(kVideoChannel, 2, 6000, true, Concat({shortCode, kSlice})))});

  const std::vector<FrameRecordPtr> records = Take(2);
  ASSERT_EQ(records.size(), 2u);
  const VideoTail& key = records[0]->Video();
  EXPECT_EQ(key.keyKind, KeyKind::Key);
  // The units come out in the stream's normal form, whichever start code stood in front of them,
  // and none is lost or joined to its neighbour.
  EXPECT_EQ(Text(key.data.View()), Text(testing_support::Annexb({sps, pps, kIdr})));
  // The size can only come from the SPS inside the packet, since the session's SDP has no
  // parameter sets.
  EXPECT_EQ(key.width, 1920);
  EXPECT_EQ(key.height, 1080);
  EXPECT_EQ(records[1]->Video().keyKind, KeyKind::Other);
  EXPECT_EQ(Text(records[1]->Video().data.View()), Text(testing_support::Annexb({kSlice})));
  EXPECT_TRUE(receiver_.IsRunning());
  EXPECT_EQ(Reconnects(), 0u);
}

TEST_F(RtpReceiver, RequestsFromTheCameraAreAnsweredAndTheStreamPlaysOn) {
  // A step that reads what the client sends and writes nothing back, because here the client's
  // message is itself the answer.
  const auto answered = [](std::string answer) {
    return PeerStep{.expect = std::move(answer), .write = PeerStep::kNone};
  };
  // A body that looks like media and like a reply must be read past whole.
  constexpr char kBody[] = "$\0\0\x05RTSP/1.0 200 OK\r\n\r\n";
  // The size is given because the text contains zero bytes; the 1 taken off is the closing zero of
  // the literal. Read as media, the body would begin with a five-byte unit on the video channel.
  const std::string body(kBody, sizeof kBody - 1);
  const std::string announced = std::string(kVideo);
  // OPTIONS and GET_PARAMETER are answered with 200, SET_PARAMETER and ANNOUNCE with 501, each
  // under the camera's own CSeq. Requests 8 and 9 arrive in one write and are answered in that
  // order. The slice stands directly behind the ANNOUNCE body, so a body skipped by the wrong
  // length would lose it.
  Play({}, {Write(Rtp(kVideoChannel, 1, 0, true, kIdr) +
                  "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 7\r\n\r\n"),
            answered("RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n"),
            Write("SET_PARAMETER rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body +
                  "GET_PARAMETER rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 9\r\n\r\n"),
            answered("RTSP/1.0 501 Not Implemented\r\nCSeq: 8\r\n\r\n"),
            answered("RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n"),
            Write("ANNOUNCE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 10\r\nContent-Type: "
                  "application/sdp\r\nContent-Length: " +
                  std::to_string(announced.size()) + "\r\n\r\n" + announced +
                  Rtp(kVideoChannel, 2, 3000, true, kSlice)),
            answered("RTSP/1.0 501 Not Implemented\r\nCSeq: 10\r\n\r\n")});
  EXPECT_EQ(Take(2).size(), 2u);
  ASSERT_TRUE(peer_->Finish()) << peer_->Failure();
  EXPECT_TRUE(receiver_.IsRunning());
  EXPECT_EQ(Reconnects(), 0u);
}

TEST_F(RtpReceiver, ABackchannelAnswerThatComesAfterAKeepAliveSetsTheChannels) {
  // The requests so far: OPTIONS, DESCRIBE, the video's SETUP, PLAY; then the backchannel's SETUP
  // and a keep-alive, answered in turn only after both went out.
  constexpr int kBackchannelSetup = 4;
  // The answers field names a request by its place, counted from 0, so that the setup can be
  // answered after the keep-alive has already gone out.
  constexpr int kKeepAlive = 5;
  Play({.media = std::string(kVideo) + std::string(kBackchannel),
        .backchannel = true,
        .backchannelAtOpen = false},
       {PeerStep{.expect = "SETUP ", .write = PeerStep::kNone},
        PeerStep{.expect = "OPTIONS ", .write = PeerStep::kNone},
        PeerStep{.read = PeerStep::kNone,
                 .reply = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
                          "Transport: RTP/AVP/TCP;unicast;interleaved=8-9\r\n\r\n",
                 .answers = kBackchannelSetup},
        PeerStep{.read = PeerStep::kNone,
                 .reply = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n",
                 .answers = kKeepAlive}});
  // Both requests go out while the receiver is reading the connection. The replies therefore
  // arrive among the stream's units, and it is the receiver that has to pass them to the client.
  ASSERT_TRUE(client_->SendBackchannelSetup());
  ASSERT_TRUE(client_->SendKeepAlive());
  ASSERT_TRUE(peer_->Finish()) << peer_->Failure();
  // The peer has finished once it has written its replies, which can be before the receiver has
  // read them, hence the wait.
  EXPECT_TRUE(test::WaitUntil([&] { return !client_->BackchannelSetupPending(); }));
  // The camera chose 8 and 9, not the next pair in turn, so the channels must have been taken from
  // the setup's reply although the keep-alive was the last request.
  EXPECT_EQ(client_->Channels(Track::Backchannel), (ChannelPair{8, 9}));
  EXPECT_TRUE(receiver_.IsRunning());
}

TEST(BackchannelTimestamp, RunsEightTicksAMillisecondAndOneMoreEachSecond) {
  // The timestamp is seconds x 8001 + milliseconds x 8. From 999 ms to the next full second that
  // is 8001 - 7992 = 9 ticks, where other steps of a millisecond give 8.
  const Clock::WallTime second{std::chrono::seconds(1'700'000'000)};
  EXPECT_EQ(BackchannelTimestamp(second + 5ms) - BackchannelTimestamp(second + 4ms), 8u);
  EXPECT_EQ(BackchannelTimestamp(second + 1000ms) - BackchannelTimestamp(second + 999ms), 9u);
  // The product is far beyond 32 bits, so the timestamp is its low 32 bits and wraps.
  EXPECT_EQ(BackchannelTimestamp(second), static_cast<uint32_t>(1'700'000'000ull * 8001));
}

TEST(BackchannelUnit, HostOrderLaysTheWordsAsTheyLieInMemory) {
  // The bytes of the sequence number and the timestamp all differ, so a wrong order shows up when
  // they are read back.
  const RtpSendHeader header{
      .marker = true, .payloadType = 0, .sequence = 0x0102, .timestamp = 0x0a0b0c0d};
  const std::optional<ByteVector> unit =
      MakeBackchannelUnit(std::array<uint8_t, 2>{9, 9}, 6, header, RtpByteOrder::Host);
  ASSERT_TRUE(unit);
  // The length 12 + 2 = 14 has its low byte first, as a little-endian machine stores it; in
  // network order these bytes would be 0, 14.
  EXPECT_THAT(ByteVector(unit->begin(), unit->begin() + 4), ElementsAre('$', 6, 14, 0));
  // The four bytes of the interleaved header are no part of the RTP packet. Read back in the same
  // order, the fields must be those that went in.
  const std::optional<RtpPacket> packet =
      ParseRtpPacket(ByteView(*unit).subspan(4), RtpByteOrder::Host);
  ASSERT_TRUE(packet);
  EXPECT_TRUE(packet->header.marker);
  EXPECT_EQ(packet->header.sequence, 0x0102);
  EXPECT_EQ(packet->header.timestamp, 0x0a0b0c0du);
  EXPECT_EQ(packet->payload.size(), 2u);
}

}  // namespace
}  // namespace corvana
