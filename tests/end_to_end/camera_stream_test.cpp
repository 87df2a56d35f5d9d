// The device manager against a real camera: what reaches the host's frame callback must be whole
// pictures that FFmpeg decodes without a complaint.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devices/device_manager.h"
#include "devices/video_loss.h"
#include "end_to_end/test_camera.h"
#include "foundation/text/strings.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::CountingRelay;
using test::TestCamera;
using test::WaitUntil;

// The first 25 frames are enough for a verdict; a wait on this number sets a minimum, since more
// may arrive before they are taken.
constexpr size_t kFramesToDecode = 25;
constexpr std::string_view kUser = "viewer";
constexpr std::string_view kPassword = "open sesame";

// What the host's frame callback was handed.
class Host {
 public:
  // The lambda captures nothing so that it converts to a plain function pointer, and the context
  // carries the object instead. The Host therefore has to outlive the manager that holds these
  // callbacks; the tests declare it before the Stream, so it is destroyed after it.
  HostCallbacks Callbacks() {
    return {.frame =
                [](FrameRecord* record, void* context) {
                  static_cast<Host*>(context)->Take(*record);
                  return 0;
                },
            .context = this};
  }

  size_t Frames() const {
    const std::lock_guard guard(mutex_);
    return frames_.size();
  }
  // Empties the store under the lock, so Frames() counts from zero again and a later wait sees
  // only what came after this call.
  std::vector<ByteVector> TakeFrames() {
    const std::lock_guard guard(mutex_);
    return std::exchange(frames_, {});
  }
  // The states of the video-loss records, in order.
  std::vector<uint32_t> VideoStates() const {
    const std::lock_guard guard(mutex_);
    return states_;
  }

 private:
  void Take(const FrameRecord& record) {
    // The same lock guards the readers, because a test polls the counts while the callback is
    // still appending.
    const std::lock_guard guard(mutex_);
    if (record.type == FrameRecordType::Video) {
      const ByteView data = record.Video().data.View();
      // Copies the bytes, so a stored frame does not depend on the record once the callback has
      // returned.
      frames_.emplace_back(data.begin(), data.end());
    } else if (record.type == FrameRecordType::VideoLoss) {
      // State 1 is a loss and 0 a restore. Records of other types are dropped.
      states_.push_back(record.Event().state);
    }
  }

  mutable std::mutex mutex_;
  std::vector<ByteVector> frames_;
  std::vector<uint32_t> states_;
};

struct Credentials {
  std::string_view user;
  std::string_view password;
};

// The device that the display makes for one stream.
DeviceSettings CameraSettings(uint16_t port, std::string_view mount, RtspTransport transport,
                              Credentials credentials = {}) {
  DeviceSettings settings;
  // The precision arguments are needed because a string_view need not end in a null. Without
  // credentials the key simply starts with ":@".
  settings.key =
      FormatString("%.*s:%.*s@127.0.0.1:%d/%.*s", static_cast<int>(credentials.user.size()),
                   credentials.user.data(), static_cast<int>(credentials.password.size()),
                   credentials.password.data(), port, static_cast<int>(mount.size()), mount.data());
  settings.name = "Gate";
  settings.type = DeviceType::RtspCamera;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.user = credentials.user;
  settings.password = credentials.password;
  settings.channelCount = 1;
  // With one channel, only index 0 of the paths and transports is filled.
  settings.streamPaths[0] = mount;
  settings.transports[0] = transport;
  return settings;
}

// Opens the stream as the display does, and closes it with the test.
class Stream {
 public:
  // A constructor cannot use ASSERT macros, so both outcomes are stored and the test asserts
  // Opened() afterwards. The device has to exist before the connect command can name its key.
  Stream(Host& host, const DeviceSettings& settings)
      : manager_(host.Callbacks()), key_(settings.key.Str()) {
    created_ = manager_.CreateDevice(&settings);
    connected_ = manager_.Command(key_, DEVCMD_CONNECT_VIDEO);
  }
  // Disconnects before deleting, while the manager is still alive; the manager itself goes after
  // this body has run.
  ~Stream() {
    manager_.Command(key_, DEVCMD_DISCONNECT_VIDEO);
    manager_.DeleteDevice(key_);
  }

