// What the Direct3D 11 renderer draws by its own means through the graphics layer: Direct2D shapes,
// arrows, polygons with their mask, bitmaps, texts and images over the pictures, the quad camera in
// a tall window, minimising, and the fall-back to Direct3D 9 without a video device.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "platform/linux/graphics/control.h"
#include "platform/linux/graphics/gdi.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_system.h"
#include "render/linux/image_files.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

constexpr RECT kLeft{0, 0, 320, 240};
constexpr RECT kRight{320, 0, 640, 240};
constexpr uint32_t kRedRgb = 0xFF0000;
constexpr Argb kRedArgb = 0xFFFF0000;

class D3D11Drawing : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    renderer_.CreateFonts("DejaVu Sans", 15);
  }
  Screenshot Draw(const std::function<void()>& overlay) {
    EXPECT_TRUE(Compose({}, overlay));
    return Shot();
  }
  // The pixels of the rectangle that something was drawn on.
  static int Touched(const Screenshot& shot, const RECT& rect) {
    return shot.CountOther(rect, kBackgroundRgb);
  }
  // The pixels of the rectangle that a white stroke covers at least in part.
  static int Light(const Screenshot& shot, const RECT& rect) {
    constexpr uint32_t kLevel = 0x60;
    int count = 0;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
      for (LONG x = rect.left; x < rect.right; ++x) {
        const uint32_t rgb = shot.At(x, y);
        if ((rgb >> 16) >= kLevel && ((rgb >> 8) & 0xFF) >= kLevel && (rgb & 0xFF) >= kLevel) {
          ++count;
        }
      }
    }
    return count;
  }
};

TEST_P(D3D11Drawing, AnUploadBeforeAnyBoundRectangleFails) {
  CellHandle cell = renderer_.CreateCellHandle(5);
  EXPECT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({16, 16}, kRed).data(), 16, 16, 0), 0);
  EXPECT_EQ(renderer_.CreateCellHandle(99), renderer_.CreateCellHandle(99));
  EXPECT_EQ(renderer_.CreateCellHandle(100), nullptr);
  EXPECT_EQ(renderer_.GetCellOptions(100), nullptr);
}

TEST_P(D3D11Drawing, ImagesTextsShapesAndTheOverlayBitmapDrawOverThePictures) {
  const auto path = std::filesystem::temp_directory_path() / "corvana-d3d11-image.png";
  WritePng(path.string());
  ImageHandle image = nullptr;
  ASSERT_EQ(renderer_.LoadImage(path.string(), &image), 1);
  renderer_.SetCellViewport(renderer_.GetCellOptions(0), &kRight);
  renderer_.SetFont("DejaVu Sans", 30, 0xFFFFFF00, 0xFF000000, 1);
  std::vector<uint32_t> overlay(size_t{32} * 32, 0xFF00FFFF);
  const RECT overlayPlace{500, 300, 564, 364};
  const RECT text{10, 250, 310, 300};
  const RECT filled{10, 400, 110, 470};
  const std::array<POINT, 3> polygon = {{{400, 420}, {460, 470}, {340, 470}}};
  ASSERT_TRUE(Compose(
      [&] { EXPECT_EQ(renderer_.DrawImage(renderer_.GetCellOptions(0), image, &kRight), 1); },
      [&] {
        renderer_.DrawText(0, &text, "Caméra 1", 0, 1, 0);
        renderer_.DrawLine({10, 320}, {300, 320}, kRedArgb, 2);
        renderer_.FillRect(&filled, 0xFF00FF00);
        renderer_.FillCircle({200, 430}, 30, 0xFF0000FF);
        renderer_.FillCellPolygon(renderer_.CreateCellHandle(0), 0, 3, polygon.data(), 0xFFFFFFFF,
                                  0xFFFF00FF, 1);
        renderer_.DrawBitmap(&overlayPlace, 32, 32, overlay.data(), 1.0F);
      }));
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  std::filesystem::remove(path);
  // The image's quadrants: red top left, green top right, blue bottom left, white bottom right.
  EXPECT_TRUE(ShowsColour(shot, 330, 10, 0xFF0000, 8));
  EXPECT_TRUE(ShowsColour(shot, 630, 10, 0x00FF00, 8));
  EXPECT_TRUE(ShowsColour(shot, 330, 230, 0x0000FF, 8));
  EXPECT_GT(shot.Count(text, 0xFFFF00), 100) << "no text";
  EXPECT_GT(shot.Count({10, 315, 300, 325}, kRedRgb), 200) << "no line";
  EXPECT_EQ(shot.CountOther(filled, 0x00FF00), 0);
  EXPECT_TRUE(ShowsColour(shot, 200, 430, 0x0000FF, 0));
  EXPECT_TRUE(ShowsColour(shot, 400, 460, 0xFF00FF, 0));
  EXPECT_EQ(shot.CountOther(overlayPlace, 0x00FFFF), 0);
  renderer_.ReleaseImage(image);
}

