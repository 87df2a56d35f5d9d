// Lost devices, failed re-creations and resizes: what the window shows afterwards.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "platform/linux/graphics/control.h"
#include "render/d3d9/monitors.h"
#include "render/linux/image_files.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

using graphics::DeviceLoss;

// The three quarters hold the picture, the image and the emptied cell. Text and mask share the
// bottom-right one without touching: the text ends at y 320 and the mask starts at y 330, so each
// can be checked by itself.
constexpr RECT kLeft{0, 0, 320, 240};
constexpr RECT kRight{320, 0, 640, 240};
constexpr RECT kEmptied{0, 240, 320, 480};
constexpr RECT kText{340, 260, 640, 320};
constexpr RECT kMasked{330, 330, 630, 470};
constexpr std::array<POINT, 3> kTriangle = {{{400, 460}, {480, 340}, {560, 460}}};
constexpr Argb kMask = 0xFF804000;
// The same colour as kMask without its alpha byte, as a screenshot is compared; the two change
// together.
constexpr uint32_t kMaskRgb = 0x804000;

// A picture, an image, a text, a cell whose surface was released and, where the renderer has them,
// a polygon with its mask.
class Recovery : public RendererTest {
 protected:
  // The base class comes first because it creates the renderer used here. Cells 0 and 1 get
  // handles, while index 2 has only a viewport, for the image. Nothing loaded or set here is
  // repeated after a loss, so whatever shows later was restored by the renderer.
  void SetUp() override {
    RendererTest::SetUp();
    // The process id keeps test programs that run at the same time from sharing, or deleting, one
    // file.
    image_ = std::filesystem::temp_directory_path() /
             ("corvana-recovery-" + std::to_string(getpid()) + ".png");
    WritePng(image_.string());
    cell_ = BoundCell(0, kLeft);
    emptied_ = BoundCell(1, kEmptied);
    renderer_.SetCellViewport(renderer_.GetCellOptions(2), &kRight);
    ASSERT_EQ(renderer_.UploadFrame(cell_, 0, SolidPicture({64, 48}, kGreen).data(), 64, 48, 0), 1);
    ASSERT_EQ(renderer_.UploadFrame(emptied_, 0, SolidPicture({64, 48}, kRed).data(), 64, 48, 0),
              1);
    // The red picture goes in first so that there is something to release; a red pixel in kEmptied
    // later would mean that it came back.
    renderer_.ReleaseCellSurface(emptied_);
    ASSERT_EQ(renderer_.LoadImage(image_.string(), &picture_), 1);
    renderer_.CreateFonts("Arial", 15);
    renderer_.SetFont("Arial", 30, 0xFFFFFF00, 0xFF000000, 1);
  }
  void TearDown() override {
    std::filesystem::remove(image_);
    RendererTest::TearDown();
  }

  // Uploads nothing: the green picture has to come from what the renderer kept since SetUp. The
  // emptied cell is blitted as well, and must leave the background as it is.
  void Layer() {
    renderer_.ClearTarget(nullptr, kBackground);
    renderer_.BlitCell(cell_, &kLeft);
    renderer_.DrawImage(renderer_.GetCellOptions(2), picture_, &kRight);
    renderer_.BlitCell(emptied_, &kEmptied);
  }
  // The polygon's points are handed over again in each frame, before the mask that leaves them
  // out; the font is the one from SetUp.
  void Overlay() {
    renderer_.DrawText(0, &kText, "Recovered", 0, 1, 0);
    renderer_.SetCellPolygon(cell_, 0, static_cast<int>(kTriangle.size()), kTriangle.data());
    renderer_.DrawPolygon(cell_, &kMasked, 0xFFFFFFFF, kMask, 1);
  }
  bool Frame() {
    return Compose([this] { Layer(); }, [this] { Overlay(); });
  }
  bool FrameAfterRecovery() {
    return ComposeRecovered([this] { Layer(); }, [this] { Overlay(); });
  }
  void ShowsAll(const Screenshot& shot) {
    EXPECT_TRUE(ShowsColour(shot, 160, 120, RgbOf(kGreen)));
    // Ten pixels inside two opposite corners of kRight, the image is expected red at the top left
    // and white at the bottom right, which also shows that it is neither mirrored nor cut.
    EXPECT_TRUE(ShowsColour(shot, 330, 10, 0xFF0000, QuadSampling()));
    EXPECT_TRUE(ShowsColour(shot, 630, 230, 0xFFFFFF, QuadSampling()));
    EXPECT_EQ(shot.CountOther(kEmptied, kBackgroundRgb), 0);
    // Glyph shapes depend on the installed font, so only a fair number of pixels in the exact text
    // colour is asked for.
    EXPECT_GT(shot.Count(kText, 0xFFFF00), 100);
    // At y 420 the triangle reaches from about x 427 to 533, so (480, 420) lies inside it and
    // stays background, while (340, 350) lies outside it and takes the mask.
    if (renderer_.GetKind() == RendererKind::Direct3D11) {
      EXPECT_TRUE(ShowsColour(shot, 340, 350, kMaskRgb, 0)) << "no mask";
      EXPECT_TRUE(ShowsColour(shot, 480, 420, kBackgroundRgb, 0)) << "the polygon is masked";
    }
  }