  // Tells only that both calls were accepted, not that the camera let the session in: with a wrong
  // password this still holds though no frame arrives.
  bool Opened() const { return created_ && connected_; }
  CJXW& Manager() { return manager_; }
  const std::string& Key() const { return key_; }

 private:
  CJXW manager_;
  std::string key_;
  bool created_ = false;
  bool connected_ = false;
};

// FFmpeg's verdict on the frames as one elementary stream: empty when every frame decoded without
// an error and the pictures move.
std::string DecodeFailure(const std::vector<ByteVector>& frames, std::string_view format) {
  const test::TempFolder folder;
  const std::string input = (folder.Path() / "frames").string(),
                    output = (folder.Path() / "frames.crc").string(),
                    log = (folder.Path() / "ffmpeg.log").string();
  {
    // The inner block closes the file, which flushes it before FFmpeg opens it.
    std::ofstream file(input, std::ios::binary);
    for (const ByteVector& frame : frames) {
      file.write(reinterpret_cast<const char*>(frame.data()),
                 static_cast<std::streamsize>(frame.size()));
    }
  }
  // At this log level the log stays empty unless there is an error, and -xerror makes an error end
  // the run. Passthrough keeps FFmpeg from duplicating or dropping pictures to even out the rate,
  // which would spoil the count below.
  const std::optional<int> status = test::RunProgram(
      {CORVANA_FFMPEG_PROGRAM, "-nostdin", "-v", "error", "-xerror", "-f", std::string(format),
       "-i", input, "-fps_mode", "passthrough", "-f", "framecrc", "-"},
      output, log);
  const std::string errors = test::ReadFile(log);
  // An empty status, from a program that did not start or was killed by a signal, also compares
  // unequal to 0 and counts as a failure.
  if (status != 0 || !errors.empty()) return "FFmpeg failed: " + errors;

  size_t pictures = 0;
  std::vector<std::string> crcs;
  std::istringstream lines(test::ReadFile(output));
  for (std::string line; std::getline(lines, line);) {
    // framecrc prints header lines starting with '#', then one line per picture that starts with
    // the stream index and ends with the checksum.
    if (!line.starts_with("0,")) continue;
    ++pictures;
    crcs.push_back(line.substr(line.rfind(',') + 1));
  }
  // std::unique removes only adjacent duplicates, hence the sort.
  std::ranges::sort(crcs);
  const auto distinct =
      static_cast<size_t>(std::distance(crcs.begin(), std::unique(crcs.begin(), crcs.end())));
  // Each record must give exactly one picture, and about half must differ, so a frozen picture
  // fails. With 25 pictures the bound is 25 / 2 = 12: 12 distinct ones pass, 11 do not.
  if (pictures != frames.size() || distinct < pictures / 2) {
    return FormatString("%zu records gave %zu pictures, %zu of them distinct", frames.size(),
                        pictures, distinct);
  }
  return {};
}

// The mount is the path asked of the camera and ffmpegFormat the name FFmpeg reads the stream by;
// they can differ, as with h265 and hevc.
struct StreamCase {
  const char* name;
  std::string_view mount;
  std::string_view ffmpegFormat;
  RtspTransport transport = RtspTransport::Tcp;
  std::string_view auth = "none";
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const StreamCase& stream, std::ostream* out) { *out << stream.name; }

// The camera's options for the authentication.
std::vector<std::string> AuthOptions(std::string_view auth) {
  if (auth == "none") return {};
  return {"--auth",           std::string(auth), "--user",
          std::string(kUser), "--password",      std::string(kPassword)};
}

class EachStream : public testing::TestWithParam<StreamCase> {};