// A right-pointing arrow of size 9 at (100, 50) is three lines at x = 99, 97 and 95 spanning
// 50 ± 0, 50 ± 2 and 50 ± 4; the first has no length. Strokes 0.86 wide on a pixel edge touch the
// two columns beside it.
TEST_P(D3D11Drawing, ArrowsAreLinesTwoPixelsApartGrowingFromTheTip) {
  const Screenshot shot = Draw([&] {
    renderer_.DrawHorizontalArrow(100, 50, 9, 1, kRedArgb);
    renderer_.DrawHorizontalArrow(300, 50, 9, 0, kRedArgb);
    renderer_.DrawVerticalArrow(100, 200, 9, 0, kRedArgb);
  });
  SaveScreenshot(shot);
  EXPECT_EQ(Touched(shot, {98, 0, 110, 100}), 0) << "beyond the tip";
  EXPECT_EQ(Touched(shot, {96, 48, 98, 52}), 8);
  EXPECT_EQ(Touched(shot, {94, 46, 96, 54}), 16);
  EXPECT_EQ(Touched(shot, {80, 0, 110, 100}), 24);
  // Pointing left, from the other side of its tip.
  EXPECT_EQ(Touched(shot, {290, 0, 302, 100}), 0);
  EXPECT_EQ(Touched(shot, {302, 48, 304, 52}), 8);
  EXPECT_EQ(Touched(shot, {304, 46, 306, 54}), 16);
  EXPECT_EQ(Touched(shot, {290, 0, 320, 100}), 24);
  // Pointing up: rows below the tip.
  EXPECT_EQ(Touched(shot, {98, 202, 102, 204}), 8);
  EXPECT_EQ(Touched(shot, {96, 204, 104, 206}), 16);
  EXPECT_EQ(Touched(shot, {80, 190, 120, 220}), 24);
}

TEST_P(D3D11Drawing, RoundedRectanglesCutTheirCorners) {
  const RECT filled{50, 50, 250, 150};
  const RECT outlined{300, 50, 500, 150};
  const Screenshot shot = Draw([&] {
    renderer_.FillRoundRect(&filled, 20, 0xFF00FF00);
    renderer_.DrawRoundRect(&outlined, 20, kRedArgb, 2);
  });
  SaveScreenshot(shot);
  EXPECT_EQ(shot.CountOther({70, 52, 230, 148}, 0x00FF00), 0);
  EXPECT_EQ(shot.CountOther({52, 70, 248, 130}, 0x00FF00), 0);
  for (const POINT corner : {POINT{50, 50}, POINT{249, 50}, POINT{50, 149}, POINT{249, 149}}) {
    EXPECT_TRUE(ShowsColour(shot, corner.x, corner.y, kBackgroundRgb, 0));
  }
  EXPECT_EQ(Touched(shot, {0, 0, 640, 480}) - Touched(shot, {48, 48, 502, 152}), 0);
  // The outline: its sides, square corners left out, nothing inside.
  EXPECT_GT(shot.Count({320, 48, 480, 53}, kRedRgb), 160);
  EXPECT_GT(shot.Count({298, 70, 303, 130}, kRedRgb), 60);
  EXPECT_TRUE(ShowsColour(shot, 300, 50, kBackgroundRgb, 0));
  EXPECT_TRUE(ShowsColour(shot, 500, 150, kBackgroundRgb, 0));
  EXPECT_EQ(Touched(shot, {304, 74, 496, 126}) + Touched(shot, {324, 54, 476, 146}), 0);
}

