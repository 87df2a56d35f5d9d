#include "display/channel_dewarping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "display/display_fixture.h"
#include "support/fisheye_picture.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;

// The unwrapped sizes of square pictures with the inner-radius setting 30 (or 20).
constexpr std::string_view kUnwrapped480 = "UploadFrame(cell0, 0, 736x312, 0)";
constexpr std::string_view kUnwrapped480Setting20 = "UploadFrame(cell0, 0, 736x360, 0)";
constexpr std::string_view kUnwrapped640 = "UploadFrame(cell0, 0, 992x420, 0)";

FisheyePicture Fisheye(uint32_t side) { return {side, side, side * 0.18, side / 2.0}; }

std::unique_ptr<DewarpJob> JobOf(const FisheyePicture& picture, std::string caption) {
  auto job = std::make_unique<DewarpJob>();
  job->width = picture.Width();
  job->height = picture.Height();
  job->picture = picture.Yv12();
  job->caption = std::move(caption);
  return job;
}

// What the worker handed back; the first result waits until the test lets it go.
struct Results {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> captions;
  std::vector<std::string> sizes;
  bool holdFirst = true;

  static void OnResult(const DewarpJob& job, std::span<const uint8_t> output, uint32_t width,
                       uint32_t height) {
    auto& results = *static_cast<Results*>(job.context);
    std::unique_lock lock(results.mutex);
    results.captions.push_back(job.caption);
    results.sizes.push_back(std::to_string(width) + "x" + std::to_string(height) + " " +
                            std::to_string(output.size()));
    results.changed.notify_all();
    results.changed.wait(lock, [&] { return !results.holdFirst; });
  }
  size_t Count() {
    const std::lock_guard guard(mutex);
    return captions.size();
  }
  void Release() {
    const std::lock_guard guard(mutex);
    holdFirst = false;
    changed.notify_all();
  }
};

TEST(ChannelDewarping, OnlyTheNewestOfTheQueuedPicturesIsUnwrapped) {
  CChannel channel;
  channel.SetDewarpMode(1);
  CChannel::ChannelDewarping& worker = channel.Dewarping();
  ASSERT_TRUE(worker.Start(7));
  EXPECT_TRUE(worker.Start(7));
  EXPECT_EQ(worker.Name(), "ChannelDewarping-7");

  Results results;
  const FisheyePicture picture = Fisheye(480);
  for (const char* caption : {"first", "second", "third"}) {
    std::unique_ptr<DewarpJob> job = JobOf(picture, caption);
    job->callback = Results::OnResult;
    job->context = &results;
    ASSERT_TRUE(worker.Push(job));
    // The second and third wait together while the first is being shown.
    if (caption == std::string_view("first")) {
      ASSERT_TRUE(WaitUntil([&] { return results.Count() == 1; }));
    }
  }
  EXPECT_EQ(worker.Queued(), 2U);
  results.Release();
  ASSERT_TRUE(WaitUntil([&] { return results.Count() == 2 && worker.Queued() == 0; }));
  EXPECT_TRUE(worker.Stop());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_THAT(results.captions, ElementsAre("first", "third"));
  EXPECT_THAT(results.sizes, ElementsAre("736x312 344448", "736x312 344448"));

  // A stopped worker takes no pictures.
  std::unique_ptr<DewarpJob> late = JobOf(picture, "late");
  EXPECT_FALSE(worker.Push(late));
  EXPECT_TRUE(late);
}

class DewarpingTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_TRUE(list_.SetChannelActive(0, true));
    ASSERT_TRUE(list_.OpenChannel({}));
  }

  bool Show(uint32_t side, ColourSpace colour = {}) {
    const FisheyePicture picture = Fisheye(side);
    ChannelPicture frame;
    frame.data = picture.Yv12().data();
    frame.size = {side, side};
    frame.colour = colour;
    return list_.OnFrame(0, frame);
  }
  bool Uploaded(std::string_view call) const {
    const std::vector<std::string> calls = renderer_->CallsNow();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  bool WaitForUpload(std::string_view call) const {
    return WaitUntil([&] { return Uploaded(call); });
  }
  // Waits for the window to be presented after the given upload: the drawing that follows an
  // upload is then over.
  bool WaitForPresentAfter(std::string_view call) const {
    return WaitUntil([&] {
      const std::vector<std::string> calls = renderer_->CallsNow();
      const auto upload = std::find(calls.begin(), calls.end(), call);
      return std::find(upload, calls.end(), "Present({0,0,640,480})") != calls.end();
    });
  }

  CChannel& channel_ = list_.Channel(0);
  CChannel::ChannelDewarping& worker_ = channel_.Dewarping();
};

TEST_F(DewarpingTest, ModesOneToFourShowTheUnwrappedPictureAndModeZeroTheCircle) {
  for (const uint32_t mode : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE(mode);
    list_.SetDewarpMode(0, mode);
    EXPECT_TRUE(worker_.IsStarted());
    renderer_->Forget();
    // The picture goes to the worker, which uploads and renders what it makes of it.
    EXPECT_FALSE(Show(480));
    ASSERT_TRUE(WaitForUpload(kUnwrapped480));
    ASSERT_TRUE(WaitForPresentAfter(kUnwrapped480));
    EXPECT_EQ(channel_.Picture(), (PictureSize{736, 312}));
  }

  // The host's settings for the camera: the inner radius moves out and the panorama is lower.
  worker_.parameter = 20;
  EXPECT_FALSE(Show(480));
  ASSERT_TRUE(WaitForUpload(kUnwrapped480Setting20));

  list_.SetDewarpMode(0, 0);
  EXPECT_FALSE(worker_.IsStarted());
  EXPECT_FALSE(worker_.IsRunning());
  renderer_->Forget();
  EXPECT_TRUE(Show(480));
  EXPECT_TRUE(Uploaded("UploadFrame(cell0, 0, 480x480, 0)"));
  EXPECT_EQ(channel_.Picture(), (PictureSize{480, 480}));
}

TEST_F(DewarpingTest, TheUnwrappedPictureKeepsTheColoursOfTheCircle) {
  list_.SetDewarpMode(0, 1);
  EXPECT_FALSE(Show(480, {ColourMatrix::Bt709, ColourRange::Full}));
  EXPECT_TRUE(WaitForUpload("UploadFrame(cell0, 0, 736x312, 0, BT.709 full)"));
}

// What happens to the channel while a picture is being unwrapped, and where the worker is then:
// waiting to show its result, or in the middle of the upload, from where it goes on to render.
enum class Change { Reset, OtherMode, Circle, SwitchOff };
enum class Held { BeforeUpload, InUpload };

// Holds the uploads from the moment it is closed until it is opened.
struct UploadGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  bool entered = false;

  void Pass() {
    std::unique_lock lock(mutex);
    if (!closed) return;
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !closed; });
  }
  void Close() {
    const std::lock_guard guard(mutex);
    closed = true;
  }
  void Open() {
    const std::lock_guard guard(mutex);
    closed = false;
    changed.notify_all();
  }
  bool Entered() {
    const std::lock_guard guard(mutex);
    return entered;
  }
};

