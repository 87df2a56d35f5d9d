// The Direct3D 11 renderer through the graphics layer: pictures in cells, images, texts, shapes,
// the overlay bitmap, recovery, minimising, and the fall-back to Direct3D 9 without a video device.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/graphics/control.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_system.h"
#include "render/linux/d3d9_fixture.h"
#include "render/linux/image_files.h"

namespace corvana::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::string ShaderFolder() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "").string();
}

class D3D11Test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(renderer_.Create(window_.Handle(), kBackground, ShaderFolder(), -1), 1);
    renderer_.CreateFonts("DejaVu Sans", 15);
  }
  void TearDown() override {
    renderer_.Destroy();
    EXPECT_EQ(graphics::LiveDevices(), 0) << "a device outlived its renderer";
    graphics::FailDeviceCreations(0);
  }
  // One frame as the display composes it; false when the device test asked for a recovery.
  bool Compose(const std::function<void()>& pictures, const std::function<void()>& overlay = {}) {
    const HRESULT test = renderer_.TestDevice();
    if (test < 0) {
      renderer_.RecoverDevice(test, window_.Handle(), kBackground);
      return false;
    }
    renderer_.Clear(kBackground);
    renderer_.BeginFrame();
    if (pictures) pictures();
    renderer_.EndFrame();
    if (renderer_.Begin2D() != 0) {
      if (overlay) overlay();
      // A lost device fails the end of drawing too; the presentation asks for the recovery.
      renderer_.End2D();
    }
    const RECT client = window_.Client();
    const HRESULT presented = renderer_.Present(&client);
    if (presented < 0) {
      renderer_.RecoverDevice(presented, window_.Handle(), kBackground);
      return false;
    }
    return true;
  }
  CellHandle BoundCell(int index, const RECT& rect) {
    CellHandle cell = renderer_.CreateCellHandle(index);
    renderer_.SetCellViewport(renderer_.GetCellOptions(index), &rect);
    renderer_.BindCellRect(cell, &rect);
    return cell;
  }

  TestWindow window_{kWidth, kHeight};
  CD3D11Adapter renderer_;
};

constexpr RECT kLeft{0, 0, 320, 240};
constexpr RECT kRight{320, 0, 640, 240};
constexpr RECT kBottomLeft{0, 240, 320, 480};

TEST_F(D3D11Test, CellsShowTheirPicturesInTheirColoursAndAReleasedCellShowsNone) {
  CellHandle split = BoundCell(0, kLeft);
  CellHandle green = BoundCell(1, kRight);
  CellHandle released = BoundCell(2, kBottomLeft);
  const auto picture =
      MakePicture({64, 32}, [](uint32_t x, uint32_t) { return x < 32 ? kRed : kBlue; });
  ASSERT_EQ(renderer_.UploadFrame(split, 0, picture.data(), 64, 32, 0), 1);
  ASSERT_EQ(renderer_.UploadFrame(green, 0, SolidPicture({48, 36}, kGreen).data(), 48, 36, 0), 1);
  ASSERT_EQ(renderer_.UploadFrame(released, 0, SolidPicture({16, 16}, kRed).data(), 16, 16, 0), 1);
  renderer_.ReleaseCellSurface(released);
  EXPECT_EQ(renderer_.HasSurface(released), 0);
  ASSERT_TRUE(Compose([&] {
    EXPECT_EQ(renderer_.BlitCell(split, &kLeft), 1);
    EXPECT_EQ(renderer_.BlitCell(green, &kRight), 1);
    EXPECT_EQ(renderer_.BlitCell(released, &kBottomLeft), 0);
  }));
  const Screenshot shot = window_.Read();
  SaveScreenshot(shot);
  EXPECT_TRUE(ShowsColour(shot, 10, 120, RgbOf(kRed)));
  EXPECT_TRUE(ShowsColour(shot, 300, 120, RgbOf(kBlue)));
  EXPECT_TRUE(ShowsColour(shot, 330, 10, RgbOf(kGreen)));
  EXPECT_TRUE(ShowsColour(shot, 630, 230, RgbOf(kGreen)));
  EXPECT_EQ(shot.CountOther(kBottomLeft, kBackgroundRgb), 0) << "the released cell shows a picture";
}

TEST_F(D3D11Test, AnUploadBeforeAnyBoundRectangleFails) {
  CellHandle cell = renderer_.CreateCellHandle(5);
  EXPECT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({16, 16}, kRed).data(), 16, 16, 0), 0);
  EXPECT_EQ(renderer_.CreateCellHandle(100), nullptr);
  EXPECT_EQ(renderer_.GetCellOptions(100), nullptr);
}