TEST_P(D3D11Drawing, ThePolygonMaskCoversTheRectangleOutsideTheListedPolygons) {
  constexpr Argb kMask = 0xFF0000C0;
  constexpr uint32_t kMaskRgb = 0x0000C0;
  const RECT area{0, 0, 320, 240};
  CellHandle cell = BoundCell(0, area);
  std::array<POINT, 3> triangle = {{{40, 200}, {100, 60}, {160, 200}}};
  const std::array<POINT, 4> square = {{{200, 40}, {280, 40}, {280, 120}, {200, 120}}};
  const auto frame = [&](bool listed) {
    return Draw([&] {
      if (listed) {
        renderer_.SetCellPolygon(cell, 0, 3, triangle.data());
        renderer_.SetCellPolygon(cell, 1, 4, square.data());
      }
      renderer_.DrawPolygon(cell, &area, 0xFFFFFFFF, kMask, 1);
    });
  };
  const Screenshot shot = frame(true);
  SaveScreenshot(shot);
  EXPECT_TRUE(ShowsColour(shot, 10, 10, kMaskRgb, 0));
  EXPECT_TRUE(ShowsColour(shot, 300, 220, kMaskRgb, 0));
  EXPECT_TRUE(ShowsColour(shot, 100, 150, kBackgroundRgb, 0)) << "inside the triangle";
  EXPECT_TRUE(ShowsColour(shot, 240, 80, kBackgroundRgb, 0)) << "inside the square";
  EXPECT_GT(Light(shot, {200, 38, 281, 43}), 80) << "the square's outline";
  EXPECT_EQ(Touched(shot, {330, 0, 640, 480}) + Touched(shot, {0, 250, 330, 480}), 0);
  // The list is emptied by every drawing.
  EXPECT_EQ(Touched(frame(false), {0, 0, 640, 480}), 0);
  // A moved point makes the mask again.
  triangle[1] = {100, 10};
  const Screenshot moved = frame(true);
  SaveScreenshot(moved, "moved");
  EXPECT_TRUE(ShowsColour(moved, 100, 30, kBackgroundRgb, 0));
  EXPECT_TRUE(ShowsColour(shot, 100, 30, kMaskRgb, 0));
}

TEST_P(D3D11Drawing, BitmapsDrawTheirSourceRectangleIntoTheDestination) {
  // Red, green, blue and white quadrants of 16 pixels, premultiplied and opaque.
  constexpr int kSide = 32;
  std::vector<uint32_t> pixels(size_t{kSide} * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int quadrant = (y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1);
      pixels[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] =
          std::array<uint32_t, 4>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}[quadrant];
    }
  }
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(SetBitmapBits(bitmap, static_cast<DWORD>(pixels.size() * 4), pixels.data()),
            static_cast<LONG>(pixels.size() * 4));
  const RECT green{16, 0, 32, 16};
  const RECT white{16, 16, 32, 32};
  const RECT whole{0, 0, kSide, kSide};
  const RECT first{40, 40, 140, 140};
  const RECT second{200, 40, 300, 140};
  const RECT third{360, 40, 424, 104};
  const Screenshot shot = Draw([&] {
    renderer_.DrawBitmapEx(&green, &first, kSide, kSide, pixels.data(), 1.0F);
    renderer_.DrawHBitmap(bitmap, &white, &second);
    renderer_.DrawHBitmap(bitmap, &whole, &third);
  });
  DeleteObject(bitmap);
  SaveScreenshot(shot);
  // Linear interpolation takes in a little of the neighbours along the edges, as it does anywhere.
  EXPECT_EQ(shot.CountOther({44, 44, 136, 136}, 0x00FF00), 0);
  EXPECT_EQ(shot.CountOther({204, 44, 296, 136}, 0xFFFFFF), 0);
  EXPECT_TRUE(ShowsColour(shot, 365, 45, 0xFF0000, 0));
  EXPECT_TRUE(ShowsColour(shot, 420, 45, 0x00FF00, 0));
  EXPECT_TRUE(ShowsColour(shot, 365, 100, 0x0000FF, 0));
  EXPECT_TRUE(ShowsColour(shot, 420, 100, 0xFFFFFF, 0));
  EXPECT_EQ(Touched(shot, {0, 150, 640, 480}), 0);
}

