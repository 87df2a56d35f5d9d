// The library as a host uses it: loaded as libcorvana.so, driven through its three calls and the
// public header alone, drawing into a real window of a private X server, on the test camera. What
// counts is what the window shows; every test saves it to screenshots/ for a person to look at.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/camera_picture.h"
#include "end_to_end/library_calls.h"
#include "end_to_end/test_camera.h"
#include "render/linux/image_files.h"
#include "support/linux/refused_calls.h"
#include "support/linux/x_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

constexpr uint32_t kBackgroundRgb = 0x202020;
constexpr uint32_t kPtzRgb = 0x1EC0B3;
// The overlay's box, in a colour that the camera's picture never holds.
constexpr uint32_t kOverlayArgb = 0xFF336699;
constexpr int kWidth = 640;
constexpr int kHeight = 360;  // the camera's own shape, so that the picture fills the window

// Counts the pixels in the rectangle that are not of the given colour. Held against the
// background, it tells how much is drawn there, whatever the colours of the drawing.
int CountOther(const Screenshot& shot, const RECT& rect, uint32_t rgb) {
  return shot.CountOther(rect, rgb);
}

// Counts the positions whose pixels are unequal. Shots of different sizes cannot be compared by
// index, so they count as different over the whole first shot: 640x360 against 320x180 gives
// 230400.
int Differing(const Screenshot& a, const Screenshot& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i] ? 1 : 0;
  return count;
}

// Names the file after the running test, so it works only while a test runs. A parameterised test
// has slashes in its name, which would ask for folders that do not exist; "Camera/EachCodec"
// becomes "Camera-EachCodec". The suffix keeps several pictures of one test from overwriting each
// other.
void Save(const Screenshot& shot, const std::string& suffix = {}) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::ranges::replace(name, '/', '-');
  if (!suffix.empty()) name += "-" + suffix;
  std::filesystem::create_directories("screenshots");
  EXPECT_TRUE(shot.SavePng("screenshots/" + name + ".png"));
}

// Uses a connection of its own, since a window's id holds for every client of the X server. The
// point counts from the window's upper left corner.
void MovePointer(HWND window, POINT to) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  const auto id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
  xcb_warp_pointer(connection, XCB_NONE, id, 0, 0, 0, 0, static_cast<int16_t>(to.x),
                   static_cast<int16_t>(to.y));
  // Waiting for a reply makes sure that the server has handled the warp before the connection
  // closes. The reply is allocated by xcb and belongs to the caller.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

// The overlay callback with a record of what it was given. The display's threads write it while
// the test's thread reads, hence the atomics.
struct OverlayLog {
  std::atomic<int> calls = 0;
  std::atomic<int> width = 0;
  std::atomic<int> height = 0;
  std::atomic<int> right = 0;

  static int Draw(int /*channel*/, const CRVA_Bitmap* canvas, const CRVA_Rect* rect,
                  void* context) {
    auto* log = static_cast<OverlayLog*>(context);
    auto* pixels = static_cast<uint32_t*>(canvas->bmBits);
    // An opaque box in the middle of the canvas.
    for (int y = canvas->bmHeight / 3; y < canvas->bmHeight / 2; ++y) {
      for (int x = canvas->bmWidth / 3; x < canvas->bmWidth / 2; ++x) {
        // Rows follow each other without padding, one 32-bit pixel per column. On a 640x360 canvas
        // the box covers x 213 to 319 and y 120 to 179.
        pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas->bmWidth) +
               static_cast<size_t>(x)] = kOverlayArgb;
      }
    }
    log->width = canvas->bmWidth;
    log->height = canvas->bmHeight;
    log->right = rect->right;
    // Counted last, so that a test which sees a new count also finds sizes at least as recent as
    // that call.
    ++log->calls;
    return 1;
  }
};

