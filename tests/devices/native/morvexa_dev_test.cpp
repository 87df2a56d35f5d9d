// The native device against a native server on loopback, through the real session library.

#include "devices/native/morvexa_dev.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <thread>

#include "devices/native/native_host.h"
#include "foundation/text/strings.h"
#include "support/hex_bytes.h"
#include "support/native_server.h"
#include "support/wait.h"
#include "video/ffmpeg_decoder.h"
#include "video/video_fixtures.h"

namespace corvana {
namespace {

using kelvaro::FourCC;
using test::HexBytes;
using test::NativeHost;
using test::NativeServer;
using test::WaitUntil;
using testing::ElementsAre;
using testing::Pair;

constexpr std::string_view kUser = "operator";
constexpr std::string_view kPassword = "s3cret pass";
constexpr std::string_view kKey = "operator:s3cret pass@127.0.0.1/native";
// The route and the id travel in one parameter, the route above the low 24 bits: 0x5A and 0x123456
// make 0x5A123456. Records must come back with the two parts separated again.
constexpr uint32_t kRoute = 0x5A;
constexpr uint32_t kId = 0x123456;
constexpr uint64_t kRouting = uint64_t{kRoute} << 24 | kId;
// Counted from zero on this side. The login and the PCTL messages carry it plus one, so channel 2
// is 3 at the server.
constexpr uint32_t kChannel = 2;
constexpr uint32_t kPctl = FourCC("PCTL");

// Only the path at index 1 leads to the test server, so the stream number given to a connect
// decides whether it can succeed.
DeviceSettings NativeSettings(const std::string& port, std::string_view password = kPassword) {
  DeviceSettings settings;
  settings.key = kKey;
  settings.name = "native";
  settings.type = DeviceType::NativeAudioServer;
  settings.host = "127.0.0.1";
  settings.user = kUser;
  settings.password = password;
  settings.channelCount = 1;
  settings.streamPaths[0] = "1";  // no server there
  settings.streamPaths[1] = port;
  return settings;
}

// A record cut down to its kind and state, so that a whole sequence can be compared in order
// without the ids and data.
struct Event {
  FrameRecordType type;
  uint32_t state;
  bool operator==(const Event&) const = default;
};

std::vector<Event> Events(const std::vector<NativeHost::Record>& records) {
  std::vector<Event> events;
  events.reserve(records.size());
  for (const auto& record : records) events.push_back({record.type, record.state});
  return events;
}

// Builds a PCTL message as the server receives it: the channel plus one and the code, both 16-bit
// little-endian, then the payload. Pctl(0x1021, {4}) gives 03 00 21 10 04.
ByteVector Pctl(uint16_t code, ByteVector payload, uint32_t channel = kChannel) {
  ByteVector message;
  ByteWriter(message).U16LE(channel + 1).U16LE(code).Bytes(payload);
  return message;
}

// Each test drives one started device from both ends: commands go in through PostCommand, the
// server scripts replies and keeps what it received, and the host keeps the records and results
// that come back. Device and server work on threads of their own, so a test waits for a count
// before it compares contents.
class NativeDevice : public testing::Test {
 protected:
  void SetUp() override { Make(kPassword); }

  void Make(std::string_view password) {
    // The old device is destroyed before its successor is built, so two devices never report to
    // the same host at once.
    device_.reset();
    device_ = std::make_unique<CMorvexaDev>(nullptr, NativeSettings(server_.PortText(), password),
                                            host_.Callbacks());
    ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_START), DeviceResult::Done);
  }

  // Queues the command and waits for its result.
  DeviceResult Queued(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    // The count is taken before the command is posted, so a result that arrives at once is still
    // seen as new. It is also the index of that new result. If none comes in time, Unreachable
    // stands in for it.
    const size_t before = host_.Results().size();
    EXPECT_EQ(device_->PostCommand(kKey, code, p1, p2, p3), DeviceResult::Done);
    EXPECT_TRUE(WaitUntil([&] { return host_.Results().size() > before; }));
    const auto results = host_.Results();
    return results.size() > before ? results[before].second : DeviceResult::Unreachable;
  }
  DeviceResult Connect(uint64_t stream = 1) {
    return Queued(DEVCMD_CONNECT_VIDEO, kRouting, kChannel, stream);
  }
  // Posts without the queue argument that other tests set to 1, so the return value is the outcome
  // of the command itself and the local text outlives its use. Positions, when given, are filled
  // by the time the call returns.
  DeviceResult Ptz(std::string_view query, int32_t* positions = nullptr) {
    const std::string text(query);
    return device_->PostCommand(kKey, DEVCMD_PTZ, kChannel, ToParam(text.c_str()),
                                ToParam(positions));
  }
  // The PCTL messages that the server received, without their tag.
  std::vector<ByteVector> PtzMessages() const {
    std::vector<ByteVector> messages;
    // The server logs other controls too, such as DOUT and STYP, which would upset the comparisons
    // of PTZ traffic.
    for (const auto& control : server_.Controls()) {
      if (control.tag == kPctl) messages.push_back(control.data);
    }
    return messages;
  }
  void WaitForRecords(FrameRecordType type, size_t count) {
    // A failed ASSERT leaves this helper but not the test that called it, so the test still runs
    // on to its own checks.
    ASSERT_TRUE(WaitUntil([&] { return host_.Count(type) >= count; }))
        << host_.Count(type) << " of " << count;
  }

  // The device is declared last and so destroyed first, while the server and the host that it uses
  // are still there.
  NativeServer server_{std::string(kUser), std::string(kPassword)};
  NativeHost host_;
  std::unique_ptr<CMorvexaDev> device_;
};

