/*
 * Runs one X server for the whole suite and builds the Direct3D 11 devices and textures the tests
 * work with. TextureDescription feeds both MakeTarget, whose textures are drawn on, and PixelOf,
 * whose staging copy brings a pixel back to the CPU. The helpers that return values check with
 * EXPECT, since ASSERT needs a void function, so after a failure they still return and a caller
 * may get an empty Ref.
 */
#include "platform/linux/graphics/layer_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace corvana::graphics {

std::unique_ptr<test::XvfbServer> LayerTest::server_;

// GoogleTest calls this before it constructs the first fixture, so the server is up by the time
// window_ is made.
void LayerTest::SetUpTestSuite() {
  server_ = std::make_unique<test::XvfbServer>(std::vector<std::string>{"640x480"});
  ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
}

void LayerTest::TearDownTestSuite() { server_.reset(); }

Device MakeDevice(UINT flags) {
  Device made;
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, nullptr, 0,
                              D3D11_SDK_VERSION, made.device.Put(), nullptr, made.context.Put()),
            S_OK);
  return made;
}

D3D11_TEXTURE2D_DESC TextureDescription(UINT width, UINT height, D3D11_USAGE usage) {
  D3D11_TEXTURE2D_DESC description{};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  description.Usage = usage;
  // Direct3D 11 lets staging textures be mapped but not bound, so they get CPU access and no bind
  // flags.
  if (usage == D3D11_USAGE_STAGING) {
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
  } else {
    description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  }
  return description;
}

Ref<ID3D11Texture2D> MakeTarget(const Device& made, UINT width, UINT height) {
  const D3D11_TEXTURE2D_DESC description = TextureDescription(width, height, D3D11_USAGE_DEFAULT);
  Ref<ID3D11Texture2D> texture;
  EXPECT_EQ(made.device->CreateTexture2D(&description, nullptr, texture.Put()), S_OK);
  return texture;
}

uint32_t PixelOf(const Device& made, ID3D11Texture2D* texture, UINT x, UINT y) {
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  // CopyResource needs equal sizes and compatible formats, so the texture must be BGRA with one
  // mip level.
  const D3D11_TEXTURE2D_DESC staging =
      TextureDescription(description.Width, description.Height, D3D11_USAGE_STAGING);
  Ref<ID3D11Texture2D> copy;
  EXPECT_EQ(made.device->CreateTexture2D(&staging, nullptr, copy.Put()), S_OK);
  if (!copy) return 0;
  made.context->CopyResource(copy.Get(), texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(made.context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  uint32_t pixel = 0;
  std::memcpy(
      &pixel,
      static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch + size_t{x} * 4,
      sizeof(pixel));
  made.context->Unmap(copy.Get(), 0);
  return pixel;
}

}  // namespace corvana::graphics
