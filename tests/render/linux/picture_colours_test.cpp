// Pictures shown by their colour space, judged against FFmpeg's own conversion of the same samples.

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "foundation/records/yv12_layout.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

// Four by two patches of 30 x 30, so that rows end in part of a run of sixteen bytes: a red and
// a green that a BT.709 camera sends, blue, white and black at studio range, the ends of full
// range, and a colour that saturates.
constexpr int kPatch = 30;
constexpr int kColumns = 4;
constexpr PictureSize kSize{kPatch * kColumns, kPatch * 2};
constexpr Yuv kPatches[] = {{91, 114, 189}, {128, 94, 88},   {41, 240, 110}, {235, 128, 128},
                            {16, 128, 128}, {255, 128, 128}, {0, 128, 128},  {180, 60, 200}};

std::vector<uint8_t> PatchPicture() {
  return MakePicture(
      kSize, [](uint32_t x, uint32_t y) { return kPatches[y / kPatch * kColumns + x / kPatch]; });
}

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// FFmpeg's conversion of the packed picture into RGB.
Screenshot ReferenceOf(const std::vector<uint8_t>& picture, PictureSize size, ColourSpace colour) {
  const auto width = static_cast<int>(size.width);
  const auto height = static_cast<int>(size.height);
  std::unique_ptr<SwsContext, SwsFree> context(
      sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                     SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  Screenshot reference{width, height, std::vector<uint32_t>(size_t{size.width} * size.height)};
  if (!context) return {};
  const int* matrix =
      sws_getCoefficients(colour.matrix == ColourMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  const int fullRange = colour.range == ColourRange::Full ? 1 : 0;
  if (sws_setColorspaceDetails(context.get(), matrix, fullRange,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16) < 0) {
    return {};
  }
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  const uint8_t* const planes[] = {picture.data(), picture.data() + layout.UOffset(),
                                   picture.data() + layout.VOffset()};
  const int strides[] = {width, static_cast<int>(layout.chromaWidth),
                         static_cast<int>(layout.chromaWidth)};
  uint8_t* const out[] = {reinterpret_cast<uint8_t*>(reference.pixels.data())};
  const int outStrides[] = {width * 4};
  sws_scale(context.get(), planes, strides, 0, height, out, outStrides);
  for (uint32_t& pixel : reference.pixels) pixel &= 0xFFFFFF;
  return reference;
}

// A few levels, as two conversions of eight-bit samples round apart.
constexpr int kLevels = 4;

struct ColourCase {
  const char* name;
  ColourSpace colour;
};
constexpr ColourCase kColourCases[] = {
    {"BT601", {ColourMatrix::Bt601, ColourRange::Studio}},
    {"BT709", {ColourMatrix::Bt709, ColourRange::Studio}},
    {"BT709Full", {ColourMatrix::Bt709, ColourRange::Full}},
    {"Jpeg", {ColourMatrix::Bt601, ColourRange::Full}},
};

// The centre of each patch of the part of the picture against the reference, where the window
// shows that part scaled into the rectangle.
void ExpectPatches(const Screenshot& shot, const Screenshot& reference, const RECT& part,
                   const RECT& view) {
  for (LONG y = part.top + kPatch / 2; y < part.bottom; y += kPatch) {
    for (LONG x = part.left + kPatch / 2; x < part.right; x += kPatch) {
      SCOPED_TRACE(testing::Message() << "patch " << y / kPatch * kColumns + x / kPatch);
      const LONG shownX =
          view.left + (x - part.left) * (view.right - view.left) / (part.right - part.left);
      const LONG shownY =
          view.top + (y - part.top) * (view.bottom - view.top) / (part.bottom - part.top);
      EXPECT_TRUE(ShowsColour(shot, shownX, shownY, reference.At(x, y), kLevels));
    }
  }
}

// Every pixel of the whole picture, shown at its size from the corner, against the reference; the
// first that strays is named.
void ExpectPixels(const Screenshot& shot, const Screenshot& reference, POINT corner) {
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      if (Near(shot.At(corner.x + x, corner.y + y), reference.At(x, y), kLevels)) continue;
      EXPECT_TRUE(ShowsColour(shot, corner.x + x, corner.y + y, reference.At(x, y), kLevels));
      return;
    }
  }
}

using PictureColours = RendererTest;

TEST_P(PictureColours, ShowAsFFmpegConvertsThemWholeZoomedAndInTheInset) {
  const std::vector<uint8_t> picture = PatchPicture();
  const RECT shown{0, 0, static_cast<LONG>(kSize.width), static_cast<LONG>(kSize.height)};
  // The zoom shows the left half over the window; the inset the whole picture at its size.
  const RECT source{0, 0, 2 * kPatch, 2 * kPatch};
  const RECT zoomed{0, 0, kWidth, kHeight};
  const RECT inset{500, 400, 500 + shown.right, 400 + shown.bottom};
  for (const ColourCase& test : kColourCases) {
    SCOPED_TRACE(test.name);
    const Screenshot reference = ReferenceOf(picture, kSize, test.colour);
    ASSERT_EQ(reference.width, shown.right);
    CellHandle cell = BoundCell(0, shown);
    ASSERT_EQ(
        renderer_.UploadFrame(cell, 0, picture.data(), kSize.width, kSize.height, 0, test.colour),
        1);
    ASSERT_TRUE(Compose([&] { EXPECT_EQ(renderer_.BlitCell(cell, &shown), 1); }));
    ExpectPixels(Shot(), reference, {0, 0});

    ASSERT_TRUE(
        Compose([&] { EXPECT_EQ(renderer_.DrawCellZoomed(cell, &source, &inset, &zoomed), 1); }));
    const Screenshot shot = Shot();
    SaveScreenshot(shot, test.name);
    ExpectPatches(shot, reference, source, zoomed);
    ExpectPixels(shot, reference, {inset.left, inset.top});
    renderer_.ReleaseCellHandle(cell);
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, PictureColours, kEveryRenderer, RendererName);

}  // namespace
}  // namespace corvana::test