TEST_F(NativeDevice, GivesLiveH264ThatDecodesToTheStreamsPicturesAfterARestore) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));
  const NativeServer::Login login = server_.Logins()[0];
  EXPECT_TRUE(login.accepted);
  EXPECT_EQ(login.mode, kelvaro::SessionMode::Live);
  EXPECT_EQ(login.channel, kChannel + 1);

  const ByteVector stream =
      testing_support::ReadFile(testing_support::StreamPath("bframes.stream"));
  const auto frames = testing_support::SplitFrames(stream, MediaFormatCode::H264);
  ASSERT_EQ(frames.size(), 20u);
  for (const auto& frame : frames) {
    // The server marks a key frame with 'H' and others with 'P', and the key kind of each record
    // is checked against the same flag below.
    ASSERT_TRUE(server_.SendVideo(FourCC("H264"), frame.key ? 'H' : 'P', frame.bytes));
  }
  WaitForRecords(FrameRecordType::Video, frames.size());

  const auto records = host_.Records();
  // The restore must come ahead of the first picture. It is a VideoLoss record whose state says
  // Restored.
  ASSERT_EQ(records[0].type, FrameRecordType::VideoLoss);
  EXPECT_EQ(records[0].state, static_cast<uint32_t>(VideoState::Restored));
  EXPECT_EQ(records[0].index, kId);
  CFFMpeg decoder(CBaseVD::OutputMode::OwnBuffer);
  std::vector<FrameRecordPtr> pictures;
  const auto videos = host_.Records(FrameRecordType::Video);
  for (size_t index = 0; index < videos.size(); ++index) {
    const NativeHost::Record& video = videos[index];
    EXPECT_EQ(video.id, kId);
    EXPECT_EQ(video.stream, 1u);
    EXPECT_EQ(video.video.format, MediaFormatCode::NativeH264);
    EXPECT_EQ(video.video.sequence, index);
    EXPECT_EQ(video.data, frames[index].bytes);
    EXPECT_EQ(video.video.keyKind == KeyKind::Key, frames[index].key);
    FrameRecordPtr frame =
        testing_support::VideoFrame(video.data, video.video.format, frames[index].key,
                                    video.video.sequence, video.video.width, video.video.height);
    FrameRecordPtr picture;
    ASSERT_TRUE(decoder.Decode("native", *frame, picture)) << "frame " << index;
    // A stream with B-frames makes the decoder hold pictures back to put them in display order, so
    // a successful decode may yield no picture yet.
    if (picture) pictures.push_back(std::move(picture));
  }
  // Up to four of the 20 pictures may still be inside the decoder at the end, as it is not
  // flushed. At least 16 must have come out.
  ASSERT_GE(pictures.size(), frames.size() - 4);
  const ByteVector raw = testing_support::ReadFile(testing_support::StreamPath("bframes.yuv"));
  const testing_support::RawFormat format;
  const size_t frameSize = format.FrameSize(320, 240);
  // Pictures leave the decoder in display order, which is also the order of the raw file, so the
  // picture at an index matches the raw frame at that index.
  for (size_t index = 0; index < pictures.size(); ++index) {
    const ByteVector expected = testing_support::ExpectedYv12(
        ByteView(raw).subspan(index * frameSize, frameSize), format, 320, 240);
    ASSERT_EQ(pictures[index]->Video().data.View().size(), expected.size());
    EXPECT_TRUE(std::ranges::equal(pictures[index]->Video().data.View(), expected))
        << "picture " << index;
  }
}

TEST_F(NativeDevice, PutsSmallParameterSetsInFrontOfTheNextFrameAsAKeyFrame) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  const ByteVector sps{0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0x8C, 0x8D, 0x40, 0xA0, 0xFD};
  const ByteVector pps{0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  ByteVector picture{0, 0, 0, 1, 0x65};
  picture.resize(64, 0x5A);
  // Units of 13, 8 and 3 bytes must be held back and joined to the 64-byte picture, giving one
  // record of 88 bytes. The third is a bare start code with no unit behind it. Each is sent as
  // 'P', so the key kind can't come from the server's mark.
  for (const ByteVector& unit : {sps, pps, ByteVector{0, 0, 1}, picture}) {
    ASSERT_TRUE(server_.SendVideo(FourCC("H264"), 'P', unit));
  }
  WaitForRecords(FrameRecordType::Video, 1);

  const NativeHost::Record video = host_.Records(FrameRecordType::Video)[0];
  ByteVector expected = sps;
  for (const ByteVector& part : {pps, ByteVector{0, 0, 1}, picture}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(video.data, expected);
  EXPECT_EQ(video.video.keyKind, KeyKind::Key);
  const auto& layout = std::get<NalLayout>(video.video.layout);
  // Offsets count from the start of the joined frame and skip the 4-byte start code. The SPS lies
  // at 4 with 9 of its 13 bytes, and the PPS at 13 + 4 = 17.
  EXPECT_EQ(layout.sps.offset, 4);
  EXPECT_EQ(layout.sps.length, sps.size() - 4);
  EXPECT_EQ(layout.pps.offset, sps.size() + 4);
}

TEST_F(NativeDevice, ReportsEachCameraStateOnceAtEachChangeAndHidesVideoWhileTheServerHasNone) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  const ByteVector jpeg(200, 0xAB);
  const uint32_t states = kelvaro::kAlarmInputBit | kelvaro::kCameraStateBit;
  ASSERT_TRUE(server_.SendStatus(kelvaro::kMotionBit));
  // The restore comes with the first record that the live thread takes while the server has
  // video, so the states that follow wait for it.
  WaitForRecords(FrameRecordType::Motion, 1);
  // The same status again must add no record: Motion 1 appears once in the list below, followed by
  // the 0 of the next status.
  ASSERT_TRUE(server_.SendStatus(kelvaro::kMotionBit));
  ASSERT_TRUE(server_.SendStatus(0));
  ASSERT_TRUE(server_.SendStatus(states));
  // Both frames carry the same state bits and differ only in the last flag, so the change of
  // CameraStatus from 1 to 0 must come from that flag. The frame sent with false is not delivered,
  // which leaves a single Video record after the return to 0.
  ASSERT_TRUE(server_.SendVideo(FourCC("MJPG"), 'H', jpeg, states, false));
  ASSERT_TRUE(server_.SendVideo(FourCC("MJPG"), 'H', jpeg, states, true));
  WaitForRecords(FrameRecordType::Video, 1);

  const auto records = host_.Records();
  using enum FrameRecordType;
  EXPECT_THAT(Events(records),
              ElementsAre(Event{VideoLoss, 0}, Event{Motion, 1}, Event{Motion, 0},
                          Event{AlarmInput, 1}, Event{NativeStatus, 1}, Event{CameraStatus, 1},
                          Event{CameraStatus, 0}, Event{Video, 0}));
  for (const auto& record : records) {
    EXPECT_EQ(record.id, kId);
    // The route is checked on the state records only; a video record is matched by its id.
    if (record.type != Video) {
      EXPECT_EQ(record.route, kRoute);
    }
  }
  EXPECT_EQ(records.back().video.format, MediaFormatCode::NativeJpeg);
}

