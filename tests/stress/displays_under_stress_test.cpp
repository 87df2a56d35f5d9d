// A host with several displays, each driven by a thread of its own through the library's three
// calls: made, connected, resized, disconnected and deleted at random moments, against cameras
// that play, ask for a password that is never right, have no such stream, stay mute, send noise,
// and one that is cut off and comes back. One display stays on the camera that is cut, and its
// picture must return once the camera does. Every disconnect and every delete returns within
// 2.5 s, and at the end the process holds the threads, descriptors and heap that it held before.
//
// The moments come from a seed, printed at the start and with every failure; CORVANA_STRESS_SEED
// runs the same actions again and CORVANA_STRESS_SECONDS sets how long. The soak, run by hand, is
// the same host at a slower pace for CORVANA_SOAK_MINUTES (20 by default): its camera is cut every
// 30 to 60 s, and every 30 s it prints what the process holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/camera_picture.h"
#include "end_to_end/library_calls.h"
#include "end_to_end/test_camera.h"
#include "support/linux/process_use.h"
#include "support/linux/refused_calls.h"
#include "support/linux/x_server.h"
#include "support/loopback.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDisplays = 6;
constexpr int kWidth = 640;
constexpr int kHeight = 360;  // the camera's shape, so that its picture fills the window
constexpr Milliseconds kLongestStop = 2500ms;
// The heap may keep a little more than before: caches of fonts and formats met on the way.
constexpr size_t kHeapMargin = size_t{2} << 20;
constexpr size_t kResidentMargin = size_t{8} << 20;
constexpr Milliseconds kPictureLimit = 40s;
constexpr std::array kCodecs = {"h264", "h265", "jpeg", "mpeg4"};
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "secret";

// Nothing in the process sets the environment, so reading it while other threads run is safe.
uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// A camera that answers every connection with bytes of no protocol, sometimes behind the start
// of a reply, and hangs up.
class NoisyCamera {
 public:
  explicit NoisyCamera(uint32_t seed) : random_(seed), thread_(&NoisyCamera::Serve, this) {}
  ~NoisyCamera() {
    stop_ = true;
    thread_.join();
  }
  NoisyCamera(const NoisyCamera&) = delete;
  NoisyCamera& operator=(const NoisyCamera&) = delete;

  uint16_t Port() const { return listener_.Port(); }

 private:
  void Serve() {
    while (!stop_) {
      const Socket connection = listener_.Accept(100ms);
      if (!connection) continue;
      std::string noise = random_() % 2 == 0 ? "RTSP/1.0 200 OK\r\nCSeq: 1\r\n" : "";
      const size_t head = noise.size();
      noise.resize(head + 1 + random_() % 8192);
      std::generate(noise.begin() + static_cast<ptrdiff_t>(head), noise.end(),
                    [&] { return static_cast<char>(random_()); });
      SendAll(connection.Handle(), AsBytes(noise), 1s);
    }
  }

  std::mt19937 random_;  // the camera's thread
  LoopbackListener listener_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;  // last, so that it starts after the members that it uses
};

// Where a display is sent.
struct Target {
  uint16_t port = 0;
  std::string path;
  std::string user;
  std::string password;
};

// The cameras of the run. The cut camera is killed and started again by the test's thread; the
// displays reach it through a relay, which counts their connections.
class Cameras {
 public:
  explicit Cameras(uint32_t seed) : noise_(seed) {}

  bool Start() {
    if (!playing_.Start() || !cut_.Start() || !locked_.Start()) return false;
    cutRelay_ = std::make_unique<CountingRelay>(cut_.Port());
    return true;
  }
  std::string Errors() const { return playing_.Errors() + cut_.Errors() + locked_.Errors(); }

  Target Cut() const { return {cutRelay_->Port(), "h264", "", ""}; }
  void CutOff() { cut_.Kill(); }
  bool Restore() { return cut_.Start(); }
  size_t CutConnections() const { return cutRelay_->Connections(); }

  // Any camera of the run, the cut one included.
  Target Pick(std::mt19937& random) const {
    const char* codec = kCodecs[random() % kCodecs.size()];
    switch (random() % 7) {
      case 0:
      case 1: return {playing_.Port(), codec, "", ""};
      case 2: return Cut();
      case 3: return {locked_.Port(), codec, kUser, "wrong"};  // asked again and again
      case 4: return {playing_.Port(), "nothing", "", ""};     // no such stream
      case 5: return {mute_.Port(), codec, "", ""};
      default: return {noise_.Port(), codec, "", ""};
    }
  }
  Target Playing() const { return {playing_.Port(), "h264", "", ""}; }

