// Pictures in cells: their colours, stretching, zoom, rotation, brightness and contrast, and cells
// that show none.

#include <gtest/gtest.h>

#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

// Uploads small pictures of one or two colours into cells, draws them onto the target and judges
// the result by chosen pixels of a screenshot. The tests share one path: a cell handle, an upload,
// a blit inside Compose, then Shot. Colours are given as YUV and compared through RgbOf, and the
// points read stand clear of the colour edges, where stretching may blend. What is expected of
// Direct3D 9 alone has a suite of its own.
constexpr PictureSize kSplitSize{64, 32};
// Red on the left half, blue on the right.
std::vector<uint8_t> SplitPicture() {
  return MakePicture(kSplitSize, [](uint32_t x, uint32_t) { return x < 32 ? kRed : kBlue; });
}

// Red on the top half, blue on the bottom.
std::vector<uint8_t> StackedPicture(PictureSize size) {
  // An odd height gives the spare row to blue: of 17 rows, 0 to 7 are red and 8 to 16 blue.
  return MakePicture(size,
                     [size](uint32_t, uint32_t y) { return y < size.height / 2 ? kRed : kBlue; });
}

constexpr RECT kWhole{0, 0, 640, 480};

using CellPictures = RendererTest;
using D3D9Pictures = RendererTest;

TEST_P(CellPictures, CellsShowTheirOwnPicturesStretchedAndEmptyCellsTheirFill) {
  constexpr Argb kEmptyFill = 0xFF505050;
  const RECT cells[4] = {
      {0, 0, 320, 240}, {320, 0, 640, 240}, {0, 240, 320, 480}, {320, 240, 640, 480}};
  CellHandle split = BoundCell(0, cells[0]);
  CellHandle green = BoundCell(1, cells[1]);
  CellHandle released = BoundCell(3, cells[3]);
  ASSERT_EQ(renderer_.UploadFrame(split, 0, SplitPicture().data(), 64, 32, 0), 1);
  ASSERT_EQ(renderer_.UploadFrame(green, 0, SolidPicture({48, 36}, kGreen).data(), 48, 36, 0), 1);
  ASSERT_EQ(renderer_.UploadFrame(released, 0, SolidPicture({16, 16}, kRed).data(), 16, 16, 0), 1);
  // Only the surface goes; the handle stays valid for the query and the blit below.
  renderer_.ReleaseCellSurface(released);
  EXPECT_EQ(renderer_.HasSurface(released), 0);

  ASSERT_TRUE(Compose([&] {
    renderer_.ClearTarget(nullptr, kBackground);
    EXPECT_EQ(renderer_.BlitCell(split, &cells[0]), 1);
    EXPECT_EQ(renderer_.BlitCell(green, &cells[1]), 1);
    renderer_.FillCellBackground(&cells[2], kEmptyFill);
    // The result is left unchecked, since the pixels alone decide here.
    renderer_.BlitCell(released, &cells[3]);
  }));
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  // The split falls in the middle of the stretched cell.
  EXPECT_TRUE(ShowsColour(shot, 10, 120, RgbOf(kRed)));
  // Each source column becomes 320 / 64 = 5 pixels wide, so the colours meet at x = 160. The
  // points at 150 and 170 are two source columns away from it.
  EXPECT_TRUE(ShowsColour(shot, 150, 120, RgbOf(kRed)));
  EXPECT_TRUE(ShowsColour(shot, 170, 120, RgbOf(kBlue)));
  EXPECT_TRUE(ShowsColour(shot, 310, 230, RgbOf(kBlue)));
  // Points beside two opposite corners show that the picture reaches the edges of its cell.
  EXPECT_TRUE(ShowsColour(shot, 321, 1, RgbOf(kGreen)));
  EXPECT_TRUE(ShowsColour(shot, 638, 238, RgbOf(kGreen)));
  // Direct3D 11 has filled every cell with the background before the pictures.
  const bool fills = renderer_.GetKind() == RendererKind::Direct3D9;
  // The screenshot holds no alpha, so a fill of 0xFF505050 reads back as 0x505050.
  EXPECT_EQ(shot.CountOther(cells[2], fills ? 0x505050 : kBackgroundRgb), 0);
  // A cell whose surface was released shows nothing of the picture it had.
  EXPECT_EQ(shot.CountOther(cells[3], kBackgroundRgb), 0);
}