TEST_F(NativeDevice, ReportsALossAfterTheTimeOutAndARestoreBeforeTheNextRecord) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ASSERT_TRUE(server_.SendVideo(FourCC("MJPG"), 'H', ByteVector(100, 1)));
  WaitForRecords(FrameRecordType::Video, 1);
  // Two are needed because the restore at the start of the stream is itself a VideoLoss record.
  // The second one, with state 1, is the loss.
  ASSERT_TRUE(test::HurryUntil([&] { return host_.Count(FrameRecordType::VideoLoss) >= 2; }));
  // Sound is enough to end the loss: the restore is reported before the audio record, though no
  // new picture has come. The arguments 8, 1 and 8 become 8000 Hz, one channel and 8 bits.
  ASSERT_TRUE(server_.SendAudio(FourCC("U711"), ByteVector(160, 0x7F), 8, 1, 8));
  WaitForRecords(FrameRecordType::Audio, 1);

  using enum FrameRecordType;
  EXPECT_THAT(Events(host_.Records()),
              ElementsAre(Event{VideoLoss, 0}, Event{Video, 0}, Event{VideoLoss, 1},
                          Event{VideoLoss, 0}, Event{Audio, 0}));
  const NativeHost::Record audio = host_.Records(Audio)[0];
  EXPECT_EQ(audio.audioFormat, MediaFormatCode::NativeMuLaw);
  EXPECT_EQ(audio.audio, (AudioParams{0, 8000, 1, 8}));
  EXPECT_EQ(audio.data, ByteVector(160, 0x7F));
}

TEST_F(NativeDevice,
       DeliversSerialRepliesIn64BytePiecesAndNothingOfAMessageThatLiesAboutItsLength) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ByteVector reply(150);
  for (size_t index = 0; index < reply.size(); ++index) reply[index] = static_cast<uint8_t>(index);
  ByteVector many(1100, 0x33);
  ASSERT_TRUE(server_.SendSerial(reply));
  // Holds 10 bytes but claims 11, so it must be dropped whole. It goes out on the same line as the
  // first reply, where a single 0xEE byte would spoil the comparison below.
  ASSERT_TRUE(server_.SendSerial(ByteVector(10, 0xEE), true, 11));
  ASSERT_TRUE(server_.SendSerial(many, false));
  ASSERT_TRUE(WaitUntil([&] {
    size_t total = 0;
    for (const auto& record : host_.Records(FrameRecordType::SerialData))
      total += record.data.size();
    // The total is awaited, and not a number of records, because only the pieces of the first
    // reply are fixed: 150 bytes make 64, 64 and 22.
    return total >= reply.size() + many.size();
  }));

  const auto serial = host_.Records(FrameRecordType::SerialData);
  ASSERT_GE(serial.size(), 3u);
  EXPECT_EQ(serial[0].data.size(), 64u);
  EXPECT_EQ(serial[1].data.size(), 64u);
  EXPECT_EQ(serial[2].data.size(), 22u);
  ByteVector first;
  ByteVector second;
  for (const auto& record : serial) {
    // The two lines may be told apart only by the record's flag. Joining the pieces in order of
    // arrival also proves that none is lost, repeated or swapped.
    ByteVector& into = record.rs232 ? first : second;
    into.insert(into.end(), record.data.begin(), record.data.end());
  }
  EXPECT_EQ(first, reply);
  EXPECT_EQ(second, many);
}

