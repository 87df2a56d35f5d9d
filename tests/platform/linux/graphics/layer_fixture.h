#pragma once

// What the graphics layer's own tests share: a private X server with a window on it, Direct3D 11
// devices made with the flags given, and textures to draw on and read back.

#include <gtest/gtest.h>

#include <memory>

#include "platform/d3d11.h"
#include "platform/linux/graphics/control.h"
#include "platform/linux/graphics/device11.h"
#include "support/linux/x_server.h"

namespace corvana::graphics {

struct Device {
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
};
Device MakeDevice(UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT);

D3D11_TEXTURE2D_DESC TextureDescription(UINT width, UINT height, D3D11_USAGE usage);
// A BGRA texture that Direct2D and Direct3D both draw on.
Ref<ID3D11Texture2D> MakeTarget(const Device& made, UINT width, UINT height);
// The 0xAARRGGBB pixel of a BGRA texture, read back through a staging copy.
uint32_t PixelOf(const Device& made, ID3D11Texture2D* texture, UINT x, UINT y);

class LayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static std::unique_ptr<test::XvfbServer> server_;
  test::TestWindow window_{320, 240};
};

}  // namespace corvana::graphics