// A host's overlay is drawn again for every picture into the same bitmap; what it drew before and
// drew no more is gone, and what it draws anywhere shows, scaled as the whole canvas is.
TEST_P(D3D11Drawing, AnOverlayDrawnAgainShowsOnlyWhatItHoldsNow) {
  constexpr int kSide = 64;
  std::vector<uint32_t> canvas(size_t{kSide} * kSide);
  // White squares of 4 pixels at the corners given, on a clear canvas.
  const auto marks = [&](std::initializer_list<POINT> corners) {
    std::fill(canvas.begin(), canvas.end(), 0);
    for (const POINT& corner : corners) {
      for (LONG y = corner.y; y < corner.y + 4; ++y) {
        std::fill_n(canvas.begin() + static_cast<ptrdiff_t>(y) * kSide + corner.x, 4, 0xFFFFFFFF);
      }
    }
  };
  const RECT whole{0, 0, kSide, kSide};
  const RECT shown{100, 100, 100 + 2 * kSide, 100 + 2 * kSide};
  const auto frame = [&] {
    return Draw([&] { renderer_.DrawBitmapEx(&whole, &shown, kSide, kSide, canvas.data(), 1.0F); });
  };
  marks({{2, 2}});
  EXPECT_TRUE(ShowsColour(frame(), 109, 109, 0xFFFFFF, 0));
  marks({{56, 40}});
  const Screenshot moved = frame();
  EXPECT_TRUE(ShowsColour(moved, 100 + 2 * 58, 100 + 2 * 42, 0xFFFFFF, 0));
  EXPECT_EQ(Touched(moved, {0, 0, 640, 480}), Touched(moved, {208, 176, 222, 190}));
  // Marks at two far corners span the whole canvas, where the first mark was.
  marks({{0, 60}, {60, 0}});
  const Screenshot spread = frame();
  SaveScreenshot(spread);
  EXPECT_EQ(Touched(spread, {102, 102, 116, 116}), 0) << "the first mark";
  EXPECT_TRUE(ShowsColour(spread, 102, 100 + 2 * 62, 0xFFFFFF, 0));
  EXPECT_TRUE(ShowsColour(spread, 100 + 2 * 62, 102, 0xFFFFFF, 0));
  std::fill(canvas.begin(), canvas.end(), 0);
  EXPECT_EQ(Touched(frame(), {0, 0, 640, 480}), 0) << "a clear canvas";
}