TEST_F(NativeDevice, CountsLiveUsersAndClosesTheSessionWithTheLast) {
  // An output needs a session, and no connect has opened one yet.
  EXPECT_EQ(Queued(DEVCMD_DIGITAL_OUTPUT, 0, 1), DeviceResult::Failed);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  EXPECT_EQ(device_->LiveUsers(), 2);
  // The value goes out little-endian, so 0x01020304 reaches the server as 4, 3, 2, 1.
  EXPECT_EQ(Queued(DEVCMD_DIGITAL_OUTPUT, 0, 0x01020304), DeviceResult::Done);
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  // One of the two users is left, so the session must stay open.
  EXPECT_TRUE(server_.HasSession());
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForNoSession());
  EXPECT_EQ(device_->LiveUsers(), 0);
  // The second connect joined the open session and did not log in again.
  EXPECT_EQ(server_.Logins().size(), 1u);
  // STYP with four zero bytes follows the output once, although two users disconnected.
  EXPECT_THAT(server_.Controls(), ElementsAre(NativeServer::Control{FourCC("DOUT"), {4, 3, 2, 1}},
                                              NativeServer::Control{FourCC("STYP"), {0, 0, 0, 0}}));

  // A stop ends every live user at once.
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_STOP), DeviceResult::Done);
  EXPECT_TRUE(server_.WaitForNoSession());
  // The post returns before the thread has ended, so its end has to be awaited.
  EXPECT_TRUE(WaitUntil([&] { return !device_->IsThreadRunning(); }));
  EXPECT_EQ(device_->LiveUsers(), 0);
}

TEST_F(NativeDevice, FailsAConnectThatTheServerRefusesOrThatHasNoServer) {
  // Stream 0 exists in the settings, but nothing listens on its port. Stream 7 has no path at all.
  // Neither attempt reaches the server, so the one login counted below belongs to the wrong
  // password.
  EXPECT_EQ(Connect(0), DeviceResult::Failed);
  EXPECT_EQ(Connect(7), DeviceResult::Failed);  // no such stream path
  Make("wrong password");
  EXPECT_EQ(Connect(), DeviceResult::Failed);
  ASSERT_THAT(server_.Logins(), testing::SizeIs(1));
  EXPECT_FALSE(server_.Logins()[0].accepted);
  EXPECT_EQ(device_->LiveUsers(), 0);
  EXPECT_EQ(Ptz("Command=Left"), DeviceResult::Failed);
}

TEST_F(NativeDevice, SendsPtzInTheServersOwnCodesByteForByte) {
  EXPECT_EQ(Ptz("Command=Left&Speed=5"), DeviceResult::Failed);  // no live video yet
  ASSERT_EQ(Connect(), DeviceResult::Done);
  struct Case {
    std::string_view query;
    uint16_t code;
    ByteVector payload;
  };
  // The 0x2002 payload holds pan, tilt and zoom as signed bytes, with right, up and tele positive.
  // A speed is scaled by 127 / 10 and cut off: 5 gives 63 (0x3F, or 0xC1 for -63), 1 gives 12, and
  // 10 gives 127. A missing speed, 0 and 11 all act as 5. Preset 300 is 0x12C and keeps its low
  // byte, 0x2C. Command names ignore case, but the refused "command=Left" below shows that
  // parameter names do not.
  const Case cases[] = {
      {"Command=Left&Speed=5", 0x2002, {0xC1, 0, 0, 0}},
      {"Command=left&Speed=0", 0x2002, {0xC1, 0, 0, 0}},
      {"Command=Right&Speed=11&Protocol=internal", 0x2002, {0x3F, 0, 0, 0}},
      {"Command=Up", 0x2002, {0, 0x3F, 0, 0}},
      {"Command=Down&Speed=1", 0x2002, {0, 0xF4, 0, 0}},
      {"Command=LeftUp&Speed=10", 0x2002, {0x81, 0x7F, 0, 0}},
      {"Command=LeftDown&Speed=10", 0x2002, {0x81, 0x81, 0, 0}},
      {"Command=RightUp&Speed=2", 0x2002, {0x19, 0x19, 0, 0}},
      {"Command=RightDown&Speed=2", 0x2002, {0x19, 0xE7, 0, 0}},
      {"Command=Tele&Speed=10", 0x2002, {0, 0, 0x7F, 0}},
      {"Command=Wide&Speed=3", 0x2002, {0, 0, 0xDA, 0}},
      {"Command=FocusIn&Speed=5", 0x2001, {0x3F}},
      {"Command=FocusOut&Speed=5", 0x2001, {0xC1}},
      {"Command=WiperOn", 0x4001, {1}},
      {"Command=WiperOff", 0x4002, {1}},
      {"Command=PresetSet&PresetNo=7", 0x1020, {7}},
      {"Command=PresetMove&PresetNo=300", 0x1021, {0x2C}},
      {"Command=Left&Stop=1", 0x2002, {0, 0, 0, 0}},
      {"Command=Tele&Stop=1", 0x2002, {0, 0, 0, 0}},
      {"Command=FocusIn&Stop=1", 0x2001, {0}},
  };
  std::vector<ByteVector> expected;
  for (const Case& test : cases) {
    EXPECT_EQ(Ptz(test.query), DeviceResult::Done) << test.query;
    expected.push_back(Pctl(test.code, test.payload));
  }
  // What the server does not have is refused and sends nothing.
  for (const std::string_view refused : {"Command=IrisOpen", "Command=IrisClose", "command=Left",
                                         "Command=Left&Protocol=Other", "Command=Spin"}) {
    EXPECT_EQ(Ptz(refused), DeviceResult::Failed) << refused;
  }
  ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() >= expected.size(); }));
  // Compares the whole list in order, so a message from a refused command that had arrived would
  // show up as an extra entry.
  EXPECT_EQ(PtzMessages(), expected);
  // The refused request for another protocol has not changed the one in use.
  EXPECT_EQ(device_->ProtocolName(), "Internal");
}

