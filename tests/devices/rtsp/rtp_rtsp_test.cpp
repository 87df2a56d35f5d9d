#include "devices/rtsp/rtp_rtsp.h"

#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/text/strings.h"
#include "streaming/stream_fixtures.h"
#include "support/loopback.h"
#include "support/result_host.h"
#include "support/scripted_rtsp_peer.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::PeerStep;
using test::ScriptedRtspPeer;
using test::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::string_view kOptionsOk = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n\r\n";
constexpr std::string_view kDescription =
    "v=0\r\ns=Live\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=sendonly\r\na=control:trackID=4\r\n";
constexpr std::string_view kSetupOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
constexpr std::string_view kBackchannelSetupOk =
    "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
    "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n\r\n";
constexpr std::string_view kPlayOk = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n\r\n";

std::string DescribeOk() {
  return FormatString(
             "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Type: application/sdp\r\n"
             "Content-Length: %zu\r\n\r\n",
             kDescription.size()) +
         std::string(kDescription);
}

PeerStep Answer(std::string expect, std::string_view reply, int connection = 0) {
  return {.read = connection,
          .expect = std::move(expect),
          .write = connection,
          .reply = std::string(reply)};
}

// The channel that a worker serves, at one camera's port.
class TestChannel : public IRtspChannel {
 public:
  explicit TestChannel(uint16_t port, std::string_view path = "live") : port_(port), path_(path) {}

  std::optional<std::string> BuildStreamUrl() override {
    return FormatString("rtsp://127.0.0.1:%d/%s", port_, path_.c_str());
  }
  bool HasMetadataRequest() const override { return false; }
  bool WantsBackchannel(uint32_t) override { return true; }
  SessionChoice Session() const override { return {.pathIndex = 0}; }
  FrameQueue& Frames() override { return frames_; }
  void OnBackchannelReady() override { ++ready_; }

  int BackchannelReady() const { return ready_; }

  DeviceSettings Settings() const {
    DeviceSettings settings;
    settings.key = FormatString("127.0.0.1:%d/%s", port_, path_.c_str());
    settings.type = DeviceType::RtspCamera;
    settings.host = "127.0.0.1";
    settings.port = port_;
    settings.channelCount = 1;
    settings.streamPaths[0] = path_;
    settings.transports[0] = RtspTransport::Tcp;
    return settings;
  }

 private:
  const uint16_t port_;
  const std::string path_;
  FrameQueue frames_{100};
  std::atomic<int> ready_ = 0;
};

using Host = test::ResultHost;
using test::Result;

// A worker as its channel starts it.
class Worker {
 public:
  Worker(TestChannel& channel, Host& host, const RtspSessionOptions& options = {})
      : worker_(channel, nullptr, channel.Settings(), host.Callbacks(), options) {
    worker_.PostCommand(worker_.WorkerName(), DEVCMD_START);
    Post(DEVCMD_CONNECT_VIDEO);
  }

  void Post(DeviceCommandCode code, uint64_t p1 = 0) {
    worker_.PostCommand(worker_.WorkerName(), code, p1);
  }
  CRTPRTSP& operator*() { return worker_; }

 private:
  CRTPRTSP worker_;
};

TEST(SessionWorker, PlaysTakesTheTalkFormatAndOpensAgainWhenTheCameraCloses) {
  ScriptedRtspPeer peer({
      Answer("OPTIONS rtsp://127.0.0.1:", kOptionsOk),
      Answer("DESCRIBE ", DescribeOk()),
      Answer("SETUP rtsp://127.0.0.1:", kSetupOk),
      Answer("PLAY ", kPlayOk),
      {.read = 0,
       .expect = "SETUP ",
       .write = 0,
       .reply = std::string(kBackchannelSetupOk),
       .close = true},
      Answer("OPTIONS ", kOptionsOk, 1),
  });
  TestChannel channel(peer.Port());
  Host host;
  Worker worker(channel, host);

  ASSERT_TRUE(WaitUntil([&] { return channel.BackchannelReady() == 1; }));
  const std::optional<TalkFormat> format = (*worker).GetTalkFormat();
  ASSERT_TRUE(format);
  EXPECT_EQ(format->codec, static_cast<uint32_t>(MediaFormatCode::ALaw));
  EXPECT_EQ(format->sampleRate, 8000u);
  EXPECT_EQ(format->channels, 1u);

  worker.Post(DEVCMD_TALK_OPEN);
  ASSERT_TRUE(test::HurryUntil([&] { return peer.Connections() == 2; }));
  EXPECT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_THAT(peer.Requests()[4], HasSubstr("trackID=4"));
}

