/*
 * Tests a recorder playback device against a scripted HTTP server. The fixture starts the server
 * and device, posts commands with their arguments packed as integers, and reads back two things:
 * the paths the server was asked for and the records the host's callback received. Searches and
 * previews return their results to the caller, whereas play and method replies are read in the
 * background, so the tests wait for frames, requests or a closed connection before they compare.
 * The last test sends the same commands through the device manager.
 */
#include "devices/recorder/recorder_playback.h"

#include <gmock/gmock.h>

#include <mutex>

#include "devices/device_manager.h"
#include "devices/recorder/recorder_frames.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::Encode;
using test::Last;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::TestFrame;
using test::Video;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr char kKey[] = "nvr";
// The start of most request queries: user and password come from the settings, the last value from
// the argument of DEVCMD_PB_START.
constexpr char kLogin[] = "id=admin&password=secret&use=tok";

// What the host was given of one record.
struct Delivered {
  FrameRecordType type;
  uint32_t route = 0, id = 0, stream = 0;
  int milliseconds = 0;
  bool end = false;
  std::string channelName;
  std::string name;

  // Compares every field, whereas the printed text below leaves out name; a difference in name
  // alone therefore prints two equal texts.
  bool operator==(const Delivered&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Delivered& d) {
    return out << static_cast<int>(d.type) << " " << d.route << "/" << d.id << "/" << d.stream
               << " " << d.milliseconds << (d.end ? " end " : " ") << d.channelName;
  }
};

// The host's frame callback. It keeps the records when told to, as a host may, and frees them
// itself.
class FrameHost {
 public:
  explicit FrameHost(bool keep = false) : keep_(keep) {}
  // Kept records belong to the host, so it must free them, and no callback may still arrive by
  // then.
  ~FrameHost() {
    for (FrameRecord* record : kept_) FreeFrameRecord(record);
  }

  HostCallbacks Callbacks() {
    // The callback is a plain function without captures, so the host travels in context as a
    // pointer. The object must therefore stay at its address and outlive the device.
    return {.frame = [](FrameRecord* record,
                        void* context) { return static_cast<FrameHost*>(context)->Take(*record); },
            .context = this};
  }
  std::vector<Delivered> Frames() const {
    const std::lock_guard guard(mutex_);
    return frames_;
  }
  size_t Count() const { return Frames().size(); }
  // Forgets what was given so far; kept records stay kept.
  void Forget() {
    const std::lock_guard guard(mutex_);
    frames_.clear();
  }

 private:
  int Take(FrameRecord& record) {
    const std::lock_guard guard(mutex_);
    frames_.push_back({record.type, record.route, record.id, record.stream,
                       record.localTime.wMilliseconds, record.endOfReply, record.secondName.Str(),
                       record.name.Str()});
    if (keep_) kept_.push_back(&record);
    // The result tells the caller who frees the record: after 1 it belongs to the host, after 0 it
    // stays with the caller.
    return keep_ ? 1 : 0;
  }

  const bool keep_;
  mutable std::mutex mutex_;
  std::vector<Delivered> frames_;
  std::vector<FrameRecord*> kept_;
};

ScriptedReply Frames(const std::vector<TestFrame>& frames) {
  ScriptedReply reply;
  // Each frame becomes a part of its own, sent one after the other.
  for (const TestFrame& frame : frames) reply.push_back({Encode(frame)});
  return reply;
}

ScriptedReply Http(std::string_view status, std::string_view body) {
  return {{std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body)}};
}

Delivered VideoOf(uint32_t route, uint32_t id, int milliseconds, std::string name,
                  bool end = false) {
  return {FrameRecordType::Video, route, id, 0, milliseconds, end, std::move(name), kKey};
}

class RecorderPlayback : public testing::Test {
 protected:
  void Serve(std::vector<ScriptedReply> replies, uint16_t port = 0) {
    // The old device goes first, so that it does not meet the end of the server it is still
    // connected to.
    device_.reset();
    server_ = std::make_unique<ScriptedHttpServer>(std::move(replies));
    DeviceSettings settings;
    settings.key = kKey;
    settings.type = DeviceType::RecorderPlayback;
    settings.host = "127.0.0.1";
    // A port given by the test replaces the server's own, which lets a test aim the device at a
    // port where nobody listens.
    settings.port = port ? port : server_->Port();
    settings.user = "admin";
    settings.password = "secret";
    device_ = std::make_unique<CQuorvelKVTPB>(nullptr, settings, host_.Callbacks());
    Run(DEVCMD_PB_START, ToParam("tok"));
  }