// Direct3D 11 adjusts the cell's picture at once, always from the picture as it came.
TEST_P(D3D11Drawing, BrightnessAndContrastApplyAtOnceAndStartFromTheUnadjustedPicture) {
  CellHandle cell = BoundCell(0, kLeft);
  constexpr Yuv kDark{60, 128, 128};
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({32, 32}, kDark).data(), 32, 32, 0), 1);
  const auto shown = [&] {
    EXPECT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kLeft); }));
    return Shot().At(160, 120);
  };
  renderer_.SetBrightnessContrast(cell, 0, -10);
  EXPECT_TRUE(Near(shown(), RgbOf({127, 128, 128})));
  renderer_.SetBrightnessContrast(cell, 5, 0);
  EXPECT_TRUE(Near(shown(), RgbOf({120, 128, 128})));
  renderer_.SetBrightnessContrast(cell, 0, 0);
  EXPECT_TRUE(Near(shown(), RgbOf(kDark)));
  // A new picture, of another size too, is adjusted as it comes.
  renderer_.SetBrightnessContrast(cell, 0, -10);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({48, 40}, kDark).data(), 48, 40, 0), 1);
  EXPECT_TRUE(Near(shown(), RgbOf({127, 128, 128})));
}

TEST_P(D3D11Drawing, CellsBoundWithoutAPictureHoldNoTextures) {
  const int before = graphics::LiveObjects();
  for (int index = 0; index < 100; ++index) BoundCell(index, kLeft);
  EXPECT_EQ(graphics::LiveObjects(), before);
  CellHandle shown = BoundCell(7, kLeft);
  ASSERT_EQ(renderer_.UploadFrame(shown, 0, SolidPicture({64, 48}, kGreen).data(), 64, 48, 0), 1);
  // Its processor with its enumerator and two views, and its picture, staging and target textures.
  EXPECT_EQ(graphics::LiveObjects(), before + 7);
}

// A frame like the last one makes nothing anew: no text layout, brush, bitmap or texture.
TEST_P(D3D11Drawing, AFrameThatChangesNothingMakesNoObject) {
  CellHandle cell = BoundCell(0, kLeft);
  const auto picture = SolidPicture({64, 48}, kGreen);
  const RECT corner{10, 10, 300, 60};
  const RECT bottom{10, 180, 300, 230};
  std::vector<uint32_t> overlay(size_t{16} * 16, 0x80800000);
  const std::array<POINT, 3> triangle = {{{400, 300}, {500, 450}, {300, 450}}};
  const RECT masked{320, 240, 640, 480};
  const auto frame = [&] {
    ASSERT_EQ(renderer_.UploadFrame(cell, 0, picture.data(), 64, 48, 0), 1);
    ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kLeft); },
                        [&] {
                          renderer_.DrawCellText(cell, 0, &corner, "Camera 1", 0, 1, 0);
                          renderer_.DrawCellText(cell, 0, &bottom, "1920 x 1080",
                                                 kTextRight | kTextBottom, 1, 0);
                          renderer_.DrawRect(&kLeft, kRedArgb, 1);
                          renderer_.SetCellPolygon(cell, 0, 3, triangle.data());
                          renderer_.DrawPolygon(cell, &masked, 0xFFFFFFFF, 0x80000000, 1);
                          renderer_.DrawBitmap(&kRight, 16, 16, overlay.data(), 1.0F);
                        }));
  };
  frame();
  const int made = graphics::ObjectsMade();
  frame();
  frame();
  EXPECT_EQ(graphics::ObjectsMade(), made);
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  EXPECT_GT(shot.Count(corner, 0xFFFFFF), 50);
  EXPECT_GT(shot.Count(bottom, 0xFFFFFF), 50);
  // A new font lays the texts out again.
  renderer_.SetFont("DejaVu Sans", 20, 0xFFFFFFFF, 0xFF000000, 1);
  const int beforeFont = graphics::ObjectsMade();
  frame();
  EXPECT_GT(graphics::ObjectsMade(), beforeFont);
}