TEST_F(D3D11Test, ImagesTextsShapesAndTheOverlayBitmapDrawOverThePictures) {
  const auto path = std::filesystem::temp_directory_path() / "corvana-d3d11-image.png";
  WritePng(path.string());
  ImageHandle image = nullptr;
  ASSERT_EQ(renderer_.LoadImage(path.string(), &image), 1);
  renderer_.SetCellViewport(renderer_.GetCellOptions(0), &kRight);
  renderer_.SetFont("DejaVu Sans", 30, 0xFFFFFF00, 0xFF000000, 1);
  std::vector<uint32_t> overlay(32 * 32, 0xFF00FFFF);
  const RECT overlayPlace{500, 300, 564, 364};
  const RECT text{10, 250, 310, 300};
  const RECT filled{10, 400, 110, 470};
  const std::array<POINT, 3> polygon = {{{400, 420}, {460, 470}, {340, 470}}};
  ASSERT_TRUE(Compose(
      [&] { EXPECT_EQ(renderer_.DrawImage(renderer_.GetCellOptions(0), image, &kRight), 1); },
      [&] {
        renderer_.DrawText(0, &text, "Caméra 1", 0, 1, 0);
        renderer_.DrawLine({10, 320}, {300, 320}, 0xFFFF0000, 2);
        renderer_.FillRect(&filled, 0xFF00FF00);
        renderer_.FillCircle({200, 430}, 30, 0xFF0000FF);
        renderer_.FillCellPolygon(renderer_.CreateCellHandle(0), 0, 3, polygon.data(), 0xFFFFFFFF,
                                  0xFFFF00FF, 1);
        renderer_.DrawBitmap(&overlayPlace, 32, 32, overlay.data(), 1.0F);
      }));
  const Screenshot shot = window_.Read();
  SaveScreenshot(shot);
  std::filesystem::remove(path);
  // The image's quadrants: red top left, green top right, blue bottom left, white bottom right.
  EXPECT_TRUE(ShowsColour(shot, 330, 10, 0xFF0000, 8));
  EXPECT_TRUE(ShowsColour(shot, 630, 10, 0x00FF00, 8));
  EXPECT_TRUE(ShowsColour(shot, 330, 230, 0x0000FF, 8));
  EXPECT_GT(shot.Count(text, 0xFFFF00), 100) << "no text";
  EXPECT_GT(shot.Count({10, 315, 300, 325}, 0xFF0000), 200) << "no line";
  EXPECT_EQ(shot.CountOther(filled, 0x00FF00), 0);
  EXPECT_TRUE(ShowsColour(shot, 200, 430, 0x0000FF, 0));
  EXPECT_TRUE(ShowsColour(shot, 400, 460, 0xFF00FF, 0));
  EXPECT_EQ(shot.CountOther(overlayPlace, 0x00FFFF), 0);
  renderer_.ReleaseImage(image);
}

TEST_F(D3D11Test, AfterALostDeviceThePictureFontsAndImagesAreBackByThemselves) {
  CellHandle cell = BoundCell(0, kLeft);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({64, 48}, kGreen).data(), 64, 48, 0), 1);
  renderer_.SetFont("DejaVu Sans", 30, 0xFFFFFF00, 0xFF000000, 1);
  const RECT text{340, 260, 640, 320};
  const auto frame = [&] {
    return Compose([&] { renderer_.BlitCell(cell, &kLeft); },
                   [&] { renderer_.DrawCellText(cell, 0, &text, "Recovered", 0, 1, 0); });
  };
  ASSERT_TRUE(frame());
  for (const auto loss : {graphics::DeviceLoss::Resettable, graphics::DeviceLoss::Removed}) {
    graphics::LoseDevices(loss);
    // The first re-creation fails; the next frame tries again.
    graphics::FailDeviceCreations(1);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    ASSERT_TRUE(frame());
    const Screenshot shot = window_.Read();
    SaveScreenshot(shot, loss == graphics::DeviceLoss::Removed ? "removed" : "reset");
    EXPECT_TRUE(ShowsColour(shot, 160, 120, RgbOf(kGreen)));
    EXPECT_GT(shot.Count(text, 0xFFFF00), 100);
  }
}

TEST_F(D3D11Test, AMinimisedWindowIsSurvivedAndThePictureReturns) {
  CellHandle cell = BoundCell(0, kLeft);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({64, 48}, kBlue).data(), 64, 48, 0), 1);
  renderer_.Resize(window_.Handle(), {0, 0, 0, 0}, kBackground);
  const RECT none{0, 0, 0, 0};
  renderer_.BindCellRect(cell, &none);
  EXPECT_TRUE(Compose([&] { renderer_.BlitCell(cell, &none); }));
  renderer_.Resize(window_.Handle(), window_.Client(), kBackground);
  renderer_.BindCellRect(cell, &kLeft);
  ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kLeft); }));
  EXPECT_TRUE(ShowsColour(window_.Read(), 160, 120, RgbOf(kBlue)));
}

TEST(D3D11Choice, WithoutAVideoDeviceTheChoiceFallsBackToDirect3D9) {
  TestWindow window(320, 240);
  CD3D11Probe probe;
  const RendererRequest request{window.Handle(), kBackground, ShaderFolder(), false};
  {
    const auto renderer = CreateRenderer(request, SystemDirect3D11(), probe);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetKind(), RendererKind::Direct3D11);
  }
  graphics::HideInterface("ID3D11VideoDevice", true);
  const auto renderer = CreateRenderer(request, SystemDirect3D11(), probe);
  graphics::HideInterface("ID3D11VideoDevice", false);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetKind(), RendererKind::Direct3D9);
  RendererRequest noShaders = request;
  noShaders.folder = "/nonexistent/";
  EXPECT_EQ(CreateRenderer(noShaders, SystemDirect3D11(), probe)->GetKind(),
            RendererKind::Direct3D9);
}

}  // namespace
}  // namespace corvana::test