 private:
  TestCamera playing_;
  TestCamera cut_;
  TestCamera locked_{{"--auth", "digest", "--user", kUser, "--password", kPassword}};
  LoopbackListener mute_{128};  // never accepts: the system completes each connection
  NoisyCamera noise_;
  std::unique_ptr<CountingRelay> cutRelay_;  // set by Start, before any display uses it
};

// One window of the host, and the display in it when there is one.
class Slot {
 public:
  Slot() : window_(kWidth, kHeight) {}

  bool HasDisplay() const { return display_ != nullptr; }

  void Open(const Target& target) {
    display_ = std::make_unique<Display>();
    ASSERT_NE(display_->Handle(), nullptr);
    EXPECT_TRUE(display_->Open(window_.Handle(), target.port, target.path.c_str(),
                               target.user.c_str(), target.password.c_str()))
        << "port " << target.port << " " << target.path;
  }
  // The window takes a new size, and the display fits its picture to it.
  void Resize(int width, int height) {
    window_.Resize(width, height);
    if (display_) {
      EXPECT_EQ(display_->Command(CRVA_CMD_RESIZE), 1);
    }
  }
  void Reconnect(const Target& target) {
    Disconnect();
    EXPECT_EQ(display_->Command(CRVA_CMD_SET_CONNECTING), 1);
    EXPECT_TRUE(display_->Connect(target.port, target.path.c_str(), target.user.c_str(),
                                  target.password.c_str()));
  }
  void Close() {
    Disconnect();
    const auto start = Clock::now();
    EXPECT_EQ(display_->Delete(), 1);
    EXPECT_LE(Since(start), kLongestStop) << "deleting the display";
    display_.reset();
  }
  bool ShowsPicture() const { return static_cast<bool>(ShowsBars(window_.Read())); }

 private:
  void Disconnect() {
    const auto start = Clock::now();
    EXPECT_EQ(display_->Command(CRVA_CMD_DISCONNECT), 1);
    EXPECT_LE(Since(start), kLongestStop) << "disconnecting the display";
  }

  TestWindow window_;
  std::unique_ptr<Display> display_;
};

// Drives one slot at random until the end, then closes its display.
void Drive(Slot& slot, const Cameras& cameras, uint32_t seed, Clock::time_point end) {
  std::mt19937 random(seed);
  while (Clock::now() < end && !testing::Test::HasFatalFailure()) {
    if (!slot.HasDisplay()) {
      slot.Open(cameras.Pick(random));
    } else {
      switch (random() % 4) {
        case 0:
        case 1:
          slot.Resize(static_cast<int>(80 + random() % (kWidth - 80)),
                      static_cast<int>(45 + random() % (kHeight - 45)));
          break;
        case 2: slot.Reconnect(cameras.Pick(random)); break;
        default: slot.Close(); break;
      }
    }
    std::this_thread::sleep_for(Milliseconds(random() % 400));
  }
  if (slot.HasDisplay()) slot.Close();
}

class Host : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>(std::vector<std::string>{"1280x1024"});
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    std::cout << "seed " << seed_ << std::endl;
    ASSERT_TRUE(server_->Running());
    ASSERT_TRUE(Library().Loaded()) << CORVANA_LIBRARY;
    ASSERT_TRUE(cameras_.Start()) << cameras_.Errors();
  }
  void TearDown() override {
    if (HasFailure()) ADD_FAILURE() << "to run it again: CORVANA_STRESS_SEED=" << seed_;
  }

  // Plays a display on the playing camera once, so that what the library keeps for good (fonts,
  // formats) is in place before the process is measured.
  void WarmUp(Slot& slot) {
    slot.Open(cameras_.Playing());
    EXPECT_TRUE(WaitUntil([&] { return slot.ShowsPicture(); }, kPictureLimit));
    slot.Close();
  }

  // The process gives back what it took, and the log shows how close it came.
  static void ExpectBackTo(const ProcessUse& before) {
    const testing::AssertionResult back = ComesBackTo(before, kHeapMargin);
    EXPECT_TRUE(back);
    std::cout << back.message() << std::endl;
  }

  // The last window made, which lies above the others, so that what it shows is its own.
  Slot& Keeper() { return slots_.back(); }

  static std::unique_ptr<XvfbServer> server_;
  const uint32_t seed_ =
      static_cast<uint32_t>(EnvironmentNumber("CORVANA_STRESS_SEED", std::random_device()()));
  NoRefusedCalls refusals_;
  Cameras cameras_{seed_};
  std::array<Slot, kDisplays> slots_;
};

