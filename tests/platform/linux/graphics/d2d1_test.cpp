// The graphics layer's Direct2D holds its drawing until EndDraw, as the system does, so that
// Direct3D drawing between BeginDraw and EndDraw lands below it; and it fails EndDraw, counting the
// refusal, for a draw out of turn or with a brush of another target.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/linux/graphics/layer_fixture.h"

namespace corvana::graphics {
namespace {

// A pixel is read as one 32-bit value with alpha in the top byte, then red, green and blue: 0xFF,
// 0xFF, 0x00, 0x00 is opaque red.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr D2D1_RECT_F kWhole{0, 0, 16, 16};

// Two targets from one factory, each on its own texture of the same device, so that a brush can
// belong to the wrong target while everything else matches.
class Direct2DLayer : public LayerTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, D2D1_FACTORY_OPTIONS{},
                                factory_.Put()),
              S_OK);
    target_ = MakeTargetOn(texture_);
    other_ = MakeTargetOn(otherTexture_);
    // MakeTargetOn only records its failures, so this check stops the setup before a missing
    // target is dereferenced below.
    ASSERT_TRUE(target_ && other_);
    const D2D1_COLOR_F red{1, 0, 0, 1};
    ASSERT_EQ(target_->CreateSolidColorBrush(&red, nullptr, red_.Put()), S_OK);
    ASSERT_EQ(other_->CreateSolidColorBrush(&red, nullptr, othersRed_.Put()), S_OK);
  }
  // Returns a value, which rules out the ASSERT macros here; the caller has to test the result.
  Ref<ID2D1RenderTarget> MakeTargetOn(const Ref<ID3D11Texture2D>& texture) {
    Ref<IDXGISurface> surface;
    EXPECT_EQ(texture->QueryInterface(IID_PPV_ARGS(surface.Put())), S_OK);
    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    Ref<ID2D1RenderTarget> target;
    EXPECT_EQ(factory_->CreateDxgiSurfaceRenderTarget(surface.Get(), &properties, target.Put()),
              S_OK);
    return target;
  }
  // Goes through the Direct3D context rather than target_, so it takes effect even while a
  // Direct2D drawing is open.
  void ClearToBlue() {
    Ref<ID3D11RenderTargetView> view;
    ASSERT_EQ(made_.device->CreateRenderTargetView(texture_.Get(), nullptr, view.Put()), S_OK);
    const FLOAT blue[4] = {0, 0, 1, 1};
    made_.context->ClearRenderTargetView(view.Get(), blue);
  }

  // Must stay above the textures, whose initializers use it; members are initialized in the order
  // of their declaration.
  Device made_ = MakeDevice();
  Ref<ID3D11Texture2D> texture_ = MakeTarget(made_, 16, 16);
  Ref<ID3D11Texture2D> otherTexture_ = MakeTarget(made_, 16, 16);
  Ref<ID2D1Factory> factory_;
  Ref<ID2D1RenderTarget> target_;
  Ref<ID2D1RenderTarget> other_;
  Ref<ID2D1SolidColorBrush> red_;
  Ref<ID2D1SolidColorBrush> othersRed_;  // made by the other target
};

TEST_F(Direct2DLayer, DrawingShowsAtEndDrawOverWhatDirect3DDrewMeanwhile) {
  target_->BeginDraw();
  target_->FillRectangle(&kWhole, red_.Get());
  EXPECT_EQ(PixelOf(made_, texture_.Get(), 8, 8), 0U) << "drawn before EndDraw";
  // The clear comes after the fill but has to end up below it: the pixel goes from 0 to blue here,
  // and to red only at EndDraw.
  ClearToBlue();
  EXPECT_EQ(PixelOf(made_, texture_.Get(), 8, 8), kBlue);
  EXPECT_EQ(target_->EndDraw(nullptr, nullptr), S_OK);
  EXPECT_EQ(PixelOf(made_, texture_.Get(), 8, 8), kRed);
}