TEST_F(NativeDevice, SendsRawSerialFramesAndQueuedPtzOnTheLiveSession) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  const ByteVector frame{0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25};
  // Here the last argument picks the line: 0 sends the frame as 0x7000 and 1 as 0x7001. The bytes
  // pass through unchanged.
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ_RAW, 0, ToParam(frame.data()), frame.size(), 0),
            DeviceResult::Done);
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ_RAW, 1, ToParam(frame.data()), frame.size(), 1),
            DeviceResult::Done);
  const ByteVector large(1025, 1);
  // An oversized frame and an empty one are refused outright and leave no message, as the full
  // list at the end of the test confirms.
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ_RAW, 0, ToParam(large.data()), large.size()),
            DeviceResult::Failed);
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ_RAW, 0, ToParam(frame.data()), 0),
            DeviceResult::Failed);

  const size_t before = host_.Results().size();
  {
    std::string query = "Command=WiperOn";
    EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ, 0, ToParam(query.c_str()), 0, 1),
              DeviceResult::Done);
    // A queued command may run after PostCommand has returned, so it must not depend on the
    // caller's buffer. Overwriting the text here would turn WiperOn into nonsense if it did.
    query.assign("overwritten by the caller");
  }
  ASSERT_TRUE(WaitUntil([&] { return host_.Results().size() > before; }));
  EXPECT_THAT(host_.Results().back(), Pair(DEVCMD_PTZ, DeviceResult::Done));
  ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() >= 3; }));
  EXPECT_THAT(PtzMessages(),
              ElementsAre(Pctl(0x7000, frame, 0), Pctl(0x7001, frame, 1), Pctl(0x4001, {1}, 0)));
}

TEST_F(NativeDevice, ReturnsHomeOnceAfterTheRestAndOnlyWhileLiveVideoHasBeenConnected) {
  const std::string home = "Protocol=Internal&PresetNo=4&HomeDwell=1&Port=RS485";
  // Without the text that names the preset there is nothing to store.
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_SET_HOME_PRESET, 0, 1), DeviceResult::Failed);
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_SET_HOME_PRESET, 0, 1, ToParam(home.c_str())),
            DeviceResult::Done);
  // The 0 switches the return on; the 1 used later in this test switches it off.
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_HOME_DWELL, 0, 0), DeviceResult::Done);
  // Moves the clock well past the dwell, so the return is already due when live video is first
  // connected.
  Clock::Advance(10s);
  Clock::Sleep(300ms);  // idle checks before the first connect return nothing
  ASSERT_EQ(Connect(), DeviceResult::Done);
  const ByteVector homeMove = Pctl(0x1021, {4});
  // The dwell of 1 is kept as 3, so the due return comes at once, and once.
  ASSERT_TRUE(WaitUntil([&] { return !PtzMessages().empty(); }));
  EXPECT_THAT(PtzMessages(), ElementsAre(homeMove));

  ASSERT_EQ(Ptz("Command=Left&Stop=1"), DeviceResult::Done);
  // The stop starts a new rest, which earns a second return. That makes three messages: return,
  // stop, return.
  ASSERT_TRUE(test::HurryUntil([&] { return PtzMessages().size() >= 3; }));
  EXPECT_THAT(PtzMessages(), ElementsAre(homeMove, Pctl(0x2002, {0, 0, 0, 0}), homeMove));
  // A move cancels the rest; switched off, a rest brings no return.
  ASSERT_EQ(Ptz("Command=Right"), DeviceResult::Done);
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_HOME_DWELL, 0, 1), DeviceResult::Done);
  ASSERT_EQ(Ptz("Command=Right&Stop=1"), DeviceResult::Done);
  Clock::Advance(10s);
  Clock::Sleep(300ms);
  // The three from before plus the move and its stop. A sixth would be a return despite the
  // switch.
  EXPECT_EQ(PtzMessages().size(), 5u);
}

// A WQRT-417ZM camera's answer to the initialisation, which switches it to the newer zoom frames,
// and an acknowledgement of a command, which is any other bytes.
const ByteVector kWqrtInitialise = HexBytes("A0 0E 48 09 01 C5 8D 00 00 00 52 41 34 A5");
// The second byte of a WQRT-417ZM frame is the length of the whole frame, here 0x0F for 15 bytes,
// and 0xA5 ends it.
const ByteVector kWqrtInitialised = HexBytes("A0 0F 68 C5 8D 00 00 00 00 00 00 00 00 00 A5");
const ByteVector kWqrtAcknowledge = HexBytes("A0 05 06 AB A5");

