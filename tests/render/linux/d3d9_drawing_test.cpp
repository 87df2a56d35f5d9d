// Texts, lines, arrows, disks and fills over the pictures.

#include <gtest/gtest.h>

#include <string>

#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

constexpr uint32_t kRedRgb = 0xFF0000;
constexpr uint32_t kBlackRgb = 0x000000;
constexpr RECT kWhole{0, 0, 640, 480};

int Height(const RECT& rect) { return rect.bottom - rect.top; }

// Draw gives the overlay a freshly cleared window, so pixels that differ from kBackgroundRgb in
// its screenshot come from the overlay. SetUp chooses the red text colour and black outline colour
// that the text tests count.
class D3D9Drawing : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    renderer_.CreateFonts("Arial", 15);
    // Any alpha given becomes opaque.
    renderer_.SetFont("Arial", 24, 0x00FF0000, 0x00000000, 1);
  }
  Screenshot Draw(const std::function<void()>& overlay) {
    // Compose is checked with EXPECT because ASSERT macros can't be used in a function that
    // returns a value. After a failure the screenshot is still taken.
    EXPECT_TRUE(Compose([this] { renderer_.ClearTarget(nullptr, kBackground); }, overlay));
    return Shot();
  }
};

struct Outlined {
  int outline;
  bool outlinePixels;
};