class DewarpingChangeTest : public DewarpingTest,
                            public testing::WithParamInterface<std::tuple<Change, Held>> {
 protected:
  Change change_ = std::get<0>(GetParam());
  Held held_ = std::get<1>(GetParam());

  void Apply() {
    switch (change_) {
      case Change::Reset: list_.ResetChannel(0, true); return;
      case Change::OtherMode: list_.SetDewarpMode(0, 3); return;
      case Change::Circle: list_.SetDewarpMode(0, 0); return;
      case Change::SwitchOff: list_.SetChannelActive(0, false); return;
    }
  }
  // Makes the change on a thread of its own, which waits for the picture lock once the
  // generation has moved on.
  std::thread StartChange() {
    const uint32_t generation = channel_.PictureGeneration();
    std::thread changing([this] {
      const auto start = std::chrono::steady_clock::now();
      Apply();
      took_ = std::chrono::steady_clock::now() - start;
    });
    EXPECT_TRUE(WaitUntil([&] { return channel_.PictureGeneration() != generation; }));
    return changing;
  }
  // How long the change took, read once its thread has ended.
  std::chrono::steady_clock::duration took_{};

  int UploadsOf(std::string_view call) const {
    const std::vector<std::string> calls = renderer_->CallsNow();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

TEST_P(DewarpingChangeTest, NeitherWaitsForTheOtherNorShowsThePictureAfterwards) {
  // A first picture builds the map, so that the next one reaches its upload quickly.
  list_.SetDewarpMode(0, 1);
  EXPECT_FALSE(Show(480));
  ASSERT_TRUE(WaitForUpload(kUnwrapped480));
  // The worker draws the list after its upload, taking the picture lock under the list's; it must
  // be past that before the test holds the picture lock below.
  ASSERT_TRUE(WaitForPresentAfter(kUnwrapped480));

  std::thread changing;
  if (held_ == Held::BeforeUpload) {
    const Guard held(channel_.PictureLock());
    // Queued from a thread of its own, which holds no picture lock while the list takes its lock.
    std::thread([this] { EXPECT_FALSE(Show(480)); }).join();
    EXPECT_TRUE(WaitUntil([&] { return worker_.Queued() == 0; }));
    // Time to reach the lock; the outcome must be the same if it has not.
    std::this_thread::sleep_for(100ms);
    changing = StartChange();
  } else {
    UploadGate gate;
    renderer_->onUpload = [&gate] { gate.Pass(); };
    gate.Close();
    EXPECT_FALSE(Show(480));
    EXPECT_TRUE(WaitUntil([&] { return gate.Entered(); }));
    changing = StartChange();
    gate.Open();
    changing.join();
    renderer_->onUpload = nullptr;
  }
  if (changing.joinable()) changing.join();
  // The change never waits for the worker while holding what the worker needs: such a wait would
  // run out its 2 seconds.
  EXPECT_LT(took_, 1s);
  // A reset and a switch-off let go of the picture, whichever side of them the upload fell.
  if (change_ == Change::Reset || change_ == Change::SwitchOff) {
    EXPECT_FALSE(renderer_->HasSurfaceAt(0));
  }

  if (change_ == Change::Reset || change_ == Change::OtherMode) {
    // The worker goes on with the next picture.
    EXPECT_TRUE(worker_.IsRunning());
    EXPECT_FALSE(Show(640));
    ASSERT_TRUE(WaitForUpload(kUnwrapped640));
  } else {
    // Stopped within its budget: nothing that it needed was held while it was waited for.
    EXPECT_FALSE(worker_.IsRunning());
  }
  // A picture held before its upload never shows; one in the middle of its upload was shown
  // before the change.
  EXPECT_EQ(UploadsOf(kUnwrapped480), held_ == Held::BeforeUpload ? 1 : 2);
}

std::string ChangeName(const testing::TestParamInfo<std::tuple<Change, Held>>& info) {
  constexpr const char* kChanges[] = {"Reset", "OtherMode", "Circle", "SwitchOff"};
  constexpr const char* kHeld[] = {"BeforeUpload", "InUpload"};
  return std::string(kChanges[static_cast<int>(std::get<0>(info.param))]) +
         kHeld[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Changes, DewarpingChangeTest,
                         testing::Combine(testing::Values(Change::Reset, Change::OtherMode,
                                                          Change::Circle, Change::SwitchOff),
                                          testing::Values(Held::BeforeUpload, Held::InUpload)),
                         ChangeName);

}  // namespace
}  // namespace corvana::test