// Each test gets its own window, camera and display, while the X server is shared by the suite.
// Members are destroyed in reverse order, so the display goes first, while the window, camera and
// overlay log it works with still exist.
class WindowDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs before the first fixture object is built, so the server is up when the member
    // initializer makes the window.
    server_ = std::make_unique<XvfbServer>(std::vector<std::string>{"1024x768"});
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->Running());
    ASSERT_TRUE(Library().Loaded()) << CORVANA_LIBRARY;
    ASSERT_NE(display_.Handle(), nullptr);
  }

  // Waits until the window shows the moving bars, and gives the last picture.
  Screenshot WaitForVideo() {
    Screenshot shot;
    // The shot lives outside the predicate, so the last reading is returned even when the time
    // runs out. That failure is recorded but does not stop the test.
    const bool seen = WaitUntil(
        [&] {
          shot = window_->Read();
          return static_cast<bool>(ShowsBars(shot));
        },
        20s);
    EXPECT_TRUE(seen) << ShowsBars(shot) << camera_.Errors();
    return shot;
  }
  // Whether the picture changes within a second.
  bool Moves() {
    // One fixed first shot is held against later ones, and more than 1000 pixels must differ, out
    // of 230400 in a full-size window. A still picture costs the whole limit before the answer is
    // false.
    const Screenshot first = window_->Read();
    return WaitUntil([&] { return Differing(first, window_->Read()) > 1000; }, 2s);
  }
  // What the middle of the window shows besides the background.
  int CentreMarks(const Screenshot& shot) const {
    // In a 640x360 window this is x 160 to 480 and y 120 to 240, which keeps clear of the corner
    // texts above and below.
    return CountOther(shot,
                      {shot.width / 4, shot.height / 3, shot.width * 3 / 4, shot.height * 2 / 3},
                      kBackgroundRgb);
  }

  static std::unique_ptr<XvfbServer> server_;
  NoRefusedCalls refusals_;
  // Held by pointer so that a test can destroy the window while the display still uses it.
  std::unique_ptr<TestWindow> window_ = std::make_unique<TestWindow>(kWidth, kHeight);
  TestCamera camera_;
  OverlayLog overlay_;  // outlives the display, whose threads call it
  Display display_;
};

std::unique_ptr<XvfbServer> WindowDisplay::server_;

class EachCodec : public WindowDisplay, public testing::WithParamInterface<const char*> {};

// The parameter is the path on the camera that serves this codec. WaitForVideo checks the colours;
// Moves then rules out a single frozen picture.
TEST_P(EachCodec, ShowsMovingVideoInTheCamerasColours) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  ASSERT_TRUE(display_.Open(window_->Handle(), camera_.Port(), GetParam()));
  Save(WaitForVideo());
  EXPECT_TRUE(Moves());
}

// The value also serves as the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Camera, EachCodec, testing::Values("h264", "h265", "jpeg", "mpeg4"),
                         [](const testing::TestParamInfo<const char*>& codec) {
                           return std::string(codec.param);
                         });

// No camera is started: the channel is enabled but never connected, so nothing but the texts is
// drawn. Corner 0 is set through the narrow code and corner 3 as UTF-16.
TEST_F(WindowDisplay, ShowsConnectingAndTheCornerTextsInEitherEncoding) {
  ASSERT_TRUE(display_.Start(window_->Handle()));
  ASSERT_EQ(display_.Command(CRVA_CMD_ENABLE, 1), 1);
  EXPECT_EQ(display_.Text(CRVA_CMD_SET_CORNER_TEXT, "Gate 1", 0), 1);
  const std::u16string south = u"Tor S\u00fcd";
  EXPECT_EQ(
      display_.Command(CRVA_CMD_SET_CORNER_TEXT, reinterpret_cast<intptr_t>(south.c_str()), 3), 1);
  ASSERT_EQ(display_.Command(CRVA_CMD_SET_CONNECTING), 1);
  // Read without waiting, here and after the later commands: the picture must be in the window by
  // the time the command returns.
  const Screenshot shot = window_->Read();
  Save(shot);
  EXPECT_GT(CentreMarks(shot), 100);  // "Connecting"
  const RECT topLeft{0, 0, kWidth / 3, kHeight / 4};
  const RECT bottomRight{kWidth * 2 / 3, kHeight * 3 / 4, kWidth, kHeight};
  EXPECT_GT(CountOther(shot, topLeft, kBackgroundRgb), 50);
  EXPECT_GT(CountOther(shot, bottomRight, kBackgroundRgb), 50);

  // The same text without its umlaut draws differently: the "ü" was drawn as itself.
  display_.Text(CRVA_CMD_SET_CORNER_TEXT, "Tor Sud", 3);
  // Setting the state again repaints the window with the changed text.
  display_.Command(CRVA_CMD_SET_CONNECTING);
  const Screenshot plain = window_->Read();
  // The shots must differ somewhere, yet the top left corner must hold as many marks as before,
  // since only corner 3 was changed.
  EXPECT_GT(Differing(shot, plain), 0);
  EXPECT_EQ(CountOther(shot, topLeft, kBackgroundRgb), CountOther(plain, topLeft, kBackgroundRgb));

  // A larger font makes larger corner texts.
  ASSERT_EQ(display_.Text(CRVA_CMD_SET_FONT, "DejaVu Sans", 28), 1);
  display_.Command(CRVA_CMD_SET_CONNECTING);
  const Screenshot large = window_->Read();
  Save(large, "font");
  EXPECT_GT(CountOther(large, topLeft, kBackgroundRgb),
            CountOther(plain, topLeft, kBackgroundRgb) * 3 / 2);
}