  DeviceResult Run(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0,
                   uint64_t p4 = 0) {
    // Pointers are passed as integers, so whatever they point to has to live until this call
    // returns.
    return device_->PostCommand(kKey, code, p1, p2, p3, p4);
  }
  DeviceResult Map(std::string_view pairs, const char* name) {
    // The copy ends in a null character, which a string_view need not do, and lives until Run is
    // back.
    const std::string text(pairs);
    return Run(DEVCMD_PB_ADD_CHANNEL, ToParam(text.c_str()), ToParam(name));
  }
  DeviceResult Play(std::string_view extra, uint64_t direction = 1, uint64_t speed = 1,
                    uint64_t channel = 0) {
    const std::string text(extra);
    return Run(DEVCMD_PB_PLAY, ToParam(text.c_str()), direction, speed, channel);
  }
  DeviceResult Method(std::string_view method, uint64_t channel, bool closeFirst,
                      std::string_view extra = "time=1") {
    const std::string e(extra), m(method);
    return Run(DEVCMD_PB_METHOD, ToParam(e.c_str()), ToParam(m.c_str()), channel, closeFirst);
  }

  // The paths that the recorder was asked for, in order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const std::string& request : server_->Requests()) {
      // Takes the text between the first two spaces of the request, so a request line of GET /x
      // HTTP/1.1 gives /x.
      const size_t start = request.find(' ') + 1;
      paths.push_back(request.substr(start, request.find(' ', start) - start));
    }
    return paths;
  }
  bool WaitForRequests(size_t count) {
    return test::WaitUntil([&] { return server_->Requests().size() >= count; });
  }
  bool WaitForFrames(size_t count) {
    return test::WaitUntil([&] { return host_.Count() >= count; });
  }
  bool WaitForClose() {
    return test::WaitUntil([&] { return !device_->IsStreamConnected(); });
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // device ends before the server and the host that it uses.
  FrameHost host_{true};
  std::unique_ptr<ScriptedHttpServer> server_;
  std::unique_ptr<CQuorvelKVTPB> device_;
};

TEST_F(RecorderPlayback, SearchesTheMappedChannelsInMapOrder) {
  Serve({Http("HTTP/1.1 200 OK", "20240506"), Http("HTTP/1.1 200 OK", "07,08")});
  // The top byte of disp_ch is the route and the rest is the id: 16777217 is 01000001 hex, route 1
  // and id 1.
  EXPECT_EQ(Map("disp_ch=16777217&dev_ch=3&stream_ch=1", "Gate"), DeviceResult::Done);
  EXPECT_EQ(Map("disp_ch=2&dev_ch=0", "Door"), DeviceResult::Done);
  // Recorder channel 3 is mapped already, and a second mapping is refused rather than put in place
  // of the first.
  EXPECT_EQ(Map("disp_ch=9&dev_ch=3", "Again"), DeviceResult::Failed);
  EXPECT_EQ(Run(DEVCMD_PB_REMOVE_CHANNEL, 5), DeviceResult::Failed);
  // Starts at 7, so that the 0 expected below must have been written by the command.
  uint32_t state = 7;
  EXPECT_EQ(Run(DEVCMD_PB_GET_STATE, ToParam(&state)), DeviceResult::Done);
  EXPECT_EQ(state, 0u);

  std::string reply;
  EXPECT_EQ(Run(DEVCMD_PB_GET_CALENDAR, ToParam(&reply)), DeviceResult::Done);
  EXPECT_EQ(reply, "20240506");
  EXPECT_EQ(Run(DEVCMD_PB_FREE, ToParam(&reply)), DeviceResult::Done);
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(Run(DEVCMD_PB_REMOVE_CHANNEL, 0), DeviceResult::Done);
  EXPECT_EQ(Run(DEVCMD_PB_GET_HOUR, ToParam("date=20240506"), ToParam(&reply)), DeviceResult::Done);
  EXPECT_EQ(reply, "07,08");
  // Recorder channels count from 0 in the map and from 1 in the request, so 0 and 3 become 1,4.
  // They are sorted by recorder channel, not by the order in which they were added. Once channel 0
  // is removed, 4 is left.
  EXPECT_THAT(Paths(), ElementsAre(std::string("/playback/search.cgi?") + kLogin +
                                       "&method=get_calendar&type=255&channel=1,4",
                                   std::string("/playback/search.cgi?") + kLogin +
                                       "&method=get_hour&type=255&channel=4&date=20240506"));
}