TEST_P(D3D9Drawing, TextIsDrawnInTheTextColourInsideItsRectangleWithItsOutlineOnlyWhenAsked) {
  const RECT rect{40, 40, 300, 90};
  for (const Outlined& case_ : {Outlined{0, false}, Outlined{1, true}}) {
    SCOPED_TRACE(case_.outline);
    const Screenshot shot =
        Draw([&] { renderer_.DrawText(0, &rect, "Corvana Hg", 0, case_.outline, 0); });
    SaveScreenshot(shot, std::to_string(case_.outline));
    // A minimum count rather than an exact one, as the number of glyph pixels depends on the font
    // and its rasteriser.
    EXPECT_GT(shot.Count(rect, kRedRgb), 100);
    // Black is counted over the whole window, since an outline may step one pixel outside the
    // rectangle.
    EXPECT_EQ(shot.Count(kWhole, kBlackRgb) > 0, case_.outlinePixels);
    const RECT text = BoundsOf(shot, kRedRgb);
    EXPECT_GE(text.left, rect.left);
    EXPECT_GE(text.top, rect.top);
    // Everything outside the rectangle and its outline stays as it was.
    const RECT around{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    // Changed pixels in the window less those in the grown rectangle are the ones changed outside
    // it, so the difference must be zero.
    EXPECT_EQ(shot.CountOther(kWhole, kBackgroundRgb) - shot.CountOther(around, kBackgroundRgb), 0);
  }
}

TEST_P(D3D9Drawing, TextIsClippedToItsRectangleAndPlacedByItsFormat) {
  // At 80 pixels wide, this is too narrow for the long text, which would run past x = 120 if it
  // weren't clipped.
  const RECT narrow{40, 40, 120, 80};
  const RECT centred{200, 200, 500, 400};
  const Screenshot shot = Draw([&] {
    renderer_.DrawText(0, &narrow, "A text far longer than its place", 0, 0, 0);
    renderer_.DrawText(0, &centred, "Mid", kTextCenter | kTextVCenter, 0, 0);
  });
  SaveScreenshot(shot);
  // Count leaves out the right and bottom edges, so this strip starts just past the narrow
  // rectangle and ends where the centred one begins.
  EXPECT_EQ(shot.Count({120, 0, 200, 200}, kRedRgb), 0);
  // The top left 200 x 200 pixels are blanked in a copy. This removes the clipped text, which is
  // red too and would otherwise stretch the bounds of the centred word.
  const RECT mid = BoundsOf(Screenshot{shot.width, shot.height,
                                       [&] {
                                         auto pixels = shot.pixels;
                                         for (int y = 0; y < 200; ++y) {
                                           for (int x = 0; x < 200; ++x) pixels[y * 640 + x] = 0;
                                         }
                                         return pixels;
                                       }()},
                            kRedRgb);
  // Left plus right is twice the centre: 200 + 500 = 700. A tolerance of 8 therefore lets the
  // centre stray by 4 pixels.
  EXPECT_NEAR(mid.left + mid.right, 700, 8);
  // Likewise 200 + 400 = 600, with 6 pixels of play for the vertical centre.
  EXPECT_NEAR(mid.top + mid.bottom, 600, 12);
}

TEST_P(D3D9Drawing, NonAsciiTextDrawsItsMarks) {
  const RECT rect{40, 40, 300, 120};
  const Screenshot plain = Draw([&] { renderer_.DrawText(0, &rect, "u", 0, 0, 0); });
  // The two bytes are the UTF-8 form of one letter, u with a diaeresis.
  const Screenshot marked = Draw([&] { renderer_.DrawText(0, &rect, "\xC3\xBC", 0, 0, 0); });
  SaveScreenshot(Draw([&] {
    // The literal is split before the "e", which the compiler would otherwise read as another hex
    // digit of the escape \x9F.
    renderer_.DrawText(0, &rect,
                       "Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC",
                       0, 1, 0);
  }));
  // The diaeresis stands above the letter.
  EXPECT_GT(marked.Count(rect, kRedRgb), plain.Count(rect, kRedRgb));
  EXPECT_LT(BoundsOf(marked, kRedRgb).top, BoundsOf(plain, kRedRgb).top);
}

TEST_P(D3D9Drawing, FontIndicesChooseTheirFontsAndUnknownOnesDrawNothing) {
  const RECT rect{40, 40, 600, 200};
  // Fonts are numbered from one here but from zero in DrawText, so number 2 is drawn below as
  // index 1.
  renderer_.SetFont("Arial", 250, 0xFFFF0000, 0xFF000000, 2);
  const Screenshot large = Draw([&] { renderer_.DrawText(1, &rect, "H", 0, 0, 0); });
  // The size is held to 100 pixels.
  EXPECT_GT(Height(BoundsOf(large, kRedRgb)), 50);
  EXPECT_LT(Height(BoundsOf(large, kRedRgb)), 100);
  const Screenshot fixed = Draw([&] { renderer_.DrawText(4, &rect, "H", 0, 0, 0); });
  EXPECT_GT(Height(BoundsOf(fixed, kRedRgb)), 5);
  EXPECT_LT(Height(BoundsOf(fixed, kRedRgb)), 16);
  // The outline is switched on for these calls, so a stray outline would be noticed as well as
  // stray text.
  ShowsBackgroundOnly([&] {
    renderer_.DrawText(7, &rect, "H", 0, 1, 0);
    renderer_.DrawText(-1, &rect, "H", 0, 1, 0);
    renderer_.DrawText(0, nullptr, "H", 0, 1, 0);
  });
}

TEST_P(D3D9Drawing, LinesAndRectanglesLieOnTheirPixels) {
  const POINT square[4] = {{300, 100}, {400, 100}, {400, 200}, {300, 200}};
  const RECT rect{50, 250, 150, 350};
  const Screenshot shot = Draw([&] {
    renderer_.DrawLine({10, 20}, {110, 20}, 0xFFFF0000, 1);
    // A polyline is opaque whatever its alpha; a polygon is its open outline.
    const POINT polyline[3] = {{10, 60}, {110, 60}, {110, 90}};
    renderer_.DrawPolyline(3, polyline, 0x80FF0000, 1);
    renderer_.FillCellPolygon(nullptr, 0, 4, square, 0xFFFF0000, 0xFF00FF00, 1);
    renderer_.DrawRect(&rect, 0xFFFF0000, 1);
    // A null rectangle must be accepted without drawing.
    renderer_.DrawRectThin(nullptr, 0xFFFF0000);
  });
  SaveScreenshot(shot);
  // From x = 10 to 110 there are 100 pixels without the end point, so the count holds whether or
  // not the end pixel is drawn.
  EXPECT_GE(shot.Count({0, 20, 640, 21}, kRedRgb), 100);
  EXPECT_EQ(shot.Count({0, 19, 640, 20}, kRedRgb) + shot.Count({0, 21, 640, 22}, kRedRgb), 0);
  EXPECT_GE(shot.Count({0, 60, 640, 61}, kRedRgb), 100);
  // Rows 61 to 89 are 29 pixels; one may be missing at the end of the stroke.
  EXPECT_GE(shot.Count({110, 61, 111, 90}, kRedRgb), 28);
  // Three sides of the square, without the one that would close it, and nothing inside.
  EXPECT_GE(shot.Count({301, 100, 400, 101}, kRedRgb), 98);
  EXPECT_GE(shot.Count({400, 101, 401, 200}, kRedRgb), 98);
  EXPECT_GE(shot.Count({301, 200, 400, 201}, kRedRgb), 98);
  // Rows 110 to 189 keep clear of the corners, which belong to the top and bottom sides.
  EXPECT_EQ(shot.Count({300, 110, 301, 190}, kRedRgb), 0);
  // The polygon call also passes green, which must not appear inside the outline.
  EXPECT_EQ(shot.CountOther({302, 102, 398, 198}, kBackgroundRgb), 0);
  // The right and bottom edges are drawn on x = 150 and y = 350 themselves, not one pixel before
  // them.
  for (const POINT corner : {POINT{50, 250}, POINT{150, 250}, POINT{150, 350}, POINT{50, 350}}) {
    EXPECT_EQ(shot.At(corner.x, corner.y), kRedRgb) << corner.x << ", " << corner.y;
  }
  EXPECT_EQ(shot.CountOther({52, 252, 148, 348}, kBackgroundRgb), 0);
}

TEST_P(D3D9Drawing, PolylinesOutsideTheirCountDrawNothing) {
  POINT points[101];
  // The last point is (600, 410), still inside the 640 x 480 window, so a polyline drawn by
  // mistake would be visible.
  for (int index = 0; index < 101; ++index) points[index] = {index * 6, 10 + index * 4};
  ShowsBackgroundOnly([&] {
    renderer_.DrawPolyline(101, points, 0xFFFF0000, 2);
    renderer_.DrawPolyline(0, points, 0xFFFF0000, 2);
    renderer_.DrawPolyline(1, points, 0xFFFF0000, 2);
    renderer_.FillCellPolygon(nullptr, 0, 2, points, 0xFFFF0000, 0, 2);
    renderer_.FillCellPolygon(nullptr, 10, 4, points, 0xFFFF0000, 0, 2);
  });
}

TEST_P(D3D9Drawing, ArrowsAreLinesTwoPixelsApartGrowingFromTheTip) {
  const Screenshot shot = Draw([&] {
    renderer_.DrawHorizontalArrow(100, 50, 9, 1, 0xFFFF0000);
    renderer_.DrawHorizontalArrow(300, 50, 9, 0, 0xFFFF0000);
    renderer_.DrawVerticalArrow(100, 200, 9, 0, 0xFFFF0000);
  });
  SaveScreenshot(shot);
  // Pointing right: lines at x = 97 and 95 from 50 - 2 and 50 - 4, as long as they are wide, the
  // end pixel left out as a rasteriser leaves it; the line at the tip has no length.
  EXPECT_EQ(shot.Count({97, 48, 98, 52}, kRedRgb), 4);
  EXPECT_EQ(shot.Count({95, 46, 96, 54}, kRedRgb), 8);
  // 4 + 8 = 12: the whole area around the arrow holds no red beyond the two lines already counted.
  EXPECT_EQ(shot.Count({90, 0, 110, 100}, kRedRgb), 12);
  // Pointing left, from the other side of its tip.
  EXPECT_EQ(shot.Count({303, 48, 304, 52}, kRedRgb), 4);
  EXPECT_EQ(shot.Count({305, 46, 306, 54}, kRedRgb), 8);
  EXPECT_EQ(shot.Count({290, 0, 310, 100}, kRedRgb), 12);
  // Pointing up: rows below the tip.
  EXPECT_EQ(shot.Count({98, 203, 102, 204}, kRedRgb), 4);
  EXPECT_EQ(shot.Count({96, 205, 104, 206}, kRedRgb), 8);
  EXPECT_EQ(shot.Count({90, 190, 110, 210}, kRedRgb), 12);
}

TEST_P(D3D9Drawing, DisksAndFillsCoverTheirArea) {
  const RECT fill{400, 300, 500, 400};
  const Screenshot shot = Draw([&] { renderer_.FillCircle({200, 200}, 40, 0xFF00FF00); });
  EXPECT_EQ(shot.At(200, 200), 0x00FF00U);
  // 36 pixels from the centre is inside the radius of 40, and 44 below is outside. The margin of 4
  // leaves room for an edge that isn't perfectly round.
  EXPECT_EQ(shot.At(236, 200), 0x00FF00U);
  EXPECT_EQ(shot.At(200, 164), 0x00FF00U);
  EXPECT_EQ(shot.At(244, 200), kBackgroundRgb);
  // This point is 30 right and 30 down, about 42.4 from the centre. It would be filled if the
  // shape were a square.
  EXPECT_EQ(shot.At(230, 230), kBackgroundRgb);
  // Fills go into the picture layer with their colour word as it is.
  ASSERT_TRUE(Compose(
      [&] {
        renderer_.ClearTarget(nullptr, kBackground);
        renderer_.FillRect(&fill, 0x80FF0000);
        renderer_.FillRoundRect(&kWhole, 8, 0xFF0000FF);
        // The blue fill covers the window and the first red one, so red showing here proves that
        // later fills lie over earlier ones.
        renderer_.FillRect(&fill, 0x80FF0000);
      },
      [&] {
        renderer_.FillCircle({200, 200}, 40, 0xFF00FF00);
      }));
  const Screenshot filled = Shot();
  SaveScreenshot(filled);
  // Pure red despite the alpha of 0x80 shows that the fill replaced the blue instead of blending
  // with it.
  EXPECT_EQ(filled.CountOther(fill, kRedRgb), 0);
  EXPECT_EQ(filled.At(10, 10), 0x0000FFU);
  EXPECT_EQ(filled.At(200, 200), 0x00FF00U);
}

INSTANTIATE_TEST_SUITE_P(Devices, D3D9Drawing, kDirect3D9Renderers, RendererName);

}  // namespace
}  // namespace corvana::test
