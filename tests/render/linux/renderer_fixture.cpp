/*
 * Runs the renderer tests on one X server that lives as long as the test program, and judges the
 * results from screenshots of the window. Each test gets its own renderer: SetUp creates it,
 * Compose drives frames through it and TearDown checks that no device or graphics object is left.
 * Pictures are built from known YUV colours, and RgbOf computes what those should look like on
 * screen, so the drawn pixels can be compared within a tolerance. Settings of the graphics layer
 * are shared by the whole program, so TearDown puts them back.
 */
#include "render/linux/renderer_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "foundation/records/yv12_layout.h"
#include "platform/linux/graphics/control.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d9/d3d9_adapter.h"

namespace corvana::test {
namespace {

// Shifts 16, 8 and 0 pick red, green and blue, and an alpha byte is masked off. The result is
// signed so that the difference of two channels can be negative.
int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

std::unique_ptr<XvfbServer> server;

// Both Direct3D 9 parameters give the same class; which device kind it gets is decided in SetUp,
// by hiding the library entry.
std::unique_ptr<IDirect3D> MakeRenderer(Renderer renderer) {
  if (renderer == Renderer::Direct3D11) return std::make_unique<CD3D11Adapter>();
  return std::make_unique<CD3D9Adapter>();
}

}  // namespace

// For kGreen {145, 54, 34} the luma term is 150.2, u is -74 and v is -94. Red comes to 0.1, green
// to 255.5 and blue to 0.8; rounded and clamped that is 0x00FF01. Without the clamp green would be
// 256 and spill into the red byte.
uint32_t RgbOf(Yuv colour) {
  const double luma = 1.164 * (colour.y - 16);
  const double u = colour.u - 128;
  const double v = colour.v - 128;
  const auto channel = [](double value) {
    return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L));
  };
  return channel(luma + 1.596 * v) << 16 | channel(luma - 0.813 * v - 0.391 * u) << 8 |
         channel(luma + 2.018 * u);
}

bool Near(uint32_t rgb, uint32_t expected, int tolerance) {
  return std::abs(Channel(rgb, 16) - Channel(expected, 16)) <= tolerance &&
         std::abs(Channel(rgb, 8) - Channel(expected, 8)) <= tolerance &&
         std::abs(Channel(rgb, 0) - Channel(expected, 0)) <= tolerance;
}

testing::AssertionResult ShowsColour(const Screenshot& shot, int x, int y, uint32_t expected,
                                     int tolerance) {
  // Checked before the pixel is read, so a wrong coordinate fails the test with a message instead
  // of reading past the image.
  if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
    return testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the window";
  }
  const uint32_t seen = shot.At(x, y);
  if (Near(seen, expected, tolerance)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hex << "(" << std::dec << x << ", " << y << ") shows "
                                     << std::hex << seen << ", not " << expected;
}

std::vector<uint8_t> MakePicture(PictureSize size,
                                 const std::function<Yuv(uint32_t, uint32_t)>& at) {
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  std::vector<uint8_t> picture(layout.Size());
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) picture[size_t{y} * size.width + x] = at(x, y).y;
  }
  for (size_t y = 0; y < layout.chromaHeight; ++y) {
    for (size_t x = 0; x < layout.chromaWidth; ++x) {
      // Chroma planes round up for odd sizes, and the doubled position still falls inside the
      // picture: for a width of 3 the samples come from x 0 and 2.
      const Yuv colour = at(static_cast<uint32_t>(2 * x), static_cast<uint32_t>(2 * y));
      const size_t index = y * layout.chromaWidth + x;
      picture[layout.VOffset() + index] = colour.v;
      picture[layout.UOffset() + index] = colour.u;
    }
  }
  return picture;
}

std::vector<uint8_t> SolidPicture(PictureSize size, Yuv colour) {
  return MakePicture(size, [colour](uint32_t, uint32_t) { return colour; });
}

RECT BoundsOf(const Screenshot& shot, uint32_t rgb) {
  // Starts inside out, so the first match sets all four sides. Right and bottom are exclusive: a
  // single pixel at (5, 7) gives {5, 7, 6, 8}.
  RECT bounds{shot.width, shot.height, 0, 0};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) != rgb) continue;
      bounds = {std::min<LONG>(bounds.left, x), std::min<LONG>(bounds.top, y),
                std::max<LONG>(bounds.right, x + 1), std::max<LONG>(bounds.bottom, y + 1)};
    }
  }
  // A match makes the right side at least 1, so 0 can only mean that there was none.
  return bounds.right == 0 ? RECT{} : bounds;
}

