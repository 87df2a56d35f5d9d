// The graphics layer's Direct3D 9 reads the sampler states as Direct3D 9 does: it refuses, and
// counts, a sampler, a state or a filter that Direct3D 9 does not take, and a textured draw picks
// its pixels by the filters set.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/linux/graphics/built_in_library.h"
#include "platform/linux/graphics/device9.h"
#include "platform/linux/graphics/layer_fixture.h"

namespace corvana::graphics {
namespace {

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 32;
constexpr auto kUnknownState = static_cast<D3DSAMPLERSTATETYPE>(14);

class Direct3D9Layer : public LayerTest {
 protected:
  void SetUp() override {
    using Create = HRESULT (*)(UINT, IDirect3D9Ex**);
    const auto create = reinterpret_cast<Create>(Direct3D9Library().Find("Direct3DCreate9Ex"));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(D3D_SDK_VERSION, direct3D_.Put()), S_OK);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window_.Handle();
    parameters.Windowed = TRUE;
    ASSERT_EQ(direct3D_->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.Handle(),
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, nullptr,
                                        device_.Put()),
              S_OK);
  }

  Ref<IDirect3D9Ex> direct3D_;
  Ref<IDirect3DDevice9Ex> device_;
};

struct SamplerCase {
  DWORD sampler;
  D3DSAMPLERSTATETYPE type;
  DWORD value;
  bool taken;
};

TEST_F(Direct3D9Layer, ASamplerStateThatDirect3D9DoesNotTakeIsRefusedAndCounted) {
  constexpr SamplerCase kCases[] = {
      {0, D3DSAMP_MAGFILTER, D3DTEXF_POINT, true},
      {0, D3DSAMP_MAGFILTER, D3DTEXF_PYRAMIDALQUAD, true},
      {0, D3DSAMP_MINFILTER, D3DTEXF_GAUSSIANQUAD, true},
      {0, D3DSAMP_MIPFILTER, D3DTEXF_NONE, true},
      {0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, true},
      {15, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR, true},
      {D3DDMAPSAMPLER, D3DSAMP_MINFILTER, D3DTEXF_POINT, true},
      {0, D3DSAMP_ADDRESSU, 3, true},
      // A filter state takes no "none" for scaling, no smooth filter for mip levels, and no
      // value outside the filter types.
      {0, D3DSAMP_MAGFILTER, D3DTEXF_NONE, false},
      {0, D3DSAMP_MIPFILTER, D3DTEXF_PYRAMIDALQUAD, false},
      {0, D3DSAMP_MINFILTER, 4, false},
      {0, D3DSAMP_MINFILTER, 0xFFFFFFFF, false},
      {16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR, false},
      {0, kUnknownState, 0, false},
  };
  for (const SamplerCase& sampler : kCases) {
    SCOPED_TRACE(testing::Message()
                 << sampler.sampler << " " << sampler.type << " " << sampler.value);
    const int refused = RefusedCalls(Refusal::SamplerState);
    EXPECT_EQ(device_->SetSamplerState(sampler.sampler, sampler.type, sampler.value),
              sampler.taken ? S_OK : D3DERR_INVALIDCALL);
    EXPECT_EQ(RefusedCalls(Refusal::SamplerState), refused + (sampler.taken ? 0 : 1));
  }
}

// A texture of a black and a white pixel stretched over the back buffer: the nearest pixel leaves
// the halves black and white, a blend runs grey between them.
TEST_F(Direct3D9Layer, ATexturedDrawPicksItsPixelsByTheFilterSet) {
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(
      device_->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, texture.Put(), nullptr),
      S_OK);
  Ref<IDirect3DSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, level.Put()), S_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(level->LockRect(&locked, nullptr, 0), S_OK);
  const std::array<uint32_t, 2> pixels = {0xFF000000, 0xFFFFFFFF};
  std::memcpy(locked.pBits, pixels.data(), sizeof(pixels));
  ASSERT_EQ(level->UnlockRect(), S_OK);
  struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
  };
  const auto w = static_cast<float>(kWidth);
  const auto h = static_cast<float>(kHeight);
  const std::array<Vertex, 4> corners = {{{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                          {w, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                          {w, h, 0, 1, 0xFFFFFFFF, 1, 1},
                                          {0, h, 0, 1, 0xFFFFFFFF, 0, 1}}};
  for (const D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    SCOPED_TRACE(filter);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), S_OK);
    ASSERT_EQ(device_->BeginScene(), S_OK);
    ASSERT_EQ(device_->SetTexture(0, texture.Get()), S_OK);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), S_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corners.data(), sizeof(Vertex)), S_OK);
    {
      const SceneTarget target(device_.Get());
      ASSERT_TRUE(target);
      uint32_t beside = 0;  // the pixel just left of the middle
      std::memcpy(&beside, target->Bytes() + size_t{kWidth / 2 - 1} * 4, sizeof(beside));
      if (filter == D3DTEXF_POINT) {
        EXPECT_EQ(beside & 0xFFFFFF, 0U);
      } else {
        EXPECT_GT(beside & 0xFF, 0x40U);
        EXPECT_LT(beside & 0xFF, 0xC0U);
      }
    }
    ASSERT_EQ(device_->EndScene(), S_OK);
  }
}

}  // namespace
}  // namespace corvana::graphics
