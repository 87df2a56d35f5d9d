// The display object's own duties: what its frame callback lets through to the decoder, and the
// canvas it gives the host's overlay.

#include <gtest/gtest.h>

#include <vector>

#include "api/display_fixture.h"
#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

using DisplayObject = DisplayObjectTest;

TEST_F(DisplayObject, FrameCallbackDecodesOnlyVideoFrames) {
  EXPECT_EQ(CLayoutListEx::OnDeviceFrame(nullptr, &display_), 1);
  FrameRecordPtr loss = MakeFrameRecord(FrameRecordType::VideoLoss);
  EXPECT_EQ(CLayoutListEx::OnDeviceFrame(loss.get(), nullptr), 0);
  EXPECT_EQ(CLayoutListEx::OnDeviceFrame(loss.get(), &display_), 1);
  // A frame that does not decode gives no picture.
  FrameRecordPtr garbage = MakeFrameRecord(FrameRecordType::Video);
  garbage->Video().format = MediaFormatCode::H264;
  garbage->Video().keyKind = KeyKind::Key;
  EXPECT_EQ(CLayoutListEx::OnDeviceFrame(garbage.get(), &display_), 1);
  EXPECT_EQ(display_.DisplayThread().Queued(), 0U);
}

struct OverlayCall {
  int channel;
  RECT rect;
  int width, height, bytesPerRow;
  uint32_t firstPixel;
};

struct OverlayHost {
  std::vector<OverlayCall> calls;
  int result = 1;

  static int Draw(int channel, const BITMAP* canvas, const RECT* rect, void* context) {
    auto* host = static_cast<OverlayHost*>(context);
    auto* pixels = static_cast<uint32_t*>(canvas->bmBits);
    const bool empty = canvas->bmWidth == 0 || canvas->bmHeight == 0;
    host->calls.push_back({channel, *rect, canvas->bmWidth, canvas->bmHeight, canvas->bmWidthBytes,
                           empty ? 0 : pixels[0]});
    if (!empty) pixels[0] = 0xFFFFFFFF;  // what the host drew, which the next call must not see
    return host->result;
  }
};

TEST_F(DisplayObject, OverlayGetsAZeroedCanvasOfTheVideoRectangleAndFollowsItsSize) {
  StartAndEnable();
  OverlayHost host;
  ASSERT_EQ(Run(CommandCode::SetOverlayCallback, reinterpret_cast<intptr_t>(&OverlayHost::Draw),
                reinterpret_cast<intptr_t>(&host)),
            1);
  Current().Forget();
  display_.Render();
  display_.Render();
  const RECT cell = display_.CellAt(0)->rect;
  ASSERT_EQ(host.calls.size(), 2U);
  for (const OverlayCall& call : host.calls) {
    EXPECT_EQ(call.channel, 0);
    EXPECT_EQ(Describe(call.rect), Describe(cell));
    EXPECT_EQ(call.width, cell.right - cell.left);
    EXPECT_EQ(call.bytesPerRow, call.width * 4);
    EXPECT_EQ(call.firstPixel, 0U);
  }
  const std::string whole = FormatString("{0,0,%d,%d}", host.calls[0].width, host.calls[0].height);
  EXPECT_EQ(Current().Named("DrawBitmapEx"),
            std::vector<std::string>(2, "DrawBitmapEx(" + whole + ", " + Describe(cell) + ", " +
                                            std::to_string(host.calls[0].width) + ", " +
                                            std::to_string(host.calls[0].height) + ", 1.0)"));

  windows_->windows[kHostWindow] = {0, 0, 320, 240};
  ASSERT_EQ(Run(CommandCode::Resize), 1);
  display_.Render();
  EXPECT_EQ(host.calls.back().width, display_.CellAt(0)->rect.right - display_.CellAt(0)->rect.left);
  EXPECT_LE(host.calls.back().width, 320);
  EXPECT_EQ(host.calls.back().firstPixel, 0U);

  // A zero result draws nothing; no callback, no call.
  host.result = 0;
  Current().Forget();
  display_.Render();
  EXPECT_TRUE(Current().Named("DrawBitmapEx").empty());
  const size_t before = host.calls.size();
  ASSERT_EQ(Run(CommandCode::SetOverlayCallback, 0, 0), 1);
  display_.Render();
  EXPECT_EQ(host.calls.size(), before);
}

TEST_F(DisplayObject, ZoomedCellGetsNoOverlay) {
  StartAndEnable();
  OverlayHost host;
  display_.SetOverlayCallback(&OverlayHost::Draw, &host);
  ASSERT_TRUE(display_.SetCellZoom(0, RECT{0, 0, 32, 32}));
  display_.Render();
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace corvana::test
