// The graphics layer's Direct3D 11 refuses what the system refuses, so that a renderer that breaks
// one of its rules fails here as it would on Windows: objects never released, a second map, a copy
// from a mapped texture, a resize while the back buffer is held.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d11.h"
#include "platform/linux/graphics/control.h"
#include "render/com_ptr.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

struct Device {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
};

Device MakeDevice() {
  Device made;
  EXPECT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, made.device.Put(), nullptr,
                                          made.context.Put())));
  return made;
}

D3D11_TEXTURE2D_DESC StagingDescription() {
  D3D11_TEXTURE2D_DESC description{};
  description.Width = 8;
  description.Height = 8;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  description.Usage = D3D11_USAGE_STAGING;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
  return description;
}

TEST(D3D11Layer, AnObjectNeverReleasedIsFoundAmongTheLiveObjects) {
  const int before = graphics::LiveObjects();
  ID3D11Texture2D* leaked = nullptr;
  {
    Device made = MakeDevice();
    const D3D11_TEXTURE2D_DESC description = StagingDescription();
    ComPtr<ID3D11Texture2D> released;
    ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&description, nullptr, released.Put())));
    ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&description, nullptr, &leaked)));
  }
  EXPECT_EQ(graphics::LiveObjects(), before + 1);
  leaked->Release();
  EXPECT_EQ(graphics::LiveObjects(), before);
}