TEST_P(CellPictures, ZoomFillsTheDestinationWithThePartAndTheInsetWithTheWhole) {
  CellHandle cell = BoundCell(0, kWhole);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SplitPicture().data(), 64, 32, 0), 1);
  // The red half alone, so any blue on the target can come only from the inset.
  const RECT source{0, 0, 32, 32};
  const RECT inset{500, 380, 628, 444};
  const RECT destination{0, 0, 640, 480};
  ASSERT_TRUE(Compose(
      [&] { EXPECT_EQ(renderer_.DrawCellZoomed(cell, &source, &inset, &destination), 1); }));
  const Screenshot shot = Shot();
  SaveScreenshot(shot);
  EXPECT_TRUE(ShowsColour(shot, 400, 100, RgbOf(kRed)));
  // Just outside the inset, which ends at 628 x 444, so this is still the enlarged part.
  EXPECT_TRUE(ShowsColour(shot, 630, 470, RgbOf(kRed)));
  // The inset is 128 wide and shows all 64 columns, so its colours meet at x = 500 + 64 = 564,
  // between this point and the next.
  EXPECT_TRUE(ShowsColour(shot, 510, 410, RgbOf(kRed)));
  EXPECT_TRUE(ShowsColour(shot, 620, 410, RgbOf(kBlue)));
  // Back to the whole picture, stretched.
  ASSERT_TRUE(Compose([&] { EXPECT_EQ(renderer_.BlitCell(cell, &destination), 1); }));
  const Screenshot whole = Shot();
  // At 640 / 64 = 10 pixels a column the colours now meet at x = 320, so this point, red under the
  // zoom, has to turn blue.
  EXPECT_TRUE(ShowsColour(whole, 400, 100, RgbOf(kBlue)));
  EXPECT_TRUE(ShowsColour(whole, 240, 470, RgbOf(kRed)));
}

// The edge that red lies on after a turn. Only the pair of flags for the axis on which the halves
// are divided is read.
struct Turn {
  int rotation;
  bool redOnTop, redOnLeft, redOnRight, redBelow;
};

TEST_P(CellPictures, RotationTurnsThePictureClockwise) {
  constexpr PictureSize kSize{64, 48};
  // Red on top, blue below: turned clockwise, red goes to the right.
  const Turn turns[] = {{0, true, false, false, false},
                        {90, false, false, true, false},
                        {180, false, false, false, true},
                        {270, false, true, false, false},
                        {45, true, false, false, false}};  // no turn but these
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.rotation);
    CellHandle cell = BoundCell(0, kWhole);
    ASSERT_EQ(renderer_.UploadFrame(cell, 0, StackedPicture(kSize).data(), 64, 48, turn.rotation),
              1);
    ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kWhole); }));
    const Screenshot shot = Shot();
    SaveScreenshot(shot, std::to_string(turn.rotation));
    const auto shows = [&](int x, int y, bool red) {
      return ShowsColour(shot, x, y, RgbOf(red ? kRed : kBlue));
    };
    // 0, 180 and the unsupported 45 leave the halves one above the other; 90 and 270 set them side
    // by side. The points lie 40 pixels inside the middle of each edge.
    if (turn.rotation % 180 != 90) {
      EXPECT_TRUE(shows(320, 40, turn.redOnTop));
      EXPECT_TRUE(shows(320, 440, turn.redBelow));
    } else {
      EXPECT_TRUE(shows(40, 240, turn.redOnLeft));
      EXPECT_TRUE(shows(600, 240, turn.redOnRight));
    }
    // Given back before the next turn asks for cell 0 again.
    renderer_.ReleaseCellHandle(cell);
  }
}

TEST_P(CellPictures, APictureOfAnotherSizeInTexturesOfTheSameSizeShowsByItsOwnLayout) {
  // 33 x 17 shows its even part, so it needs the textures of 32 x 16, which it finds made.
  CellHandle cell = BoundCell(0, kWhole);
  // Returning to the first size checks the change in both directions. Rows read by the length of
  // the previous size would come from the wrong places in the picture.
  for (const PictureSize size : {PictureSize{32, 16}, PictureSize{33, 17}, PictureSize{32, 16}}) {
    ASSERT_EQ(
        renderer_.UploadFrame(cell, 0, StackedPicture(size).data(), size.width, size.height, 0), 1);
    ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &kWhole); }));
    const Screenshot shot = Shot();
    // Eight of the 16 rows shown are red, each 480 / 16 = 30 pixels high, so the colours meet at y
    // = 240. The four points lie near both side edges, above and below that line.
    EXPECT_TRUE(ShowsColour(shot, 20, 40, RgbOf(kRed))) << size.width;
    EXPECT_TRUE(ShowsColour(shot, 620, 180, RgbOf(kRed))) << size.width;
    EXPECT_TRUE(ShowsColour(shot, 20, 300, RgbOf(kBlue))) << size.width;
    EXPECT_TRUE(ShowsColour(shot, 620, 460, RgbOf(kBlue))) << size.width;
  }
}