TEST_F(NativeDevice, SendsTheSerialProtocolsByteForByteOnTheLineThatThePortNames) {
  // The answer has to be in place before the first WQRT-417ZM command, which sends the
  // initialisation and waits for its reply.
  server_.AnswerSerial(kWqrtInitialise, {kWqrtInitialised});
  struct Case {
    std::string_view query;
    uint16_t code;
    std::vector<std::string_view> frames;
  };
  // Port=RS485 sends as 0x7000; RS232 or no port as 0x7001. Pelco-D ends with the sum of the bytes
  // after FF: 01 + 04 + 20 = 25. SPD-3750 ends with the inverted sum of the bytes between A0 and
  // AF: 01 + 02 + 30 = 33, inverted CC. WQRT-417ZM writes the low byte of the sum of all earlier
  // bytes as two hex characters before A5: a stop sums to E2, sent as 45 32. Its speeds are hex
  // text too, "FF9C" being -100 for left.
  const Case cases[] = {
      {"Protocol=Pelco-D&Command=Left&Speed=5&Port=RS485", 0x7000, {"FF 01 00 04 20 00 25"}},
      {"Protocol=pelco-d&Command=RightUp&Speed=10&Port=rs485", 0x7000, {"FF 01 00 0A 3F 3F 89"}},
      {"Protocol=Pelco-D&Command=Tele&Speed=5",
       0x7001,
       {"FF 01 00 25 00 11 37 FF 01 00 20 00 00 21"}},
      {"Protocol=Pelco-D&Command=FocusIn", 0x7001, {"FF 01 00 27 00 11 39 FF 01 01 00 00 00 02"}},
      {"Protocol=Pelco-D&Command=IrisOpen&Port=RS232", 0x7001, {"FF 01 02 00 00 00 03"}},
      {"Protocol=Pelco-D&Command=Up&Stop=1", 0x7001, {"FF 01 00 00 00 00 01"}},
      {"Protocol=Pelco-D&Command=PresetMove&PresetNo=3", 0x7001, {"FF 01 00 07 00 03 0B"}},
      {"Protocol=SPD-3750&Command=Right&Speed=5", 0x7001, {"A0 01 00 00 02 30 00 00 00 AF CC"}},
      {"Protocol=SPD-3750&Command=Tele&Speed=9", 0x7001, {"A0 01 00 00 20 00 00 08 00 AF D6"}},
      {"Protocol=SPD-3750&Command=PresetSet&PresetNo=2",
       0x7001,
       {"A0 01 00 00 03 02 00 00 00 AF F9"}},
      {"Protocol=SPD-3750&Command=Down&Stop=1&Port=RS485",
       0x7000,
       {"A0 01 00 00 00 00 00 00 00 AF FE"}},
      // The first WQRT-417ZM command of a session initialises the camera.
      {"Protocol=WQRT-417ZM&Command=Left&Speed=1",
       0x7001,
       {"A0 0E 48 09 01 C5 8D 00 00 00 52 41 34 A5", "A0 0E 34 46 46 39 43 00 00 00 00 45 41 A5"}},
      {"Protocol=WQRT-417ZM&Command=RightDown&Speed=5",
       0x7001,
       {"A0 0E 34 31 33 38 38 31 33 38 38 38 41 A5"}},
      {"Protocol=WQRT-417ZM&Command=Tele", 0x7001, {"A0 0E 48 09 01 C5 5F 02 00 00 26 34 43 A5"}},
      {"Protocol=WQRT-417ZM&Command=Tele&Stop=1",
       0x7001,
       {"A0 0E 48 09 01 C5 5F 0C 00 00 30 36 30 A5"}},
      {"Protocol=WQRT-417ZM&Command=Left&Stop=1",
       0x7001,
       {"A0 0E 34 00 00 00 00 00 00 00 00 45 32 A5"}},
  };
  ASSERT_EQ(Connect(), DeviceResult::Done);
  std::vector<ByteVector> expected;
  size_t acknowledgements = 0;
  for (const Case& test : cases) {
    for (const std::string_view frame : test.frames) {
      // Frames are listed one by one because Pelco-D zoom and focus, and the first WQRT-417ZM
      // command, send two messages for a single query.
      expected.push_back(Pctl(test.code, HexBytes(frame)));
      // The camera acknowledges each WQRT-417ZM command, and the device waits for that.
      if (test.query.find("WQRT") != std::string_view::npos && HexBytes(frame) != kWqrtInitialise) {
        server_.AnswerSerial(HexBytes(frame), {kWqrtAcknowledge});
        // Comes to five, one for each WQRT-417ZM frame apart from the initialisation, which has
        // its own answer.
        ++acknowledgements;
      }
    }
  }
  const Clock::TimePoint start = Clock::Now();
  for (const Case& test : cases) EXPECT_EQ(Ptz(test.query), DeviceResult::Done) << test.query;
  EXPECT_LT(Clock::Now() - start, 5s) << "a WQRT-417ZM command waited for a given answer";
  EXPECT_EQ(device_->ProtocolName(), "WQRT-417ZM");
  // What a protocol lacks is refused and sends nothing.
  for (const std::string_view refused :
       {"Protocol=Pelco-D&Command=WiperOn", "Protocol=SPD-3750&Command=IrisOpen",
        "Protocol=WQRT-417ZM&Command=FocusIn", "Protocol=WQRT-417ZM&Command=PresetMove&PresetNo=1",
        "Protocol=Pelco-D&Command=PresetMove&UseSoftwarePreset=1&PresetNo=1,2"}) {
    // The last query asks for a software preset with two numbers, but such a preset needs pan,
    // tilt and zoom.
    EXPECT_EQ(Ptz(refused), DeviceResult::Failed) << refused;
  }
  ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() >= expected.size(); }));
  EXPECT_EQ(PtzMessages(), expected);
  // The initialisation's answer is taken; the acknowledgements are the camera's own data.
  ASSERT_TRUE(
      WaitUntil([&] { return host_.Count(FrameRecordType::SerialData) >= acknowledgements; }));
  for (const auto& record : host_.Records(FrameRecordType::SerialData)) {
    EXPECT_EQ(record.data, kWqrtAcknowledge);
    EXPECT_TRUE(record.rs232);
  }

  // A new session initialises the camera again.
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  EXPECT_EQ(Ptz("Protocol=WQRT-417ZM&Command=Left&Stop=1"), DeviceResult::Done);
  // Two more: the initialisation and then the stop that was asked for. The first of them stands at
  // index expected.size().
  ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() >= expected.size() + 2; }));
  EXPECT_EQ(PtzMessages()[expected.size()], Pctl(0x7001, kWqrtInitialise));
}