TEST_F(RecorderPlayback, ASearchFailsOnAnErrorStatusALineBreakOrNoRecorder) {
  Serve({Http("HTTP/1.1 404 Not Found", "no such method")});
  std::string reply = "kept";
  EXPECT_EQ(Run(DEVCMD_PB_GET_FIRST, ToParam(&reply)), DeviceResult::Failed);
  // A line break in the argument could add a header to the request, so the command fails before
  // anything is sent; the count of one path below shows it.
  EXPECT_EQ(Run(DEVCMD_PB_GET_HOUR, ToParam("date=1\r\nX-Injected: 1"), ToParam(&reply)),
            DeviceResult::Failed);
  EXPECT_EQ(Run(DEVCMD_PB_GET_LAST, 0), DeviceResult::Failed);
  EXPECT_EQ(reply, "kept");
  EXPECT_EQ(Paths().size(), 1u);

  // The next server is created before the old one is destroyed, so it can't get the same port. The
  // device is then aimed at the old port, where nobody listens any more.
  const uint16_t closedPort = server_->Port();
  Serve({}, closedPort);
  server_.reset();
  EXPECT_EQ(Run(DEVCMD_PB_GET_CALENDAR, ToParam(&reply)), DeviceResult::Failed);
}

TEST_F(RecorderPlayback, PreviewReadsAtMostTwoFramesPerMappedChannel) {
  // Two mapped channels allow four frames, so the fifth, e, is not read although there is room for
  // ten records. The frame of channel 8 is not mapped but still counts as one of the four.
  Serve({Frames({Video(0, 25, "a"), Video(3, 25, "b"), Video(8, 25, "c"), Video(0, 25, "d"),
                 Video(0, 25, "e")})});
  Map("disp_ch=1&dev_ch=0", "Door");
  Map("disp_ch=33554435&dev_ch=3", "Gate");
  std::vector<FrameRecord> records(10);
  // A route of 99 marks records that the preview has not filled in.
  for (FrameRecord& record : records) record.route = 99;
  // Goes in as the number of records available and comes back as the number of frames read.
  int32_t count = 10;
  EXPECT_EQ(Run(DEVCMD_PB_PREVIEW, ToParam("time=1"), ToParam(records.data()), ToParam(&count)),
            DeviceResult::Done);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(AsText(records[0].Video().data.View()), "a");
  EXPECT_EQ(records[1].route, 2u);
  EXPECT_EQ(records[1].id, 3u);
  EXPECT_EQ(records[1].secondName.View(), "Gate");
  EXPECT_EQ(records[1].name.View(), kKey);
  EXPECT_EQ(records[2].route, 99u);  // not a mapped channel
  EXPECT_EQ(records[2].type, FrameRecordType::None);
  EXPECT_EQ(AsText(records[3].Video().data.View()), "d");
  EXPECT_EQ(records[4].route, 99u);
  EXPECT_THAT(Paths(), ElementsAre(std::string("/playback/playback.cgi?") + kLogin +
                                   "&method=preview&type=255&channel=1,4&time=1"));
}

TEST_F(RecorderPlayback, PreviewEndsAtTheLastFrameAndCountsWhatABrokenReplyGave) {
  // A frame's header is 72 bytes long, so 50 bytes end in the middle of it.
  const std::string broken = Encode(Video(0, 25, "cut")).substr(0, 50);
  // The last-frame flag ends the first reply after two frames. The second breaks off inside its
  // second frame, and the third starts with a type that is refused. A failure still reports the
  // frames read before it.
  for (const auto& [reply, result, frames] :
       {std::tuple{Frames({Video(0, 25), Last(Video(0, 25)), Video(0, 25)}), DeviceResult::Done, 2},
        std::tuple{ScriptedReply{{Encode(Video(0, 25))}, {broken, {}, true}}, DeviceResult::Failed,
                   1},
        std::tuple{ScriptedReply{{Encode({.type = 9})}}, DeviceResult::Failed, 0}}) {
    Serve({reply});
    Map("disp_ch=1&dev_ch=0", "Door");
    Map("disp_ch=2&dev_ch=1", "Gate");
    std::vector<FrameRecord> records(4);
    int32_t count = 4;
    EXPECT_EQ(Run(DEVCMD_PB_PREVIEW, 0, ToParam(records.data()), ToParam(&count)), result);
    EXPECT_EQ(count, frames);
  }
}