TEST_P(D3D9Pictures, BrightnessAndContrastApplyAtTheRedrawAndStartFromTheUnadjustedPicture) {
  // No rectangle is bound first: Direct3D 9 takes an upload without one, which Direct3D 11
  // refuses.
  CellHandle cell = renderer_.CreateCellHandle(0);
  constexpr Yuv kDark{60, 128, 128};
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({32, 32}, kDark).data(), 32, 32, 0), 1);
  const RECT whole{0, 0, kWidth, kHeight};
  const auto shown = [&] {
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(Compose([&] { renderer_.BlitCell(cell, &whole); }));
    return Shot().At(320, 240);
  };
  renderer_.SetBrightnessContrast(cell, 0, -10);
  EXPECT_TRUE(Near(shown(), RgbOf(kDark))) << "applied before the redraw";
  ASSERT_EQ(renderer_.RedrawCell(cell), 1);
  // The redraw takes the luma from 60 to 127 and leaves the chroma at 128.
  EXPECT_TRUE(Near(shown(), RgbOf({127, 128, 128})));
  renderer_.SetBrightnessContrast(cell, 5, 0);
  ASSERT_EQ(renderer_.RedrawCell(cell), 1);
  // 120 is reached from the uploaded 60, not from the 127 shown before: new settings replace the
  // old ones and do not add to them.
  EXPECT_TRUE(Near(shown(), RgbOf({120, 128, 128})));
  renderer_.SetBrightnessContrast(cell, 0, 0);
  ASSERT_EQ(renderer_.RedrawCell(cell), 1);
  EXPECT_TRUE(Near(shown(), RgbOf(kDark)));
}

TEST_P(D3D9Pictures, RefusesWhatItCannotShow) {
  CellHandle cell = renderer_.CreateCellHandle(0);
  const auto picture = SolidPicture({32, 32}, kGrey);
  // Each refused upload has one bad argument among good ones, so the refusal can be due to nothing
  // else.
  EXPECT_EQ(renderer_.UploadFrame(cell, 1, picture.data(), 32, 32, 0), 0) << "hardware picture";
  EXPECT_EQ(renderer_.UploadFrame(nullptr, 0, picture.data(), 32, 32, 0), 0);
  EXPECT_EQ(renderer_.UploadFrame(cell, 0, nullptr, 32, 32, 0), 0);
  EXPECT_EQ(renderer_.UploadFrame(cell, 0, picture.data(), 0, 32, 0), 0);
  // Also shows that none of the refused uploads left a picture behind.
  EXPECT_EQ(renderer_.RedrawCell(cell), 0) << "nothing uploaded yet";
  const RECT whole{0, 0, kWidth, kHeight};
  EXPECT_EQ(renderer_.BlitCell(nullptr, &whole), 0);
  EXPECT_EQ(renderer_.BlitCell(cell, nullptr), 0);
  // An odd size shows its even part.
  const auto odd = SolidPicture({33, 17}, kGreen);
  // The same handle accepts a good picture after all the refusals.
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, odd.data(), 33, 17, 0), 1);
  ASSERT_TRUE(Compose([&] { renderer_.BlitCell(cell, &whole); }));
  // The last pixel of the target, where a dropped odd column or row would show if it left a rim.
  EXPECT_TRUE(ShowsColour(Shot(), 639, 479, RgbOf(kGreen)));
}

// Both suite names are aliases of one fixture, which lets each run over its own list of renderers.
INSTANTIATE_TEST_SUITE_P(Renderers, CellPictures, kEveryRenderer, RendererName);
INSTANTIATE_TEST_SUITE_P(Devices, D3D9Pictures, kDirect3D9Renderers, RendererName);

}  // namespace
}  // namespace corvana::test