TEST_F(NativeDevice, SetsASoftwarePresetFromTheCamerasRepliesAndMovesBackToIt) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  // Queued, so that the test can hurry the waits of a camera that never answers.
  std::array<int32_t, 3> unknown{-1, -1, -1};
  const size_t before = host_.Results().size();
  const std::string silent = "Protocol=Pelco-D&Command=PresetSet&UseSoftwarePreset=1&Port=RS485";
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ, kChannel, ToParam(silent.c_str()),
                                 ToParam(unknown.data()), 1),
            DeviceResult::Done);
  // The failure shows up only after the device has given up waiting for replies, which the hurried
  // clock brings forward.
  ASSERT_TRUE(test::HurryUntil([&] { return host_.Results().size() > before; }));
  EXPECT_THAT(host_.Results().back(), Pair(DEVCMD_PTZ, DeviceResult::Failed));
  // A failed query leaves the caller's positions as they were.
  EXPECT_THAT(unknown, ElementsAre(-1, -1, -1));

  // Pelco-D: one query and one whole reply for each axis.
  server_.AnswerSerial(HexBytes("FF 01 00 51 00 00 52"), {HexBytes("FF 01 00 59 12 34 A0")});
  // The tilt query. Replies carry the position in their fifth and sixth bytes, high byte first, so
  // 05 67 is read as 0x0567.
  server_.AnswerSerial(HexBytes("FF 01 00 53 00 00 54"), {HexBytes("FF 01 00 5B 05 67 C8")});
  server_.AnswerSerial(HexBytes("FF 01 00 55 00 00 56"), {HexBytes("FF 01 00 5D 00 89 E7")});
  std::array<int32_t, 3> pelco{-1, -1, -1};
  EXPECT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ, kChannel, ToParam(silent.c_str()),
                                 ToParam(pelco.data())),
            DeviceResult::Done);
  EXPECT_THAT(pelco, ElementsAre(0x1234, 0x0567, 0x89));

  // WQRT-417ZM, initialised: the pan and tilt reply comes in two pieces.
  server_.AnswerSerial(kWqrtInitialise, {kWqrtInitialised});
  // The positions are four hex characters each: 30 34 44 32 is "04D2", or 1234, and 30 31 30 30 is
  // "0100", or 256. The length byte 0x0F promises 15 bytes and the first piece has 8, so the
  // device must keep it and wait for the other 7.
  server_.AnswerSerial(HexBytes("A0 06 40 45 36 A5"),
                       {HexBytes("A0 0F 60 00 30 34 44 32"), HexBytes("30 31 30 30 00 00 A5")});
  // The zoom answer is binary and not text: 01 2C is 300.
  server_.AnswerSerial(HexBytes("A0 0E 48 09 01 C5 36 00 00 00 FB 46 36 A5"),
                       {HexBytes("A0 0F 68 C5 36 00 00 01 2C 00 00 00 00 00 A5")});
  std::array<int32_t, 3> wqrt{-1, -1, -1};
  EXPECT_EQ(Ptz("Protocol=WQRT-417ZM&Command=PresetSet&UseSoftwarePreset=1", wqrt.data()),
            DeviceResult::Done);
  EXPECT_THAT(wqrt, ElementsAre(1234, 256, 300));
  // Replies to the device's own queries are used up by it and must not be passed on as serial data
  // of the camera.
  EXPECT_EQ(host_.Count(FrameRecordType::SerialData), 0u) << "a reply reached the host";

  const size_t sent = PtzMessages().size();
  // The positions just read become the preset number, "1234,256,300", so the move must send the
  // same values back.
  const std::string move = "Protocol=WQRT-417ZM&Command=PresetMove&UseSoftwarePreset=1&PresetNo=" +
                           FormatString("%d,%d,%d", wqrt[0], wqrt[1], wqrt[2]);
  // Queued, so this thread is free to hurry the clock through the waits of the move.
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_PTZ, kChannel, ToParam(move.c_str()), 0, 1),
            DeviceResult::Done);
  // Zoom takes a pair of frames, one with the value 01 2C (300) and one to commit it, and the
  // device sends the pair twice.
  const ByteVector set = Pctl(0x7001, HexBytes("A0 0E 48 09 01 C5 49 01 2C 00 3B 37 36 A5"));
  const ByteVector commit = Pctl(0x7001, HexBytes("A0 0E 48 09 01 C5 4D 00 00 00 12 32 34 A5"));
  // Six messages make up the move: a stop, the pan and tilt frame with "04D2" and "0100" in it,
  // and the two zoom pairs.
  ASSERT_TRUE(test::HurryUntil([&] { return PtzMessages().size() >= sent + 6; }));
  const std::vector<ByteVector> messages = PtzMessages();
  EXPECT_THAT(std::vector(messages.begin() + static_cast<ptrdiff_t>(sent), messages.end()),
              ElementsAre(Pctl(0x7001, HexBytes("A0 0E 34 00 00 00 00 00 00 00 00 45 32 A5")),
                          Pctl(0x7001, HexBytes("A0 13 35 30 34 44 32 30 31 30 30 32 33 32 38 00 "
                                                "35 32 A5")),
                          set, commit, set, commit));
  // The first result after the starting count belongs to the silent camera, so one more is awaited
  // for the move.
  ASSERT_TRUE(test::HurryUntil([&] { return host_.Results().size() > before + 1; }));
  EXPECT_THAT(host_.Results().back(), Pair(DEVCMD_PTZ, DeviceResult::Done));
}