TEST(D3D11Layer, AMappedTextureIsNotMappedAgainNorCopied) {
  Device made = MakeDevice();
  const D3D11_TEXTURE2D_DESC description = StagingDescription();
  ComPtr<ID3D11Texture2D> written;
  ComPtr<ID3D11Texture2D> copy;
  ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&description, nullptr, written.Put())));
  ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&description, nullptr, copy.Put())));
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(made.context->Map(written.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  std::memset(mapped.pData, 0x7F, size_t{mapped.RowPitch} * description.Height);
  D3D11_MAPPED_SUBRESOURCE again{};
  EXPECT_EQ(made.context->Map(written.Get(), 0, D3D11_MAP_WRITE, 0, &again), E_INVALIDARG);
  EXPECT_EQ(again.pData, nullptr);
  made.context->CopyResource(copy.Get(), written.Get());
  made.context->Unmap(written.Get(), 0);
  ASSERT_EQ(made.context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[0], 0) << "copied while mapped";
  made.context->Unmap(copy.Get(), 0);
  // Once unmapped it is copied.
  made.context->CopyResource(copy.Get(), written.Get());
  ASSERT_EQ(made.context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[0], 0x7F);
  made.context->Unmap(copy.Get(), 0);
  // Only staging textures are mapped, and only for the access they were made with.
  D3D11_TEXTURE2D_DESC readOnly = description;
  readOnly.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> read;
  ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&readOnly, nullptr, read.Put())));
  EXPECT_EQ(made.context->Map(read.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
  // NV12 textures have even sides.
  D3D11_TEXTURE2D_DESC odd = description;
  odd.Format = DXGI_FORMAT_NV12;
  odd.Width = 7;
  ComPtr<ID3D11Texture2D> nv12;
  EXPECT_EQ(made.device->CreateTexture2D(&odd, nullptr, nv12.Put()), E_INVALIDARG);
}

// The system lays mapped rows out as it likes and takes the mapping back at Unmap, so a renderer
// that ignores RowPitch or keeps writing after Unmap shows it here.
TEST(D3D11Layer, AMappingHasRowsOfItsOwnPitchAndReachesTheTextureAtUnmap) {
  Device made = MakeDevice();
  D3D11_TEXTURE2D_DESC description = StagingDescription();
  description.Format = DXGI_FORMAT_NV12;
  description.Width = 6;
  description.Height = 4;
  ComPtr<ID3D11Texture2D> texture;
  ASSERT_TRUE(SUCCEEDED(made.device->CreateTexture2D(&description, nullptr, texture.Put())));
  const UINT rows = description.Height + description.Height / 2;  // luma, then chroma
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(made.context->Map(texture.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  EXPECT_GT(mapped.RowPitch, description.Width * 8) << "rows as wide as the pixels hide a fault";
  for (UINT row = 0; row < rows; ++row) {
    std::memset(static_cast<uint8_t*>(mapped.pData) + size_t{row} * mapped.RowPitch,
                static_cast<int>(10 + row), description.Width);
  }
  made.context->Unmap(texture.Get(), 0);
  // A map that only writes still finds what was there.
  ASSERT_EQ(made.context->Map(texture.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  for (UINT row = 0; row < rows; ++row) {
    const auto* bytes = static_cast<const uint8_t*>(mapped.pData) + size_t{row} * mapped.RowPitch;
    EXPECT_EQ(bytes[0], 10 + row) << "row " << row;
    EXPECT_EQ(bytes[description.Width - 1], 10 + row) << "row " << row;
  }
  made.context->Unmap(texture.Get(), 0);
  const int refused = graphics::RefusedCalls();
  made.context->Unmap(texture.Get(), 0);
  EXPECT_EQ(graphics::RefusedCalls(), refused + 1) << "unmapped twice";
}

TEST(D3D11Layer, ADynamicBufferIsMappedOnlyToBeWrittenAnew) {
  Device made = MakeDevice();
  D3D11_BUFFER_DESC description{};
  description.ByteWidth = 64;
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  ComPtr<ID3D11Buffer> buffer;
  ASSERT_TRUE(SUCCEEDED(made.device->CreateBuffer(&description, nullptr, buffer.Put())));
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
  ASSERT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  std::memset(mapped.pData, 0x11, description.ByteWidth);
  D3D11_MAPPED_SUBRESOURCE again{};
  EXPECT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &again), E_INVALIDARG);
  made.context->Unmap(buffer.Get(), 0);
  // Discarded contents are not there to be read or kept.
  ASSERT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  EXPECT_NE(static_cast<const uint8_t*>(mapped.pData)[0], 0x11);
  made.context->Unmap(buffer.Get(), 0);
}

TEST(D3D11Layer, TheBuffersAreResizedOnlyWhenNothingHoldsThem) {
  TestWindow window(320, 240);
  Device made = MakeDevice();
  ComPtr<IDXGIFactory2> factory;
  ASSERT_TRUE(SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(factory.Put()))));
  DXGI_SWAP_CHAIN_DESC1 description{};
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 2;
  description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  ComPtr<IDXGISwapChain1> chain;
  ASSERT_TRUE(SUCCEEDED(factory->CreateSwapChainForHwnd(
      made.device.Get(), window.Handle(), &description, nullptr, nullptr, chain.Put())));
  const auto resize = [&] { return chain->ResizeBuffers(0, 400, 300, DXGI_FORMAT_UNKNOWN, 0); };
  ComPtr<ID3D11Texture2D> buffer;
  ASSERT_TRUE(SUCCEEDED(chain->GetBuffer(0, IID_PPV_ARGS(buffer.Put()))));
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "the buffer is held";
  ComPtr<ID3D11RenderTargetView> view;
  ASSERT_TRUE(SUCCEEDED(made.device->CreateRenderTargetView(buffer.Get(), nullptr, view.Put())));
  buffer.Reset();
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "a view of it is held";
  ID3D11RenderTargetView* const bound = view.Get();
  made.context->OMSetRenderTargets(1, &bound, nullptr);
  view.Reset();
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "the view is bound";
  made.context->OMSetRenderTargets(0, nullptr, nullptr);
  EXPECT_EQ(resize(), S_OK);
  ASSERT_TRUE(SUCCEEDED(chain->GetBuffer(0, IID_PPV_ARGS(buffer.Put()))));
  D3D11_TEXTURE2D_DESC resized{};
  buffer->GetDesc(&resized);
  EXPECT_EQ(resized.Width, 400U);
  EXPECT_EQ(resized.Height, 300U);
}

}  // namespace
}  // namespace corvana::test
