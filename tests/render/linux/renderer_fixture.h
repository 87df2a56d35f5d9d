#pragma once

// What the renderers' tests share: a private X server, a window, a created renderer of either
// family (Direct3D 9 with either device kind), YV12 pictures of known colours and a frame composed
// as the display composes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/direct3d.h"
#include "render/picture.h"
#include "support/linux/refused_calls.h"
#include "support/linux/x_server.h"

namespace corvana::test {

inline constexpr Argb kBackground = 0xFF202020;
inline constexpr uint32_t kBackgroundRgb = 0x202020;

struct Yuv {
  uint8_t y, u, v;
};
// Colours that a YV12 picture holds, and what a studio-range conversion makes of them; their
// chroma differs in both planes, so planes that change places show.
inline constexpr Yuv kRed{82, 90, 240};
inline constexpr Yuv kBlue{41, 240, 110};
inline constexpr Yuv kGreen{145, 54, 34};
inline constexpr Yuv kGrey{128, 128, 128};
uint32_t RgbOf(Yuv colour);

// Whether each channel is within the tolerance of the expected one.
bool Near(uint32_t rgb, uint32_t expected, int tolerance = 4);
testing::AssertionResult ShowsColour(const Screenshot& shot, int x, int y, uint32_t expected,
                                     int tolerance = 4);

// A packed YV12 picture (Y, then V, then U) whose pixel (x, y) has the colour that `at` gives;
// each chroma sample takes the colour of its top-left pixel.
std::vector<uint8_t> MakePicture(PictureSize size,
                                 const std::function<Yuv(uint32_t, uint32_t)>& at);
std::vector<uint8_t> SolidPicture(PictureSize size, Yuv colour);

// The bounding box of the pixels of that colour; empty when there are none.
RECT BoundsOf(const Screenshot& shot, uint32_t rgb);

// Writes the screenshot to screenshots/<test name>[-suffix].png, for a person to look at.
void SaveScreenshot(const Screenshot& shot, const std::string& suffix = {});

enum class Renderer { Direct3D11, Direct3D9Ex, Direct3D9 };
std::string RendererName(const testing::TestParamInfo<Renderer>& info);
inline const auto kEveryRenderer =
    testing::Values(Renderer::Direct3D11, Renderer::Direct3D9Ex, Renderer::Direct3D9);
inline const auto kDirect3D9Renderers = testing::Values(Renderer::Direct3D9Ex, Renderer::Direct3D9);

// The folder of the running program, where the build puts the compiled shaders.
std::string ShaderFolder();

// Starts the X server that every test of the program draws on: two screens of different sizes.
class XServerEnvironment : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// A created renderer over a window: Direct3D 11, or Direct3D 9 with a 9Ex object or, with the
// extended entry of the library hidden, a plain one.
class RendererTest : public testing::TestWithParam<Renderer> {
 public:
  RendererTest();

 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  void SetUp() override;
  void TearDown() override;

  // One frame in the display's order: the device test (a recovery and no frame when it fails), the
  // back buffer cleared and the pictures drawn, the 2-D phase over them and the presentation (a
  // recovery when it fails). False when the frame was not drawn.
  bool Compose(const std::function<void()>& layer, const std::function<void()>& overlay = {});
  // Composes frames until one is drawn; false when none was within a few frames.
  bool ComposeRecovered(const std::function<void()>& layer,
                        const std::function<void()>& overlay = {});
  Screenshot Shot() const { return window_.Read(); }
  void ShowsBackgroundOnly(const std::function<void()>& overlay);
  // The cell's handle, its quad placed on the rectangle and its picture sized to it, as the display
  // binds a cell when it applies a layout.
  CellHandle BoundCell(int index, const RECT& rect);
  // How far an image's colours may stray: Direct3D 11 samples it through the quad, bilinearly.
  int QuadSampling() const { return GetParam() == Renderer::Direct3D11 ? 2 : 0; }

  NoRefusedCalls refusals_;
  TestWindow window_{kWidth, kHeight};
  int objectsBefore_ = 0;  // of the graphics layer, before the renderer was created
  std::unique_ptr<IDirect3D> owned_;
  IDirect3D& renderer_;
};

}  // namespace corvana::test