TEST(SessionWorker, ServerThatRefusesTheBackchannelPlaysWithoutTalk) {
  const std::string frame = testing_support::InterleavedUnit(
      0, testing_support::RtpBytes(1, 0, true, AsBytes("\x65\x88")));
  ScriptedRtspPeer peer({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ",
             "RTSP/1.0 551 Option not supported\r\nCSeq: {cseq}\r\n"
             "Unsupported: www.onvif.org/ver20/backchannel\r\n\r\n"),
      Answer("DESCRIBE ", DescribeOk()),
      Answer("SETUP ", kSetupOk),
      Answer("PLAY ", std::string(kPlayOk) + frame),
  });
  TestChannel channel(peer.Port());
  Host host;
  Worker worker(channel, host);

  FrameRecordPtr record;
  ASSERT_TRUE(WaitUntil([&] { return (record = channel.Frames().Pop()) != nullptr; }));
  EXPECT_EQ(record->type, FrameRecordType::Video);
  ASSERT_TRUE(peer.Finish()) << peer.Failure();
  EXPECT_THAT(peer.Requests()[1], HasSubstr("Require: "));
  EXPECT_THAT(peer.Requests()[2], testing::Not(HasSubstr("Require: ")));
  // As on a camera without a backchannel, there is nothing to talk through.
  EXPECT_FALSE((*worker).GetTalkFormat());
  EXPECT_EQ(channel.BackchannelReady(), 0);
}

// The channel's event configuration reaches the receiver of every session that it opens.
TEST(SessionWorker, GivesEachSessionTheChannelsOnvifEvents) {
  constexpr std::string_view kEvents =
      "v=0\r\ns=Live\r\nt=0 0\r\n"
      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
      "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
      "a=control:trackID=3\r\n";
  constexpr std::string_view kNotification =
      "<tt:MetadataStream><tt:Event><wsnt:NotificationMessage>"
      "<wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message><tt:Message>"
      "<tt:Data><tt:SimpleItem Name=\"State\" Value=\"true\"/></tt:Data>"
      "</tt:Message></wsnt:Message></wsnt:NotificationMessage></tt:Event></tt:MetadataStream>";
  const std::string describe =
      FormatString(
          "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Type: application/sdp\r\n"
          "Content-Length: %zu\r\n\r\n",
          kEvents.size()) +
      std::string(kEvents);
  const std::string metadataSetup =
      "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5A3F\r\n"
      "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n\r\n";
  const std::string notification = testing_support::InterleavedUnit(
      4, testing_support::RtpBytes(1, 0, true, AsBytes(kNotification), 107));
  ScriptedRtspPeer peer({
      Answer("OPTIONS ", kOptionsOk),
      Answer("DESCRIBE ", describe),
      Answer("SETUP ", kSetupOk),
      Answer("SETUP ", metadataSetup),
      Answer("PLAY ", std::string(kPlayOk) + notification),
  });
  TestChannel channel(peer.Port(), "events");
  Host host;
  RtspSessionOptions options;
  options.events.motion.topicA = "tns1:VideoSource/MotionAlarm";
  options.events.motion.itemName = "State";
  options.events.motion.valueKind = EventValueKind::Boolean;
  Worker worker(channel, host, options);

  FrameRecordPtr record;
  ASSERT_TRUE(WaitUntil([&] { return (record = channel.Frames().Pop()) != nullptr; }));
  EXPECT_EQ(record->type, FrameRecordType::Motion);
  EXPECT_EQ(record->name.View(), channel.Settings().key.View());
}

TEST(SessionWorker, TriesAgainAfterThePauseUntilADisconnectArrives) {
  test::LoopbackListener camera;
  TestChannel channel(camera.Port());
  Host host;
  Worker worker(channel, host);

  // The camera turns each session away as soon as it comes.
  ASSERT_TRUE(camera.Accept());
  ASSERT_FALSE(camera.Accept(300ms)) << "the next attempt waits for the pause";
  ASSERT_TRUE(test::HurryUntil([&] { return static_cast<bool>(camera.Accept(10ms)); }));

  std::this_thread::sleep_for(100ms);
  worker.Post(DEVCMD_DISCONNECT_VIDEO);
  ASSERT_TRUE(WaitUntil([&] { return !host.Results().empty(); }));
  EXPECT_THAT(host.Results(), ElementsAre(Result{DEVCMD_DISCONNECT_VIDEO, DeviceResult::Done}));
  for (int step = 0; step < 10; ++step) Clock::Advance(1s);
  EXPECT_FALSE(camera.Accept(500ms));
}

TEST(SessionWorker, WithATransportItCannotSpeakTriesNothing) {
  test::LoopbackListener camera;
  TestChannel channel(camera.Port());
  DeviceSettings settings = channel.Settings();
  settings.transports[0] = RtspTransport{7};
  Host host;
  CRTPRTSP worker(channel, nullptr, settings, host.Callbacks(), {});
  worker.PostCommand(worker.WorkerName(), DEVCMD_START);
  worker.PostCommand(worker.WorkerName(), DEVCMD_CONNECT_VIDEO);
  EXPECT_FALSE(camera.Accept(500ms));
}

}  // namespace
}  // namespace corvana