// A flip-model presentation unbinds the back buffer, so a frame that does not bind it again draws
// nothing through the quads.
TEST_P(D3D11Drawing, AnImageDrawnAfterAPresentationWithoutBindingTheBufferShowsNothing) {
  const auto path = std::filesystem::temp_directory_path() / "corvana-d3d11-unbound.png";
  WritePng(path.string());
  ImageHandle image = nullptr;
  ASSERT_EQ(renderer_.LoadImage(path.string(), &image), 1);
  std::filesystem::remove(path);
  renderer_.SetCellViewport(renderer_.GetCellOptions(0), &kRight);
  const auto drawImage = [&] { renderer_.DrawImage(renderer_.GetCellOptions(0), image, &kRight); };
  ASSERT_TRUE(Compose(drawImage));
  EXPECT_TRUE(ShowsColour(Shot(), 330, 10, 0xFF0000, QuadSampling()));
  renderer_.Clear(kBackground);
  drawImage();
  refusals_.Mean(1);
  const RECT client = window_.Client();
  ASSERT_GE(renderer_.Present(&client), 0);
  EXPECT_EQ(Touched(Shot(), client), 0);
  renderer_.ReleaseImage(image);
}

TEST_P(D3D11Drawing, AMinimisedWindowIsSurvivedAndThePictureReturns) {
  CellHandle cell = BoundCell(0, kLeft);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({64, 48}, kBlue).data(), 64, 48, 0), 1);
  renderer_.Resize(window_.Handle(), {0, 0, 0, 0}, kBackground);
  const RECT none{0, 0, 0, 0};
  renderer_.BindCellRect(cell, &none);
  EXPECT_TRUE(Compose([&] { renderer_.BlitCell(cell, &none); }));
  renderer_.Resize(window_.Handle(), window_.Client(), kBackground);
  renderer_.BindCellRect(cell, &kLeft);
  ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kLeft); }));
  EXPECT_TRUE(ShowsColour(Shot(), 160, 120, RgbOf(kBlue)));
}

INSTANTIATE_TEST_SUITE_P(Renderer, D3D11Drawing, testing::Values(Renderer::Direct3D11),
                         RendererName);

// The quads stand half the client height in front of the eye, which in a tall window lies beyond
// a far plane at a fixed 1,000.
TEST(D3D11Camera, TheNoVideoImageShowsInAWindowOverTwoThousandPixelsHigh) {
  constexpr int kTallWidth = 400;
  constexpr int kTallHeight = 2100;
  TestWindow window(kTallWidth, kTallHeight);
  CD3D11Adapter renderer;
  ASSERT_EQ(renderer.Create(window.Handle(), kBackground, ShaderFolder(), -1), 1);
  const auto path = std::filesystem::temp_directory_path() / "corvana-d3d11-tall.png";
  WritePng(path.string());
  ImageHandle image = nullptr;
  ASSERT_EQ(renderer.LoadImage(path.string(), &image), 1);
  std::filesystem::remove(path);
  const RECT place{0, 0, kTallWidth, kTallHeight};
  renderer.SetCellViewport(renderer.GetCellOptions(0), &place);
  renderer.Clear(kBackground);
  renderer.BeginFrame();
  EXPECT_EQ(renderer.DrawImage(renderer.GetCellOptions(0), image, &place), 1);
  renderer.EndFrame();
  ASSERT_GE(renderer.Present(&place), 0);
  const Screenshot shot = window.Read();
  ASSERT_EQ(shot.height, kTallHeight);
  SaveScreenshot(shot);
  EXPECT_TRUE(ShowsColour(shot, 10, 10, 0xFF0000, 8));
  EXPECT_TRUE(ShowsColour(shot, 390, 2090, 0xFFFFFF, 8));
  renderer.ReleaseImage(image);
  renderer.Destroy();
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

TEST(D3D11Choice, AGivenAdapterIsUsedOnlyWhenItIsThere) {
  TestWindow window(320, 240);
  CD3D11Adapter renderer;
  const int before = graphics::LiveObjects();
  EXPECT_EQ(renderer.Create(window.Handle(), kBackground, ShaderFolder(), 1), 0);
  EXPECT_EQ(graphics::LiveObjects(), before);
  ASSERT_EQ(renderer.Create(window.Handle(), kBackground, ShaderFolder(), 0), 1);
  renderer.Destroy();
}

}  // namespace
}  // namespace corvana::test
