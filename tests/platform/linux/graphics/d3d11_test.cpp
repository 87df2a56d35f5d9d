// The graphics layer's DXGI and Direct3D 11 refuse what the system refuses, so that a renderer that
// breaks one of its rules fails here as it would on Windows: objects never released, a second map,
// a copy from a mapped texture, a write through a mapping after its unmap, a resize while the back
// buffer is held, a second swap chain on a window, Direct2D on a device made without BGRA support;
// and a whole copy that the layer puts off, or presents from where it lies, holds what was copied
// however either side changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/linux/graphics/layer_fixture.h"

namespace corvana::graphics {
namespace {

DXGI_SWAP_CHAIN_DESC1 ChainDescription() {
  DXGI_SWAP_CHAIN_DESC1 description{};
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 2;
  description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  return description;
}

Ref<IDXGIFactory2> MakeFactory() {
  Ref<IDXGIFactory2> factory;
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.Put())), S_OK);
  return factory;
}

// A chain of the window's size.
Ref<IDXGISwapChain1> MakeChain(const Device& made, HWND window) {
  const DXGI_SWAP_CHAIN_DESC1 description = ChainDescription();
  Ref<IDXGISwapChain1> chain;
  EXPECT_EQ(MakeFactory()->CreateSwapChainForHwnd(made.device.Get(), window, &description, nullptr,
                                                  nullptr, chain.Put()),
            S_OK);
  return chain;
}

using D3D11Layer = LayerTest;

TEST_F(D3D11Layer, AnObjectNeverReleasedIsFoundAmongTheLiveObjects) {
  const int before = LiveObjects();
  ID3D11Texture2D* leaked = nullptr;
  {
    Device made = MakeDevice();
    const D3D11_TEXTURE2D_DESC description = TextureDescription(8, 8, D3D11_USAGE_STAGING);
    Ref<ID3D11Texture2D> released;
    ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, released.Put()), S_OK);
    ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, &leaked), S_OK);
  }
  EXPECT_EQ(LiveObjects(), before + 1);
  leaked->Release();
  EXPECT_EQ(LiveObjects(), before);
}