// The parameter writes a test image at the given base path and returns the path to load.
class EachImage : public WindowDisplay,
                  public testing::WithParamInterface<std::string (*)(const std::string&)> {};

TEST_P(EachImage, ShowsTheNoVideoImageWhileNoChannelIsEnabled) {
  const TempFolder folder;
  const std::string path = GetParam()((folder.Path() / "no-video").string());
  ASSERT_TRUE(display_.Start(window_->Handle()));
  // The low code takes the path as UTF-16.
  const std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(display_.Command(CRVA_CMD_SET_NO_VIDEO_IMAGE, reinterpret_cast<intptr_t>(wide.c_str())),
            1);
  const Screenshot shot = window_->Read();
  Save(shot);
  // The image's quadrants, stretched over the window.
  EXPECT_TRUE(Near(shot.At(kWidth / 4, kHeight / 4), QuadrantRgb(0, 0), 16));
  // The samples lie in the middle of the quadrants, this one at 480,90, away from the borders
  // where stretching may blend colours. An exact match would be too strict for JPEG, which is
  // lossy.
  EXPECT_TRUE(Near(shot.At(kWidth * 3 / 4, kHeight / 4), QuadrantRgb(kSide - 1, 0), 16));
  EXPECT_TRUE(Near(shot.At(kWidth / 4, kHeight * 3 / 4), QuadrantRgb(0, kSide - 1), 16));
  EXPECT_TRUE(
      Near(shot.At(kWidth * 3 / 4, kHeight * 3 / 4), QuadrantRgb(kSide - 1, kSide - 1), 16));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EachImage, testing::Values(&WritePng, &WriteJpeg, &WriteBmp), [](const auto& file) {
      // A function pointer has no readable name, so the name comes from the position; this order
      // must match that of the values above.
      return std::string(file.index == 0 ? "Png" : file.index == 1 ? "Jpeg" : "Bmp");
    });

TEST_F(WindowDisplay, PtzModeDrawsArrowsOverTheVideoUnderThePointer) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  ASSERT_TRUE(display_.Start(window_->Handle()));
  ASSERT_EQ(display_.Command(CRVA_CMD_SET_PTZ_MODE, 1), 1);
  ASSERT_EQ(display_.Command(CRVA_CMD_ENABLE, 1), 1);
  ASSERT_TRUE(display_.Connect(camera_.Port(), "h264"));
  // The pointer is in place, at 213,120, before the video is awaited.
  MovePointer(window_->Handle(), {kWidth / 3, kHeight / 3});
  WaitForVideo();
  Screenshot shot;
  // Polled, because the arrows need not be on the very picture that first showed the bars.
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = window_->Read();
        return shot.Count({0, 0, kWidth, kHeight}, kPtzRgb) > 200;
      },
      5s));
  Save(shot);
}

TEST_F(WindowDisplay, FollowsAResizedWindowAndGivesTheOverlayTheNewSize) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  // Set before the display opens, so that the callback is there from the first picture on.
  ASSERT_EQ(
      display_.Command(CRVA_CMD_SET_OVERLAY_CALLBACK, reinterpret_cast<intptr_t>(&OverlayLog::Draw),
                       reinterpret_cast<intptr_t>(&overlay_)),
      1);
  ASSERT_TRUE(display_.Open(window_->Handle(), camera_.Port(), "h264"));
  WaitForVideo();
  EXPECT_EQ(overlay_.width, kWidth);
  EXPECT_EQ(overlay_.height, kHeight);
  // The box lies over the picture where the host drew it, whatever the picture holds.
  Screenshot drawn;
  const RECT box{kWidth / 3, kHeight / 3, kWidth / 2, kHeight / 2};
  // The box is 107 by 60, 6420 pixels, of which more than 5778 must have the exact colour.
  const int area = (box.right - box.left) * (box.bottom - box.top);
  EXPECT_TRUE(WaitUntil(
      [&] {
        drawn = window_->Read();
        // The mask drops the alpha byte, as the shot is compared by RGB alone.
        return drawn.Count(box, kOverlayArgb & 0xFFFFFF) > area * 9 / 10;
      },
      5s));
  Save(drawn, "overlay");

  window_->Resize(kWidth / 2, kHeight / 2);
  // The display is told of the new size by command, as a host would do after resizing its window.
  ASSERT_EQ(display_.Command(CRVA_CMD_RESIZE), 1);
  const Screenshot shot = WaitForVideo();
  Save(shot);
  EXPECT_EQ(shot.width, kWidth / 2);
  // Waited for, since a callback at the old size may still come in.
  EXPECT_TRUE(WaitUntil([&] { return overlay_.width == kWidth / 2; }, 5s));
  EXPECT_EQ(overlay_.right, kWidth / 2);
  const int calls = overlay_.calls;
  EXPECT_TRUE(WaitUntil([&] { return overlay_.calls > calls + 10; }, 5s));  // on every picture
}