std::unique_ptr<XvfbServer> Host::server_;

TEST_F(Host, SurvivesDisplaysMadeAndEndedAtRandom) {
  const auto length = std::chrono::seconds(EnvironmentNumber("CORVANA_STRESS_SECONDS", 30));
  Slot& keeper = Keeper();
  WarmUp(keeper);
  const ProcessUse before = MeasureProcess();

  // The keeper stays on the camera that is cut; the others roam.
  keeper.Open(cameras_.Cut());
  const auto end = Clock::now() + length;
  std::vector<std::thread> hosts;
  for (size_t slot = 0; slot + 1 < slots_.size(); ++slot) {
    hosts.emplace_back(Drive, std::ref(slots_[slot]), std::cref(cameras_),
                       seed_ + static_cast<uint32_t>(slot), end);
  }
  std::mt19937 random(seed_);
  int cuts = 0;
  size_t connectionsAtRestore = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(Milliseconds(1000 + random() % 3000));
    cameras_.CutOff();
    ++cuts;
    keeper.Resize(static_cast<int>(160 + random() % (kWidth - 160)),
                  static_cast<int>(90 + random() % (kHeight - 90)));
    std::this_thread::sleep_for(Milliseconds(300 + random() % 2000));
    ASSERT_TRUE(cameras_.Restore()) << cameras_.Errors();
    connectionsAtRestore = cameras_.CutConnections();
  }
  for (std::thread& host : hosts) host.join();

  // The others have gone, so a connection to the camera since it came back is the keeper's.
  keeper.Resize(kWidth, kHeight);
  EXPECT_TRUE(WaitUntil(
      [&] { return cameras_.CutConnections() > connectionsAtRestore && keeper.ShowsPicture(); },
      kPictureLimit))
      << "the picture did not come back after " << cuts << " cuts";
  keeper.Close();
  ExpectBackTo(before);
}

// By hand only (ctest runs the case above): --gtest_filter=Host.Soak*
TEST_F(Host, SoakKeepsMemoryFlatOverReconnects) {
  const auto length = std::chrono::minutes(EnvironmentNumber("CORVANA_SOAK_MINUTES", 20));
  constexpr auto kSample = 30s;
  Slot& cut = Keeper();
  Slot& steady = slots_[0];
  WarmUp(cut);
  const ProcessUse before = MeasureProcess();
  std::cout << "start: " << Describe(before) << std::endl;

  cut.Open(cameras_.Cut());
  steady.Open(cameras_.Playing());
  std::mt19937 random(seed_);
  const auto start = Clock::now();
  auto nextSample = start + kSample;
  auto nextCut = start + Milliseconds(30'000 + random() % 30'000);
  // Since the camera last came back, until the display has connected again and shows it.
  std::optional<size_t> connectionsAtRestore;
  int cuts = 0;
  int reconnects = 0;
  std::vector<ProcessUse> samples{before};
  while (Clock::now() < start + length) {
    std::this_thread::sleep_for(250ms);
    const auto now = Clock::now();
    if (now >= nextCut) {
      cameras_.CutOff();
      ++cuts;
      std::this_thread::sleep_for(Milliseconds(2000 + random() % 3000));
      ASSERT_TRUE(cameras_.Restore()) << cameras_.Errors();
      connectionsAtRestore = cameras_.CutConnections();
      nextCut = now + Milliseconds(30'000 + random() % 30'000);
    }
    if (connectionsAtRestore && cameras_.CutConnections() > *connectionsAtRestore &&
        cut.ShowsPicture()) {
      ++reconnects;
      connectionsAtRestore.reset();
    }
    if (now >= nextSample) {
      samples.push_back(MeasureProcess());
      std::cout << std::chrono::duration_cast<std::chrono::seconds>(now - start).count()
                << " s: " << Describe(samples.back()) << ", cuts " << cuts << ", reconnects "
                << reconnects << std::endl;
      nextSample += kSample;
    }
  }
  // The last cut may not be over yet.
  EXPECT_GE(reconnects, cuts - 1);
  // Once the first quarter has filled what is kept for good, the resident memory stays flat.
  const ProcessUse& settled = samples[samples.size() / 4];
  EXPECT_LE(samples.back().residentBytes, settled.residentBytes + kResidentMargin)
      << "after a quarter: " << Describe(settled) << "\nat the end: " << Describe(samples.back());
  cut.Close();
  steady.Close();
  ExpectBackTo(before);
}

}  // namespace
}  // namespace corvana::test