TEST_F(D3D11Layer, AMappedTextureIsNotMappedAgainNorCopied) {
  Device made = MakeDevice();
  const D3D11_TEXTURE2D_DESC description = TextureDescription(8, 8, D3D11_USAGE_STAGING);
  Ref<ID3D11Texture2D> written;
  Ref<ID3D11Texture2D> copy;
  ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, written.Put()), S_OK);
  ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, copy.Put()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(made.context->Map(written.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  std::memset(mapped.pData, 0x7F, size_t{mapped.RowPitch} * description.Height);
  D3D11_MAPPED_SUBRESOURCE again{};
  EXPECT_EQ(made.context->Map(written.Get(), 0, D3D11_MAP_WRITE, 0, &again), E_INVALIDARG);
  EXPECT_EQ(again.pData, nullptr);
  const int refused = RefusedCalls(Refusal::Copy);
  made.context->CopyResource(copy.Get(), written.Get());
  EXPECT_EQ(RefusedCalls(Refusal::Copy), refused + 1) << "copied while mapped";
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
  Ref<ID3D11Texture2D> read;
  ASSERT_EQ(made.device->CreateTexture2D(&readOnly, nullptr, read.Put()), S_OK);
  EXPECT_EQ(made.context->Map(read.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
  // NV12 textures have even sides.
  D3D11_TEXTURE2D_DESC odd = description;
  odd.Format = DXGI_FORMAT_NV12;
  odd.Width = 7;
  Ref<ID3D11Texture2D> nv12;
  EXPECT_EQ(made.device->CreateTexture2D(&odd, nullptr, nv12.Put()), E_INVALIDARG);
}

// The system lays mapped rows out as it likes and takes the mapping back at Unmap, so a renderer
// that ignores RowPitch, or keeps writing through the pointer after Unmap, shows it here: the late
// write reaches nothing, and the next map counts it.
TEST_F(D3D11Layer, AMappingHasRowsOfItsOwnPitchAndReachesTheTextureOnlyAtUnmap) {
  Device made = MakeDevice();
  D3D11_TEXTURE2D_DESC description = TextureDescription(6, 4, D3D11_USAGE_STAGING);
  description.Format = DXGI_FORMAT_NV12;
  Ref<ID3D11Texture2D> texture;
  ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, texture.Put()), S_OK);
  const UINT rows = description.Height + description.Height / 2;  // luma, then chroma
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(made.context->Map(texture.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  EXPECT_GT(mapped.RowPitch, description.Width * 8) << "rows as wide as the pixels hide a fault";
  auto* const kept = static_cast<uint8_t*>(mapped.pData);
  for (UINT row = 0; row < rows; ++row) {
    std::memset(kept + size_t{row} * mapped.RowPitch, static_cast<int>(10 + row),
                description.Width);
  }
  made.context->Unmap(texture.Get(), 0);
  kept[0] = 0xEE;
  const int lateWrites = RefusedCalls(Refusal::WriteAfterUnmap);
  // A map that only wrote still finds what was there, and nothing of the late write.
  ASSERT_EQ(made.context->Map(texture.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(RefusedCalls(Refusal::WriteAfterUnmap), lateWrites + 1);
  for (UINT row = 0; row < rows; ++row) {
    const auto* bytes = static_cast<const uint8_t*>(mapped.pData) + size_t{row} * mapped.RowPitch;
    EXPECT_EQ(bytes[0], 10 + row) << "row " << row;
    EXPECT_EQ(bytes[description.Width - 1], 10 + row) << "row " << row;
  }
  made.context->Unmap(texture.Get(), 0);
  const int unmaps = RefusedCalls(Refusal::Unmap);
  made.context->Unmap(texture.Get(), 0);
  EXPECT_EQ(RefusedCalls(Refusal::Unmap), unmaps + 1) << "unmapped twice";
}

// Each row of an NV12 staging texture filled with one value, `first` for its first row, one more
// for each row below it.
void FillRows(const Device& made, ID3D11Texture2D* texture, int first) {
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(made.context->Map(texture, 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  for (UINT row = 0; row < description.Height * 3 / 2; ++row) {
    std::memset(static_cast<uint8_t*>(mapped.pData) + size_t{row} * mapped.RowPitch,
                first + static_cast<int>(row), description.Width);
  }
  made.context->Unmap(texture, 0);
}

// The value of each row, or -1 for a row whose bytes differ.
std::vector<int> RowValues(const Device& made, ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  std::vector<int> values;
  EXPECT_EQ(made.context->Map(texture, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  if (!mapped.pData) return values;
  for (UINT row = 0; row < description.Height * 3 / 2; ++row) {
    const auto* bytes = static_cast<const uint8_t*>(mapped.pData) + size_t{row} * mapped.RowPitch;
    const bool even = std::all_of(bytes, bytes + description.Width,
                                  [&](uint8_t byte) { return byte == bytes[0]; });
    values.push_back(even ? bytes[0] : -1);
  }
  made.context->Unmap(texture, 0);
  return values;
}

std::vector<int> Rows(int first, int count) {
  std::vector<int> values(static_cast<size_t>(count));
  std::iota(values.begin(), values.end(), first);
  return values;
}

TEST_F(D3D11Layer, AWholeNv12CopyKeepsWhatItCopiedWhileEitherSideIsWrittenOrReleased) {
  Device made = MakeDevice();
  D3D11_TEXTURE2D_DESC description = TextureDescription(8, 4, D3D11_USAGE_STAGING);
  description.Format = DXGI_FORMAT_NV12;
  Ref<ID3D11Texture2D> first, second, third;
  for (auto* texture : {&first, &second, &third}) {
    ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, texture->Put()), S_OK);
  }
  const int rows = 6;
  const int refused = RefusedCalls();
  FillRows(made, first.Get(), 10);
  made.context->CopyResource(second.Get(), first.Get());
  made.context->CopyResource(third.Get(), second.Get());
  // The source written anew: both copies keep what it held.
  FillRows(made, first.Get(), 50);
  EXPECT_EQ(RowValues(made, first.Get()), Rows(50, rows));
  EXPECT_EQ(RowValues(made, second.Get()), Rows(10, rows));
  EXPECT_EQ(RowValues(made, third.Get()), Rows(10, rows));

  // A copy written in part: the copy of it keeps the whole.
  made.context->CopyResource(third.Get(), second.Get());
  const D3D11_BOX top{0, 0, 0, description.Width, 2, 1};
  made.context->CopySubresourceRegion(second.Get(), 0, 0, 0, 0, first.Get(), 0, &top);
  std::vector<int> mixed = Rows(10, rows);
  mixed[0] = 50, mixed[1] = 51, mixed[4] = 54;  // two luma rows and their chroma row
  EXPECT_EQ(RowValues(made, second.Get()), mixed);
  EXPECT_EQ(RowValues(made, third.Get()), Rows(10, rows));

  // A source released: its copies keep its pixels.
  made.context->CopyResource(second.Get(), first.Get());
  made.context->CopyResource(third.Get(), first.Get());
  first = {};
  FillRows(made, second.Get(), 90);
  EXPECT_EQ(RowValues(made, second.Get()), Rows(90, rows));
  EXPECT_EQ(RowValues(made, third.Get()), Rows(50, rows));
  EXPECT_EQ(RefusedCalls(), refused);
}

TEST_F(D3D11Layer, APictureCopiedWholeIntoTheBackBufferIsShownAndKeptAsItWasCopied) {
  Device made = MakeDevice();
  const Ref<IDXGISwapChain1> chain = MakeChain(made, window_.Handle());
  ASSERT_TRUE(chain);
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(chain->GetBuffer(0, IID_PPV_ARGS(back.Put())), S_OK);
  const Ref<ID3D11Texture2D> picture = MakeTarget(made, 320, 240);
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(made.device->CreateRenderTargetView(picture.Get(), nullptr, view.Put()), S_OK);
  const auto paint = [&](float red, float green, float blue) {
    const FLOAT colour[4] = {red, green, blue, 1};
    made.context->ClearRenderTargetView(view.Get(), colour);
  };
  const DXGI_PRESENT_PARAMETERS parameters{};
  const int refused = RefusedCalls();
  paint(1, 0, 0);
  made.context->CopyResource(back.Get(), picture.Get());
  ASSERT_EQ(chain->Present1(0, 0, &parameters), S_OK);
  EXPECT_EQ(window_.Read().At(10, 10), 0xFF0000U);
  // The picture painted again after its copy: the copy keeps what it copied.
  paint(0, 1, 0);
  made.context->CopyResource(back.Get(), picture.Get());
  paint(0, 0, 1);
  EXPECT_EQ(PixelOf(made, back.Get(), 5, 5), 0xFF00FF00U);
  ASSERT_EQ(chain->Present1(0, 0, &parameters), S_OK);
  EXPECT_EQ(window_.Read().At(10, 10), 0x00FF00U);
  // The buffer to draw on next is the one shown before, as it was shown.
  EXPECT_EQ(PixelOf(made, back.Get(), 5, 5), 0xFFFF0000U);
  EXPECT_EQ(PixelOf(made, picture.Get(), 5, 5), 0xFF0000FFU);
  EXPECT_EQ(RefusedCalls(), refused);
}

TEST_F(D3D11Layer, AWriteAfterUnmapIsFoundWhenTheTextureIsCopiedIntoOrReleased) {
  Device made = MakeDevice();
  D3D11_TEXTURE2D_DESC description = TextureDescription(8, 4, D3D11_USAGE_STAGING);
  description.Format = DXGI_FORMAT_NV12;
  Ref<ID3D11Texture2D> texture, other;
  ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, texture.Put()), S_OK);
  ASSERT_EQ(made.device->CreateTexture2D(&description, nullptr, other.Put()), S_OK);
  // Written through a pointer kept past its Unmap, or not: the row and the byte written late.
  const auto mapAndWriteLate = [&](std::optional<size_t> late) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(made.context->Map(texture.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    auto* const kept = static_cast<uint8_t*>(mapped.pData);
    std::memset(kept, 7, description.Width);
    made.context->Unmap(texture.Get(), 0);
    if (late) kept[*late] = 0xEE;
  };
  const int lateWrites = RefusedCalls(Refusal::WriteAfterUnmap);
  mapAndWriteLate(std::nullopt);
  made.context->CopyResource(texture.Get(), other.Get());
  EXPECT_EQ(RefusedCalls(Refusal::WriteAfterUnmap), lateWrites) << "nothing written late";
  mapAndWriteLate(size_t{3});
  made.context->CopyResource(texture.Get(), other.Get());
  EXPECT_EQ(RefusedCalls(Refusal::WriteAfterUnmap), lateWrites + 1)
      << "found as it was copied into";
  mapAndWriteLate(size_t{description.Width});  // past the first row's end
  texture = {};
  EXPECT_EQ(RefusedCalls(Refusal::WriteAfterUnmap), lateWrites + 2) << "found as it went";
}

TEST_F(D3D11Layer, ADynamicBufferIsMappedOnlyToBeWrittenAnew) {
  Device made = MakeDevice();
  D3D11_BUFFER_DESC description{};
  description.ByteWidth = 64;
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  Ref<ID3D11Buffer> buffer;
  ASSERT_EQ(made.device->CreateBuffer(&description, nullptr, buffer.Put()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
  ASSERT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  std::memset(mapped.pData, 0x11, description.ByteWidth);
  D3D11_MAPPED_SUBRESOURCE again{};
  EXPECT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &again), E_INVALIDARG);
  made.context->Unmap(buffer.Get(), 0);
  // Discarded contents are not there to be read or kept; a write after Unmap is counted.
  static_cast<uint8_t*>(mapped.pData)[1] = 0x22;
  const int lateWrites = RefusedCalls(Refusal::WriteAfterUnmap);
  ASSERT_EQ(made.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  EXPECT_EQ(RefusedCalls(Refusal::WriteAfterUnmap), lateWrites + 1);
  EXPECT_NE(static_cast<const uint8_t*>(mapped.pData)[0], 0x11);
  EXPECT_NE(static_cast<const uint8_t*>(mapped.pData)[1], 0x22);
  made.context->Unmap(buffer.Get(), 0);
}

TEST_F(D3D11Layer, TheBuffersAreResizedOnlyWhenNothingHoldsThem) {
  Device made = MakeDevice();
  const Ref<IDXGISwapChain1> chain = MakeChain(made, window_.Handle());
  ASSERT_TRUE(chain);
  const auto resize = [&] { return chain->ResizeBuffers(0, 400, 300, DXGI_FORMAT_UNKNOWN, 0); };
  Ref<ID3D11Texture2D> buffer;
  ASSERT_EQ(chain->GetBuffer(0, IID_PPV_ARGS(buffer.Put())), S_OK);
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "the buffer is held";
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(made.device->CreateRenderTargetView(buffer.Get(), nullptr, view.Put()), S_OK);
  buffer = {};
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "a view of it is held";
  ID3D11RenderTargetView* const bound = view.Get();
  made.context->OMSetRenderTargets(1, &bound, nullptr);
  view = {};
  EXPECT_EQ(resize(), DXGI_ERROR_INVALID_CALL) << "the view is bound";
  made.context->OMSetRenderTargets(0, nullptr, nullptr);
  EXPECT_EQ(resize(), S_OK);
  ASSERT_EQ(chain->GetBuffer(0, IID_PPV_ARGS(buffer.Put())), S_OK);
  D3D11_TEXTURE2D_DESC resized{};
  buffer->GetDesc(&resized);
  EXPECT_EQ(resized.Width, 400U);
  EXPECT_EQ(resized.Height, 300U);
}

TEST_F(D3D11Layer, AWindowHasOneFlipModelSwapChainAtATime) {
  Device made = MakeDevice();
  const Ref<IDXGIFactory2> factory = MakeFactory();
  const DXGI_SWAP_CHAIN_DESC1 description = ChainDescription();
  const auto makeChain = [&](HWND window, Ref<IDXGISwapChain1>& chain) {
    return factory->CreateSwapChainForHwnd(made.device.Get(), window, &description, nullptr,
                                           nullptr, chain.Put());
  };
  Ref<IDXGISwapChain1> first;
  ASSERT_EQ(makeChain(window_.Handle(), first), S_OK);
  const int refused = RefusedCalls(Refusal::SecondSwapChain);
  Ref<IDXGISwapChain1> second;
  EXPECT_EQ(makeChain(window_.Handle(), second), E_ACCESSDENIED);
  EXPECT_FALSE(second);
  EXPECT_EQ(RefusedCalls(Refusal::SecondSwapChain), refused + 1);
  const test::TestWindow other(160, 120);
  Ref<IDXGISwapChain1> elsewhere;
  EXPECT_EQ(makeChain(other.Handle(), elsewhere), S_OK) << "another window has a chain of its own";
  first = {};
  EXPECT_EQ(makeChain(window_.Handle(), second), S_OK) << "the first chain is gone";
}

TEST_F(D3D11Layer, Direct2DDrawsOnlyOnADeviceMadeWithBgraSupport) {
  Ref<ID2D1Factory> factory;
  ASSERT_EQ(
      D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, D2D1_FACTORY_OPTIONS{}, factory.Put()),
      S_OK);
  D2D1_RENDER_TARGET_PROPERTIES properties{};
  properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  for (const UINT flags : {0U, D3D11_CREATE_DEVICE_BGRA_SUPPORT}) {
    SCOPED_TRACE(flags);
    const Device made = MakeDevice(flags);
    const Ref<ID3D11Texture2D> texture = MakeTarget(made, 16, 16);
    Ref<IDXGISurface> surface;
    ASSERT_EQ(texture->QueryInterface(IID_PPV_ARGS(surface.Put())), S_OK);
    const int refused = RefusedCalls(Refusal::DeviceFlags);
    Ref<ID2D1RenderTarget> target;
    const HRESULT made2D =
        factory->CreateDxgiSurfaceRenderTarget(surface.Get(), &properties, target.Put());
    EXPECT_EQ(made2D, flags != 0 ? S_OK : E_INVALIDARG);
    EXPECT_EQ(RefusedCalls(Refusal::DeviceFlags), refused + (flags != 0 ? 0 : 1));
  }
}

}  // namespace
}  // namespace corvana::graphics
