// The display object's own duties: what its frame callback lets through to the decoder, and the
// canvas it gives the host's overlay.

#include <gtest/gtest.h>

#include <algorithm>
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

// The display thread hands each decoded picture to the renderer with the colours of its stream.
TEST_F(DisplayObject, PicturesReachTheRendererWithTheirColours) {
  StartAndEnable();
  FrameRecordPtr picture = MakeFrameRecord(FrameRecordType::Video);
  VideoTail& video = picture->Video();
  video.format = MediaFormatCode::Yv12;
  video.width = 64;
  video.height = 48;
  video.data = MediaBuffer(ByteVector(64 * 48 * 3 / 2, 128));
  video.colour = {ColourMatrix::Bt709, ColourRange::Full};
  EXPECT_EQ(CLayoutListEx::OnDisplayFrame(picture.get(), 0, 0, &display_), 1);
  EXPECT_TRUE(Current().Has("UploadFrame(cell0, 0, 64x48, 0, BT.709 full)"));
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
  EXPECT_EQ(host.calls.back().width,
            display_.CellAt(0)->rect.right - display_.CellAt(0)->rect.left);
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

// A host that paints a rectangle of the canvas, and counts the pixels it found not zero.
struct PaintingHost {
  struct Paint {
    RECT area;
    int result;
  };
  std::vector<Paint> paints;
  size_t next = 0;
  std::vector<size_t> staleCounts;

  static int Draw(int /*channel*/, const BITMAP* canvas, const RECT* /*rect*/, void* context) {
    auto* host = static_cast<PaintingHost*>(context);
    auto* pixels = static_cast<uint32_t*>(canvas->bmBits);
    const size_t count = static_cast<size_t>(canvas->bmWidth) * canvas->bmHeight;
    host->staleCounts.push_back(
        static_cast<size_t>(std::count_if(pixels, pixels + count, [](uint32_t p) { return p; })));
    if (host->next >= host->paints.size()) return 0;
    const Paint& paint = host->paints[host->next++];
    // A side past the canvas is its edge, and one below zero counts from that edge.
    const auto at = [](LONG value, LONG side) {
      return value < 0 ? side + value : std::min(value, side);
    };
    const LONG right = at(paint.area.right, canvas->bmWidth);
    const LONG bottom = at(paint.area.bottom, canvas->bmHeight);
    for (LONG y = at(paint.area.top, canvas->bmHeight); y < bottom; ++y) {
      for (LONG x = at(paint.area.left, canvas->bmWidth); x < right; ++x) {
        pixels[static_cast<size_t>(y) * canvas->bmWidth + x] = 0x80402010U;
      }
    }
    return paint.result;
  }
};

TEST_F(DisplayObject, OverlayCanvasHoldsNothingOfAnEarlierDrawing) {
  StartAndEnable();
  const LONG big = 100000;
  PaintingHost host;
  host.paints = {
      {{0, 0, big, big}, 1},  // the whole canvas
      {{3, 2, 9, 5}, 1},      // a smaller drawing inside the first
      {{-1, 0, big, 1}, 1},   // the last pixel of the first row
      {{0, -1, 1, big}, 0},   // the first of the last row, written and not asked to be drawn
      {{5, 5, 6, 6}, 1},      // one pixel
      {{0, 0, 0, 0}, 0},      // nothing at all
  };
  display_.SetOverlayCallback(&PaintingHost::Draw, &host);
  for (size_t frame = 0; frame <= host.paints.size(); ++frame) display_.Render();
  EXPECT_EQ(host.staleCounts, std::vector<size_t>(host.paints.size() + 1, 0U));

  // A canvas of another size starts zeroed too.
  host.paints.push_back({{0, 0, big, big}, 1});
  display_.Render();
  windows_->windows[kHostWindow] = {0, 0, 320, 240};
  ASSERT_EQ(Run(CommandCode::Resize), 1);
  display_.Render();
  EXPECT_EQ(host.staleCounts.back(), 0U);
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