TEST_P(EachStream, GivesRecordsThatFfmpegDecodes) {
  const StreamCase& param = GetParam();
  TestCamera camera(AuthOptions(param.auth));
  ASSERT_TRUE(camera.Start()) << camera.Errors();
  Host host;
  // The credentials are passed in the cases without authentication too, where the camera was
  // started without any.
  Stream stream(host,
                CameraSettings(camera.Port(), param.mount, param.transport, {kUser, kPassword}));
  ASSERT_TRUE(stream.Opened());

  ASSERT_TRUE(WaitUntil([&] { return host.Frames() >= kFramesToDecode; }, 20s))
      << host.Frames() << " frames; the camera said: " << camera.Errors();
  EXPECT_EQ(DecodeFailure(host.TakeFrames(), param.ffmpegFormat), "");
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Camera, EachStream,
    testing::Values(StreamCase{"H264", "h264", "h264"}, StreamCase{"H265", "h265", "hevc"},
                    StreamCase{"Jpeg", "jpeg", "mjpeg"}, StreamCase{"Mpeg4", "mpeg4", "m4v"},
                    StreamCase{"H264ThroughTheTunnel", "h264", "h264", RtspTransport::Http},
                    StreamCase{"H264UnderBasic", "h264", "h264", RtspTransport::Tcp, "basic"},
                    StreamCase{"H264UnderDigest", "h264", "h264", RtspTransport::Tcp, "digest"},
                    StreamCase{"H264ThroughTheTunnelUnderDigest", "h264", "h264",
                               RtspTransport::Http, "digest"}),
    [](const testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

// The relay sits between device and camera and counts connections, so three of them prove at least
// two new attempts after the first.
TEST(CameraSession, WithAWrongPasswordGivesNoFramesAndKeepsTrying) {
  TestCamera camera(AuthOptions("digest"));
  ASSERT_TRUE(camera.Start()) << camera.Errors();
  const CountingRelay relay(camera.Port());
  Host host;
  Stream stream(host, CameraSettings(relay.Port(), "h264", RtspTransport::Tcp, {kUser, "guess"}));
  ASSERT_TRUE(stream.Opened());

  // Every attempt is refused and the next follows once the pause has passed.
  ASSERT_TRUE(test::HurryUntil([&] { return relay.Connections() >= 3; }));
  EXPECT_EQ(host.Frames(), 0u);
}

// Restores the process-wide time-out that a test shortens.
class VideoLossTimeout : public testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so later tests in the process get the default
  // back.
  ~VideoLossTimeout() override { SetVideoLossTimeout(kDefaultVideoLossTimeout); }
};

TEST_F(VideoLossTimeout, ACameraKilledAndRestartedGivesOneLossOneRestoreAndFramesAgain) {
  TestCamera camera;
  ASSERT_TRUE(camera.Start()) << camera.Errors();
  Host host;
  Stream stream(host, CameraSettings(camera.Port(), "h264", RtspTransport::Tcp));
  ASSERT_TRUE(stream.Opened());
  ASSERT_TRUE(stream.Manager().Command(stream.Key(), DEVCMD_SET_VIDEO_LOSS_TIMEOUT, 1));
  // Frames must flow before the kill, so that what follows is a loss and not a stream that never
  // began.
  ASSERT_TRUE(WaitUntil([&] { return host.Frames() >= 5; }));

  camera.Kill();
  ASSERT_TRUE(WaitUntil([&] { return !host.VideoStates().empty(); }));
  EXPECT_EQ(host.VideoStates(), std::vector<uint32_t>{1});
  // Drops the frames from before the kill; the count and the decoding below then cover the new
  // session alone.
  host.TakeFrames();

  // The device keeps the port it was created with, so the camera has to come back on that port to
  // be found.
  ASSERT_TRUE(camera.Start()) << camera.Errors();
  ASSERT_TRUE(WaitUntil([&] { return host.Frames() >= kFramesToDecode; }));
  // Comparing the whole list also catches repeats: {1, 1, 0} or {1, 0, 1} would fail.
  EXPECT_EQ(host.VideoStates(), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(DecodeFailure(host.TakeFrames(), "h264"), "");
}

}  // namespace
}  // namespace corvana