TEST_F(RecorderPlayback, PlayHandsEachFrameToTheHostWithMadeUpMilliseconds) {
  // The mark says it is the last frame, which a mark never is.
  Serve({Frames({Video(0, 25), Last({.type = 6, .channel = 5}), Video(7, 25), Last(Video(0, 25))}),
         Frames({Last(Video(1, 25))})});
  // 16777221 is 01000005 hex, so Door is route 1 and id 5.
  Map("disp_ch=16777221&dev_ch=0&stream_ch=0", "Door");
  Map("disp_ch=6&dev_ch=1", "Gate");
  // Direction 1 at speed 4 asks for fastforward with interval=1. With channel 0 the request names
  // all the mapped channels.
  EXPECT_EQ(Play("time=1", 1, 4), DeviceResult::Done);
  // Four frames make five records, because the mark is given out once for each of the two mapped
  // channels.
  ASSERT_TRUE(WaitForFrames(5));
  // Direction 0 asks for backward, and a channel other than 0 is sent as it is in place of the
  // mapped ones.
  EXPECT_EQ(Play("time=2", 0, 1, 5), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(6));
  // A mark goes to every mapped channel; a frame of no mapped channel reaches the host empty.
  const Delivered doorMark{FrameRecordType::RecorderMark, 1, 5, 0, 0, true, "Door", kKey};
  const Delivered gateMark{FrameRecordType::RecorderMark, 0, 6, 0, 0, true, "Gate", kKey};
  const Delivered unmapped{FrameRecordType::None, 0, 0, 0, 0, false, "", kKey};
  // The second frame of channel 0 is stamped 40, since 25 frames a second are 1000 / 25 = 40
  // milliseconds apart. The marks carry the end flag to the host, yet the frames after them in the
  // same reply are still read.
  EXPECT_THAT(host_.Frames(),
              ElementsAre(VideoOf(1, 5, 0, "Door"), doorMark, gateMark, unmapped,
                          VideoOf(1, 5, 40, "Door", true), VideoOf(0, 6, 0, "Gate", true)));
  EXPECT_THAT(Paths(), ElementsAre(std::string("/playback/playback.cgi?") + kLogin +
                                       "&type=255&channel=1,2&time=1&method=fastforward&interval=1",
                                   std::string("/playback/playback.cgi?") + kLogin +
                                       "&type=255&channel=5&time=2&method=backward"));
}