TEST_F(NativeDevice, RunsATourUntilItsStopOrAnyOtherCommandAndReturnsHomeOnlyAfterIt) {
  const std::string home = "PresetNo=9&HomeDwell=3";
  ASSERT_EQ(device_->PostCommand(kKey, DEVCMD_SET_HOME_PRESET, 0, 1, ToParam(home.c_str())),
            DeviceResult::Done);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  EXPECT_EQ(Ptz("Command=PresetTourStop"), DeviceResult::Done) << "without a tour";
  // A start without a list is accepted but begins no tour.
  EXPECT_EQ(Ptz("Command=PresetTourStart"), DeviceResult::Done);
  EXPECT_FALSE(device_->HasTour());

  // Presets 1, 2, 3 and 1 again; no home return while the tour runs, though each visit rests.
  ASSERT_EQ(Ptz("Command=PresetTourStart&TourList=1,5|2,0|3"), DeviceResult::Done);
  ASSERT_TRUE(device_->HasTour());
  ASSERT_TRUE(test::HurryUntil([&] { return PtzMessages().size() >= 4; }));
  // Copied before the stop, so that the check for home returns covers just what was sent while the
  // tour ran.
  const std::vector<ByteVector> visits = PtzMessages();
  EXPECT_EQ(Ptz("Command=PresetTourStop"), DeviceResult::Done);
  EXPECT_FALSE(device_->HasTour());
  EXPECT_THAT(
      std::vector(visits.begin(), visits.begin() + 4),
      ElementsAre(Pctl(0x1021, {1}), Pctl(0x1021, {2}), Pctl(0x1021, {3}), Pctl(0x1021, {1})));
  // The visits are hurried past the home dwell of 3, so a return to preset 9 would have had time
  // to slip in.
  for (const ByteVector& visit : visits) EXPECT_NE(visit, Pctl(0x1021, {9}));
  // After the tour the last visit's rest brings the camera home.
  ASSERT_TRUE(test::HurryUntil([&] { return PtzMessages().back() == Pctl(0x1021, {9}); }));

  // Any command of the host's own ends a tour, and so does the end of live video.
  ASSERT_EQ(Ptz("Command=PresetTourStart&TourList=5"), DeviceResult::Done);
  // The command is refused for its protocol, and the tour ends all the same.
  EXPECT_EQ(Ptz("Command=Left&Protocol=Unknown"), DeviceResult::Failed);
  EXPECT_FALSE(device_->HasTour());
  ASSERT_EQ(Ptz("Command=PresetTourStart&TourList=6"), DeviceResult::Done);
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  EXPECT_FALSE(device_->HasTour());
}

TEST_F(NativeDevice, StopsATourInTheMiddleOfItsLongMoveOnlyOnceTheMoveIsDone) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  // A Pelco-D software preset moves pan, tilt and zoom one after the other, seconds apart.
  const ByteVector pan = Pctl(0x7001, HexBytes("FF 01 00 4B 00 0A 56"));
  const ByteVector zoom = Pctl(0x7001, HexBytes("FF 01 00 4F 00 1E 6E"));
  // The entry gives pan 10, tilt 20 and zoom 30, then a dwell of 3, so one visit sends three
  // messages.
  const std::string tour =
      "Protocol=Pelco-D&UseSoftwarePreset=1&Command=PresetTourStart&"
      "TourList=10,20,30,3";
  // A stop from the host waits for the move under way, whichever thread stops the tour.
  for (const bool byDeletion : {false, true}) {
    ASSERT_EQ(Ptz(tour), DeviceResult::Done);
    const size_t before = PtzMessages().size();
    ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() > before; }));
    EXPECT_EQ(PtzMessages().back(), pan);
    // Written by the stopper and polled by this thread, hence atomic. The plain result is read
    // only after the join.
    std::atomic<bool> stopped = false;
    DeviceResult result = DeviceResult::Unreachable;
    // The stop blocks until the move is finished, and the move waits on the clock. It needs a
    // thread of its own, or nobody would be left to hurry that clock.
    std::thread stopper([&] {
      // Deletion has to be the second round, as the device is not made again afterwards.
      if (byDeletion) {
        device_.reset();
        result = DeviceResult::Done;
      } else {
        result = Ptz("Command=PresetTourStop");
      }
      stopped = true;
    });
    ASSERT_TRUE(test::HurryUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_EQ(result, DeviceResult::Done);
    // Pan, tilt and zoom must all have gone out, with zoom last, even though the stop came after
    // pan.
    ASSERT_TRUE(WaitUntil([&] { return PtzMessages().size() >= before + 3; }));
    EXPECT_EQ(PtzMessages().back(), zoom);
  }
  Clock::Advance(10s);
  Clock::Sleep(300ms);
  // Two rounds of three messages each. The 10 seconds are longer than the dwell, so a surviving
  // tour would have sent its next visit.
  EXPECT_EQ(PtzMessages().size(), 6u) << "the tour went on after its stop";
}

TEST_F(NativeDevice, EndsCleanlyWhenTheServerCutsTheSessionOrTheDeviceGoesMidStream) {
  ASSERT_EQ(Connect(), DeviceResult::Done);
  server_.Cut();
  // The user count outlives the cut session, so the host still disconnects, and that must succeed.
  // The connect that follows logs in afresh, which makes two logins.
  EXPECT_EQ(Queued(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
  ASSERT_EQ(Connect(), DeviceResult::Done);
  EXPECT_EQ(server_.Logins().size(), 2u);

  std::atomic<bool> streaming = true;
  std::thread sender([&] {
    const ByteVector frame(3000, 0x42);
    // Stops at the flag or as soon as a send fails, which is how the loop can end once the device
    // has closed the session.
    while (streaming && server_.SendVideo(FourCC("MJPG"), 'H', frame)) {
      server_.SendSerial(ByteVector(80, 1));
      server_.SendStatus(kelvaro::kMotionBit);
      server_.SendStatus(0);
    }
  });
  // Waits for a steady flow of frames, so the deletion lands in the middle of traffic.
  WaitForRecords(FrameRecordType::Video, 50);
  // The device goes before the flag is cleared. The other way round, the stream might already have
  // dried up and the deletion would prove little.
  device_.reset();
  streaming = false;
  sender.join();
  EXPECT_TRUE(server_.WaitForNoSession());
}

}  // namespace
}  // namespace corvana