  std::filesystem::path image_;
  CellHandle cell_ = nullptr;
  CellHandle emptied_ = nullptr;
  ImageHandle picture_ = nullptr;
};

struct Loss {
  const char* name;
  DeviceLoss loss;
};

TEST_P(Recovery, AfterALostDeviceThePictureImagesAndFontsAreBackByThemselves) {
  // Both losses hit the same renderer in turn, so the second one strikes a device that was itself
  // re-created.
  for (const Loss& loss :
       {Loss{"resettable", DeviceLoss::Resettable}, Loss{"removed", DeviceLoss::Removed}}) {
    SCOPED_TRACE(loss.name);
    ASSERT_TRUE(Frame());
    const Screenshot before = Shot();
    ShowsAll(before);
    graphics::LoseDevices(loss.loss);
    // Compose gives up the frame in which it meets the loss, even when the recovery succeeds, so a
    // drawn frame here would mean that the loss went unseen.
    EXPECT_FALSE(Frame()) << "a lost device was not noticed";
    ASSERT_TRUE(FrameAfterRecovery());
    const Screenshot after = Shot();
    SaveScreenshot(after, loss.name);
    ShowsAll(after);
    // Stricter than the samples in ShowsAll: the whole window must match the frame from before the
    // loss.
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(graphics::LiveDevices(), 1);
  }
}

TEST_P(Recovery, AReCreationThatFailedIsTriedAgainOnALaterFrame) {
  graphics::FailDeviceCreations(1000);
  graphics::LoseDevices(DeviceLoss::Removed);
  // Each of these frames starts another recovery that fails; none of them may stop a later one
  // from trying.
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(Frame());
  EXPECT_EQ(renderer_.IsCreated(), 0);
  // Without a device every operation does nothing.
  EXPECT_EQ(renderer_.BlitCell(cell_, &kLeft), 0);
  EXPECT_EQ(renderer_.Begin2D(), 0);
  EXPECT_EQ(graphics::LiveDevices(), 0);
  // Ends the failures, after which the next frames have to recover without a new Create.
  graphics::FailDeviceCreations(0);
  ASSERT_TRUE(FrameAfterRecovery());
  EXPECT_EQ(renderer_.IsCreated(), 1);
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  ShowsAll(shot);
}

TEST_P(Recovery, AResizedWindowIsFilledToItsNewSize) {
  // The window changes first, since the client area read next is what the renderer and the cell
  // are sized to.
  window_.Resize(800, 600);
  const RECT client = window_.Client();
  renderer_.Resize(window_.Handle(), client, kBackground);
  // An empty area right after the real one must not replace the size: the frame below still has to
  // fill 800 x 600.
  renderer_.Resize(window_.Handle(), {0, 0, 0, 0}, kBackground);
  // The display lays its cells out again for the new size.
  renderer_.BindCellRect(cell_, &client);
  ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell_, &client); },
                      [&] { renderer_.DrawText(0, &kText, "Resized", 0, 1, 0); }));
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  EXPECT_TRUE(ShowsColour(shot, 2, 2, RgbOf(kGreen)));
  // Lies outside the old 640 x 480, so a back buffer that was neither enlarged nor stretched could
  // not colour it.
  EXPECT_TRUE(ShowsColour(shot, 797, 597, RgbOf(kGreen)));
  EXPECT_GT(shot.Count(kText, 0xFFFF00), 100);
}

INSTANTIATE_TEST_SUITE_P(Renderers, Recovery, kEveryRenderer, RendererName);

// The back buffer of a plain device is as large as the largest monitor, width and height each
// taken on its own: the server has screens of 1920 x 2200 and 2400 x 1200.
TEST(D3D9Monitors, TheSystemsMonitorsAreListedAndTheirLargestSidesFound) {
  const CMonitors monitors = CMonitors::Enumerate();
  ASSERT_EQ(monitors.Count(), 2U);
  const RECT largest = LargestMonitorArea(monitors);
  EXPECT_EQ(largest.right, 2400);
  EXPECT_EQ(largest.bottom, 2200);
}

}  // namespace
}  // namespace corvana::test