TEST_F(WindowDisplay, DisconnectsAndConnectsAgain) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  ASSERT_TRUE(display_.Open(window_->Handle(), camera_.Port(), "jpeg"));
  WaitForVideo();
  EXPECT_EQ(display_.Command(CRVA_CMD_DISCONNECT), 1);
  // The disconnect waits a second at most for the pictures already queued; on a slow machine the
  // last of them may still be shown after it, and then the picture stands still.
  EXPECT_TRUE(WaitUntil([&] { return !Moves(); }, 10s));
  // Replaces the last video picture, so the bars must be gone and the text must stand in the
  // middle.
  ASSERT_EQ(display_.Command(CRVA_CMD_SET_CONNECTING), 1);
  const Screenshot connecting = window_->Read();
  Save(connecting, "connecting");
  EXPECT_FALSE(ShowsBars(connecting));
  EXPECT_GT(CentreMarks(connecting), 100);

  // Connecting is enough here: the display is still started and its channel still enabled.
  ASSERT_TRUE(display_.Connect(camera_.Port(), "jpeg"));
  Save(WaitForVideo(), "again");
  EXPECT_TRUE(Moves());
}

TEST_F(WindowDisplay, TakesTheHostsCommandsWhileVideoPlays) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  ASSERT_TRUE(display_.Open(window_->Handle(), camera_.Port(), "h264"));
  WaitForVideo();
  // Corners run through 0 to 3 and font sizes through 12 to 19. PTZ mode and the overlay are on in
  // odd rounds and off in even ones, so after round 39 both stay on while the video is checked.
  for (int round = 0; round < 40; ++round) {
    const std::string text = "round " + std::to_string(round);
    EXPECT_EQ(display_.Text(CRVA_CMD_SET_CORNER_TEXT, text.c_str(), round % 4), 1);
    EXPECT_EQ(
        display_.Text(CRVA_CMD_SET_FONT, "DejaVu Sans", 12 + round % 8, 0xFFFFFFFF, 0xFF000000), 1);
    EXPECT_EQ(display_.Command(CRVA_CMD_RESIZE), 1);
    EXPECT_EQ(display_.Command(CRVA_CMD_SET_PTZ_MODE, round % 2), 1);
    EXPECT_EQ(display_.Command(CRVA_CMD_SET_OVERLAY_CALLBACK,
                               round % 2 ? reinterpret_cast<intptr_t>(&OverlayLog::Draw) : 0,
                               reinterpret_cast<intptr_t>(&overlay_)),
              1);
    std::this_thread::sleep_for(10ms);
  }
  Save(WaitForVideo());
  EXPECT_TRUE(Moves());
  // Deleted while the video still plays. The handle is cleared with it, so the destructor does not
  // delete a second time.
  EXPECT_EQ(display_.Delete(), 1);
}

TEST_F(WindowDisplay, SurvivesItsWindowDestroyedUnderThePlayingVideo) {
  ASSERT_TRUE(camera_.Start()) << camera_.Errors();
  ASSERT_TRUE(display_.Open(window_->Handle(), camera_.Port(), "h264"));
  Save(WaitForVideo());
  window_.reset();
  std::this_thread::sleep_for(1s);  // pictures go on arriving for a window that is gone
  // The answer is left open, as the window to measure is gone; the call only has to return. The
  // commands after it must still succeed.
  display_.Command(CRVA_CMD_RESIZE);
  EXPECT_EQ(display_.Command(CRVA_CMD_SET_CONNECTING), 1);
  EXPECT_EQ(display_.Command(CRVA_CMD_DISCONNECT), 1);
  EXPECT_EQ(display_.Delete(), 1);
}

TEST_F(WindowDisplay, RefusesWhatIsNotThere) {
  // Sent past the Display object, which would pass its own handle. The answer 0 comes from the
  // library itself, as a call that was not found would give -1.
  EXPECT_EQ(Library().Command(nullptr, CRVA_CMD_START, 0, 0, 0, 0), 0);
  EXPECT_EQ(Library().Delete(nullptr), 0);
  EXPECT_EQ(display_.Command(CRVA_CMD_CONNECT, 0), 0);
  EXPECT_EQ(display_.Command(CRVA_CMD_RESIZE), 0);  // not started
  EXPECT_EQ(display_.Command(0x1000000C), 1);
}

}  // namespace
}  // namespace corvana::test