void SaveScreenshot(const Screenshot& shot, const std::string& suffix) {
  // Null outside a running test, so screenshots can be saved only from within one.
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // Names of parameterised tests contain slashes, which would be taken for folders.
  std::replace(name.begin(), name.end(), '/', '-');
  // Without a suffix, a second screenshot of the same test would overwrite the first.
  if (!suffix.empty()) name += "-" + suffix;
  std::filesystem::create_directories("screenshots");
  EXPECT_TRUE(shot.SavePng("screenshots/" + name + ".png"));
}

// GoogleTest puts this into the test name and accepts only letters, digits and underscores, with
// no two alike.
std::string RendererName(const testing::TestParamInfo<Renderer>& info) {
  switch (info.param) {
    case Renderer::Direct3D11: return "Direct3D11";
    case Renderer::Direct3D9Ex: return "Direct3D9Ex";
    case Renderer::Direct3D9: return "Direct3D9";
  }
  return {};
}

std::string ShaderFolder() {
  // The link leads to the program itself, whatever the working directory is; joining an empty path
  // leaves a slash at the end.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "").string();
}

void XServerEnvironment::SetUp() {
  // Neither screen is the larger in both directions, which the monitor test relies on when it
  // expects 2400 x 2200.
  server = std::make_unique<XvfbServer>(std::vector<std::string>{"1920x2200", "2400x1200"});
  ASSERT_TRUE(server->Running()) << "Xvfb did not start";
}

void XServerEnvironment::TearDown() { server.reset(); }

RendererTest::RendererTest() : owned_(MakeRenderer(GetParam())), renderer_(*owned_) {}

void RendererTest::SetUp() {
  // Has to come before Create, which looks for the entry. It is called for the other parameters
  // too, so the entry is visible for them.
  graphics::HideLibraryEntry("Direct3DCreate9Ex", GetParam() == Renderer::Direct3D9);
  objectsBefore_ = graphics::LiveObjects();
  ASSERT_EQ(renderer_.Create(window_.Handle(), kBackground, ShaderFolder(), -1), 1);
}

void RendererTest::TearDown() {
  renderer_.Destroy();
  EXPECT_EQ(graphics::LiveDevices(), 0) << "a device outlived its renderer";
  // Direct3D 9 cells and images keep their surfaces until they are released, or the renderer goes.
  owned_.reset();
  EXPECT_EQ(graphics::LiveObjects(), objectsBefore_) << "an object outlived its renderer";
  graphics::HideLibraryEntry("Direct3DCreate9Ex", false);
  graphics::FailDeviceCreations(0);
}

// True means that the frame was presented, not that the overlay ran: when Begin2D returns 0 the
// 2-D phase is skipped and the rest still goes ahead.
bool RendererTest::Compose(const std::function<void()>& layer,
                           const std::function<void()>& overlay) {
  const HRESULT test = renderer_.TestDevice();
  if (test < 0) {
    renderer_.RecoverDevice(test, window_.Handle(), kBackground);
    return false;
  }
  renderer_.Clear(kBackground);
  renderer_.BeginFrame();
  // Calling an empty std::function throws, so a missing layer or overlay is skipped.
  if (layer) layer();
  renderer_.EndFrame();
  if (renderer_.Begin2D() != 0) {
    // The pictures are put down before the overlay, which would otherwise be covered by them.
    renderer_.DrawRenderTarget();
    if (overlay) overlay();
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

bool RendererTest::ComposeRecovered(const std::function<void()>& layer,
                                    const std::function<void()>& overlay) {
  // The frame that meets the loss counts as one of these when the caller has not already composed
  // it.
  constexpr int kFramesToRecover = 4;
  for (int frame = 0; frame < kFramesToRecover; ++frame) {
    if (Compose(layer, overlay)) return true;
  }
  return false;
}

CellHandle RendererTest::BoundCell(int index, const RECT& rect) {
  CellHandle cell = renderer_.CreateCellHandle(index);
  renderer_.SetCellViewport(renderer_.GetCellOptions(index), &rect);
  renderer_.BindCellRect(cell, &rect);
  return cell;
}

void RendererTest::ShowsBackgroundOnly(const std::function<void()>& overlay) {
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(Compose([this] { renderer_.ClearTarget(nullptr, kBackground); }, overlay));
  const Screenshot shot = Shot();
  EXPECT_EQ(shot.CountOther({0, 0, kWidth, kHeight}, kBackgroundRgb), 0);
}

// Every test of the program draws on this server.
const testing::Environment* const kXServer =
    testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace corvana::test