// A bitmap written again before EndDraw shows, where it was drawn first, as it was then.
TEST_F(Direct2DLayer, ABitmapWrittenAfterItWasDrawnShowsWhatItHeldWhenDrawn) {
  const std::vector<uint32_t> red(size_t{16} * 16, kRed);
  const std::vector<uint32_t> blue(size_t{16} * 16, kBlue);
  D2D1_BITMAP_PROPERTIES properties{};
  properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  Ref<ID2D1Bitmap> bitmap;
  // The pitch is the bytes in one row: 16 pixels of 4 bytes, 64 in all.
  ASSERT_EQ(target_->CreateBitmap({16, 16}, red.data(), 16 * 4, &properties, bitmap.Put()), S_OK);
  target_->BeginDraw();
  const D2D1_RECT_F left{0, 0, 8, 16};
  const D2D1_RECT_F right{8, 0, 16, 16};
  target_->DrawBitmap(bitmap.Get(), &left, 1, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
  // Replaces the whole bitmap between the two draws. Were the first draw held as a mere reference
  // to the bitmap, the left half would come out blue too.
  ASSERT_EQ(bitmap->CopyFromMemory(nullptr, blue.data(), 16 * 4), S_OK);
  target_->DrawBitmap(bitmap.Get(), &right, 1, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
  ASSERT_EQ(target_->EndDraw(nullptr, nullptr), S_OK);
  // Columns 3 and 12 lie well inside the halves, which meet at column 8.
  EXPECT_EQ(PixelOf(made_, texture_.Get(), 3, 8), kRed);
  EXPECT_EQ(PixelOf(made_, texture_.Get(), 12, 8), kBlue);
}

struct Misuse {
  const char* name;
  // Leaves its drawing open; the test's loop calls EndDraw and checks the outcome.
  std::function<void(ID2D1RenderTarget&, ID2D1Brush* own, ID2D1Brush* others)> use;
  HRESULT ended;
  Refusal why;
};

// Each misuse fails the EndDraw that closes its drawing, and nothing of that drawing shows.
TEST_F(Direct2DLayer, AMisuseFailsEndDrawAndIsCounted) {
  const Misuse misuses[] = {
      {"a draw before BeginDraw",
       [](ID2D1RenderTarget& target, ID2D1Brush* own, ID2D1Brush*) {
         // The refusal has to outlast the BeginDraw that follows, since only EndDraw reports it.
         target.FillRectangle(&kWhole, own);
         target.BeginDraw();
       },
       D2DERR_WRONG_STATE, Refusal::DrawOutsideBeginDraw},
      {"BeginDraw twice",
       [](ID2D1RenderTarget& target, ID2D1Brush* own, ID2D1Brush*) {
         target.BeginDraw();
         target.BeginDraw();
         target.FillRectangle(&kWhole, own);
       },
       D2DERR_WRONG_STATE, Refusal::DrawOutsideBeginDraw},
      {"a brush of another target",
       [](ID2D1RenderTarget& target, ID2D1Brush* own, ID2D1Brush* others) {
         target.BeginDraw();
         target.FillRectangle(&kWhole, others);
         // A valid fill after the bad one: the pixel stays blue only if the whole drawing is
         // dropped, not just the refused call.
         target.FillRectangle(&kWhole, own);
       },
       D2DERR_WRONG_RESOURCE_DOMAIN, Refusal::ResourceOfAnotherTarget},
  };
  for (const Misuse& misuse : misuses) {
    SCOPED_TRACE(misuse.name);
    ClearToBlue();
    // The counts run on, and two of the cases share a reason, so each case compares with the count
    // just before it.
    const int refused = RefusedCalls(misuse.why);
    misuse.use(*target_.Get(), red_.Get(), othersRed_.Get());
    EXPECT_EQ(target_->EndDraw(nullptr, nullptr), misuse.ended);
    EXPECT_EQ(RefusedCalls(misuse.why), refused + 1);
    EXPECT_EQ(PixelOf(made_, texture_.Get(), 8, 8), kBlue);
  }
  const int refused = RefusedCalls(Refusal::DrawOutsideBeginDraw);
  // The loop's last EndDraw failed for a foreign brush; a different error here shows that the
  // earlier one was not carried over.
  EXPECT_EQ(target_->EndDraw(nullptr, nullptr), D2DERR_WRONG_STATE) << "no drawing is open";
  EXPECT_EQ(RefusedCalls(Refusal::DrawOutsideBeginDraw), refused + 1);
}

}  // namespace
}  // namespace corvana::graphics