TEST_F(RecorderPlayback, PlayAfterAMethodClearsTheRecorderFirst) {
  // The key frame's own 300 milliseconds are the starting point; the next frame at 10 a second
  // lies 100 later, at 400.
  TestFrame key = Video(0, 10, "k", true);
  key.time.millisecond = 300;
  // The empty reply in the middle answers the clear request that the device sends by itself
  // between the method and the play.
  Serve({Frames({key, Last(Video(0, 10))}), {}, Frames({Last(Video(0, 10))})});
  Map("disp_ch=1&dev_ch=0", "Door");
  EXPECT_EQ(Method("step", 1, false), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(Play("time=1"), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_EQ(Run(DEVCMD_PB_CLEAR), DeviceResult::Done);
  // The request is seen by the server's thread, so it has to be waited for even though the command
  // is done.
  ASSERT_TRUE(WaitForRequests(4));
  EXPECT_THAT(host_.Frames(),
              ElementsAre(VideoOf(0, 1, 300, "Door"), VideoOf(0, 1, 400, "Door", true),
                          VideoOf(0, 1, 0, "Door", true)));
  const std::string clear =
      std::string("/playback/playback.cgi?") + kLogin + "&type=255&method=clear";
  EXPECT_THAT(Paths(), ElementsAre(std::string("/playback/playback.cgi?") + kLogin +
                                       "&type=255&method=step&channel=1&time=1",
                                   clear, HasSubstr("method=forward"), clear));
}

TEST_F(RecorderPlayback, ABrokenReplyEndsCleanlyAndTheNextRequestReconnects) {
  const std::string good = Encode(Video(0, 25));
  const std::pair<std::string, ScriptedReply> faults[] = {
      {"cut connection", {{good, {}, true}}},
      {"short frame", {{good}, {good.substr(0, 30), {}, true}}},
      {"bad frame type", {{good}, {Encode({.type = 8})}}},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    // The host serves all the rounds, so the frames of the round before have to go before the
    // counts below start again.
    host_.Forget();
    // The first reply gives one good frame and then fails. The other two show that the next play
    // connects again and that the one after it uses the same connection.
    Serve({fault, Frames({Last(Video(0, 25))}), Frames({Last(Video(0, 25))})});
    Map("disp_ch=1&dev_ch=0", "Door");
    EXPECT_EQ(Play("refresh=0&time=1"), DeviceResult::Done);
    ASSERT_TRUE(WaitForFrames(1));
    // Without this wait the next play could still find the broken connection open and would then
    // not ask for refresh=1.
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(Play("refresh=0&time=2"), DeviceResult::Done);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(Play("refresh=0&time=3"), DeviceResult::Done);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_THAT(host_.Frames(),
                ElementsAre(VideoOf(0, 1, 0, "Door"), VideoOf(0, 1, 0, "Door", true),
                            VideoOf(0, 1, 0, "Door", true)));
    // Only a new connection asks the recorder to start afresh.
    EXPECT_THAT(Paths(), ElementsAre(HasSubstr("refresh=1&time=1"), HasSubstr("refresh=1&time=2"),
                                     HasSubstr("refresh=0&time=3")));
  }
}

TEST_F(RecorderPlayback, AMethodThatClosesFirstStartsOnANewConnection) {
  Serve({Frames({Last(Video(0, 25))}), Frames({Last(Video(0, 25))})});
  Map("disp_ch=1&dev_ch=0", "Door");
  EXPECT_EQ(Play("refresh=0"), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(1));
  // The caller asks for refresh=0, but closing first means a new connection, so the request goes
  // out with refresh=1.
  EXPECT_EQ(Method("next", 1, true, "refresh=0"), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_THAT(Paths(),
              ElementsAre(HasSubstr("refresh=1"), HasSubstr("method=next&channel=1&refresh=1")));
  // Line breaks are refused in the extra text and in the method's name alike, and the count of
  // paths stays at two because nothing is sent.
  EXPECT_EQ(Method("step", 1, false, "time=1\r\nX: 1"), DeviceResult::Failed);
  EXPECT_EQ(Method("step\n", 1, false), DeviceResult::Failed);
  EXPECT_EQ(Play("time=1\r\n"), DeviceResult::Failed);
  EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(RecorderPlayback, AnIdleConnectionIsKeptAlive) {
  Serve({Frames({Last(Video(0, 25))}), {}});
  Map("disp_ch=1&dev_ch=0", "Door");
  EXPECT_EQ(Play("time=1"), DeviceResult::Done);
  ASSERT_TRUE(WaitForFrames(1));
  // Nobody sends a command here; the second request comes from the device itself once enough time
  // has passed on the clock.
  ASSERT_TRUE(test::HurryUntil([&] { return server_->Requests().size() >= 2; }, 1s));
  // The keepalive has neither the use value nor a channel, unlike the other playback requests.
  EXPECT_EQ(Paths()[1], "/playback/playback.cgi?id=admin&password=secret&keepalive=1");
  EXPECT_TRUE(device_->IsStreamConnected());
}

TEST_F(RecorderPlayback, APlayWithoutARecorderFails) {
  Serve({});
  const uint16_t closedPort = server_->Port();
  Serve({}, closedPort);
  server_.reset();
  EXPECT_EQ(Play("time=1"), DeviceResult::Failed);
  EXPECT_EQ(Method("step", 1, false), DeviceResult::Failed);
  EXPECT_EQ(Run(DEVCMD_PB_CLEAR), DeviceResult::Failed);
}

// A reply that goes on for longer than any test.
ScriptedReply Endless() {
  ScriptedReply reply;
  // 2000 frames with 20 ms before each take about 40 seconds, far longer than the stop may last.
  for (int frame = 0; frame < 2000; ++frame) reply.push_back({Encode(Video(0, 25)), 20ms});
  return reply;
}

TEST_F(RecorderPlayback, StopsInTheMiddleOfAReply) {
  // Both ways of stopping are tried. DEVCMD_STOP is followed by a wait for the thread's end, while
  // after DEVCMD_PB_STOP the thread must have ended by the time the command returns.
  for (const bool fromItsThread : {false, true}) {
    Serve({Endless()});
    Map("disp_ch=1&dev_ch=0", "Door");
    EXPECT_EQ(Play("time=1"), DeviceResult::Done);
    ASSERT_TRUE(WaitForFrames(3));
    const auto start = std::chrono::steady_clock::now();
    if (fromItsThread) {
      EXPECT_EQ(Run(DEVCMD_STOP), DeviceResult::Done);
      ASSERT_TRUE(device_->WaitForStop(5s));
    } else {
      EXPECT_EQ(Run(DEVCMD_PB_STOP), DeviceResult::Done);
      EXPECT_FALSE(device_->IsRunning());
    }
    // The limit proves that the stop breaks off the reading instead of waiting for the rest of the
    // reply.
    EXPECT_LT(test::Since(start), 1500ms);
    EXPECT_FALSE(device_->IsStreamConnected());
    const size_t delivered = host_.Count();
    EXPECT_EQ(Run(DEVCMD_PB_REMOVE_CHANNEL, 0), DeviceResult::Failed);  // the stop forgot it
    device_.reset();
    // No frame may reach the host between the stop and the end of the device.
    EXPECT_EQ(host_.Count(), delivered);
  }
}

TEST(RecorderThroughTheManager, TheManagerMakesARecorderAndForwardsItsCommands) {
  // Server, host and manager are declared in this order so that the manager, which uses the other
  // two, is destroyed first.
  const ScriptedHttpServer server({Frames({Video(0, 25), Last(Video(0, 25))})});
  FrameHost host;
  CJXW manager(host.Callbacks());
  DeviceSettings settings;
  settings.key = kKey;
  settings.type = DeviceType::RecorderPlayback;
  settings.host = "127.0.0.1";
  settings.port = server.Port();
  // The device has no name to be addressed by yet; it gets the key from the settings, and the
  // commands below use that.
  ASSERT_TRUE(manager.Command("", DEVCMD_CREATE_DEVICE, ToParam(&settings)));
  ASSERT_TRUE(manager.Command(kKey, DEVCMD_PB_START, ToParam("tok")));
  // Dispatch takes a whole record and writes the device's result into it. Its own return value
  // says only whether the command was passed on, so both are checked.
  CommandRecord map{
      .code = DEVCMD_PB_ADD_CHANNEL, .p1 = ToParam("disp_ch=1&dev_ch=0"), .p2 = ToParam("Door")};
  map.name = kKey;
  ASSERT_TRUE(manager.Dispatch(map));
  EXPECT_EQ(map.result, DeviceResult::Done);
  CommandRecord play{.code = DEVCMD_PB_PLAY, .p1 = ToParam("time=1"), .p2 = 1, .p3 = 1};
  play.name = kKey;
  ASSERT_TRUE(manager.Dispatch(play));
  EXPECT_EQ(play.result, DeviceResult::Done);
  ASSERT_TRUE(test::WaitUntil([&] { return host.Count() >= 2; }));
  EXPECT_THAT(host.Frames(),
              ElementsAre(VideoOf(0, 1, 0, "Door"), VideoOf(0, 1, 40, "Door", true)));
  // Deleting the device and shutting the manager down come before the last look at the requests,
  // so the single path shows that neither sends one of its own.
  EXPECT_TRUE(manager.Command(kKey, DEVCMD_DELETE_DEVICE));
  EXPECT_TRUE(manager.Shutdown());
  EXPECT_THAT(server.Requests(), ElementsAre(HasSubstr("use=tok&type=255&channel=1&time=1")));
}

}  // namespace
}  // namespace corvana
