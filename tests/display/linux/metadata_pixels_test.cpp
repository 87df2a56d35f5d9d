// A channel's analytics as a window shows them: objects with their labels, a polygon and a box
// list over the picture, and a thermal map with its marks and statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/layout_list.h"
#include "display/metadata/thermal.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d9/d3d9_adapter.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

constexpr uint32_t kRedRgb = 0xFF0000;
constexpr uint32_t kGreenRgb = 0x00FF00;
constexpr uint32_t kBlueRgb = 0x0000FF;
constexpr uint32_t kWhiteRgb = 0xFFFFFF;
constexpr uint32_t kRegionRgb = 0x008000;

int CountNear(const Screenshot& shot, const RECT& rect, uint32_t rgb, int tolerance = 40) {
  int count = 0;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) count += Near(shot.At(x, y), rgb, tolerance);
  }
  return count;
}

// Pixels that differ from the colour by more than the tolerance in some channel.
int CountOtherThan(const Screenshot& shot, const RECT& rect, uint32_t rgb, int tolerance = 40) {
  return (Width(rect) * Height(rect)) - CountNear(shot, rect, rgb, tolerance);
}

// A colour laid over another with that opacity.
uint32_t Over(uint32_t top, uint32_t bottom, double opacity) {
  uint32_t mixed = 0;
  for (const int shift : {16, 8, 0}) {
    const double value =
        opacity * ((top >> shift) & 0xFF) + (1 - opacity) * ((bottom >> shift) & 0xFF);
    mixed |= static_cast<uint32_t>(std::lround(value)) << shift;
  }
  return mixed;
}

uint32_t PaletteRgb(size_t row) {
  const PaletteColour& colour = kThermalPalette[row];
  return uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
}

class MetadataPixels : public testing::TestWithParam<Renderer> {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  void SetUp() override {
    list_.SetRendererSource([this](const RendererRequest& request) -> std::shared_ptr<IDirect3D> {
      std::shared_ptr<IDirect3D> renderer;
      if (GetParam() == Renderer::Direct3D11) {
        renderer = std::make_shared<CD3D11Adapter>();
      } else {
        renderer = std::make_shared<CD3D9Adapter>();
      }
      if (renderer->Create(request.window, request.background, request.folder, -1) == 0) {
        return nullptr;
      }
      return renderer;
    });
    ASSERT_TRUE(list_.Init(window_.Handle(), ShaderFolder()));
    ASSERT_TRUE(list_.SetChannelActive(0, true));
    ASSERT_TRUE(list_.OpenChannel({}));
    BorderStyle borders;
    borders.enabled = false;
    list_.SetBorders(borders);
    list_.SetTextFlags(0);
  }

  void Give(const MetaItems& items) {
    CJXWMeta meta;
    meta.SetVersion("1.0");
    meta.SetItems(items);
    // The pictures shown carry no time, and neither does their metadata.
    list_.Channel(0).SetMetadata(std::move(meta), 0);
  }

  Screenshot ShowGrey() {
    const std::vector<uint8_t> picture = SolidPicture({64, 48}, kGrey);
    ChannelPicture frame;
    frame.data = picture.data();
    frame.size = {64, 48};
    EXPECT_TRUE(list_.OnFrame(0, frame));
    EXPECT_TRUE(list_.Render());
    Screenshot shot = window_.Read();
    SaveScreenshot(shot);
    return shot;
  }

  NoRefusedCalls refusals_;
  TestWindow window_{kWidth, kHeight};
  CLayoutList list_;
};

CJXWMetaItem Object(std::string_view type, COLORREF colour, const MetaPoints& points,
                    std::string_view kind = {}, std::string_view description = {}) {
  CJXWMetaItem item("object");
  auto& object = dynamic_cast<CJXWMetaObject&>(*item.GetDetail());
  object.SetObjectType(type);
  object.SetBaseWidth(100);
  object.SetBaseHeight(100);
  object.SetColor(colour);
  object.SetPoints(points);
  object.SetKind(kind);
  object.SetDescription(description);
  return item;
}

TEST_P(MetadataPixels, ObjectsWithLabelsAPolygonAndABoxList) {
  Give({Object("rect", 0x0000FF, {{10, 10}, {50, 40}}, "car", "red"),
        Object("polygon", 0x00FF00, {{60, 60}, {90, 60}, {90, 90}, {60, 90}, {60, 60}})});
  list_.Channel(0).SetMetaFrame(
      std::make_shared<MetaFrame>(MetaFrame{true, 100, 100, {{0xFF0000, 10, 60, 40, 90, "gate"}}}),
      0);
  const Screenshot shot = ShowGrey();
  const uint32_t grey = RgbOf(kGrey);

  // The rectangle from (64,48) to (320,192) in red, open inside, its label above its top left.
  EXPECT_GT(CountNear(shot, {70, 46, 310, 51}, kRedRgb), 200);
  EXPECT_GT(CountNear(shot, {62, 55, 67, 185}, kRedRgb), 100);
  EXPECT_GT(CountNear(shot, {317, 55, 323, 185}, kRedRgb), 100);
  EXPECT_TRUE(ShowsColour(shot, 192, 120, grey));
  // Text is white in a black outline, smoothed over the picture.
  EXPECT_GT(CountOtherThan(shot, {64, 30, 200, 46}, grey), 50);
  EXPECT_EQ(CountNear(shot, {64, 30, 200, 46}, kRedRgb), 0);

  // The polygon's square from (384,288) to (576,432) in green.
  EXPECT_GT(CountNear(shot, {390, 286, 570, 291}, kGreenRgb), 150);
  EXPECT_GT(CountNear(shot, {574, 295, 579, 425}, kGreenRgb), 100);
  EXPECT_TRUE(ShowsColour(shot, 480, 360, grey));

  // The box from (65,288) to (256,431) in blue, with its label above it.
  // Direct2D lays a thin line across two pixels.
  EXPECT_GT(CountNear(shot, {70, 286, 250, 291}, kBlueRgb, 70), 150);
  EXPECT_GT(CountNear(shot, {63, 295, 68, 425}, kBlueRgb, 70), 100);
  EXPECT_GT(CountOtherThan(shot, {65, 270, 200, 286}, grey), 30);
  EXPECT_TRUE(ShowsColour(shot, 160, 360, grey));
  // Nothing else lies over the picture.
  EXPECT_EQ(CountOtherThan(shot, {330, 0, 640, 280}, grey), 0);
}

// Direct3D 9 draws no bitmaps, so the thermal map shows through Direct3D 11.
using ThermalPixels = MetadataPixels;

TEST_P(ThermalPixels, AThermalMapWithItsEventsMarksAndStatistics) {
  CJXWMetaItem item("thermal");
  auto& thermal = dynamic_cast<CJXWMetaThermal&>(*item.GetDetail());
  thermal.SetBaseWidth(640);
  thermal.SetBaseHeight(480);
  CJXWMetaDataRegion& region = thermal.GetRegion();
  region.SetType("rect");
  region.SetPoints({{0, 0}, {320, 240}});
  region.SetUnitWidth(4);
  region.SetUnitHeight(3);
  CJXWMetaThermalObject temperatures;
  temperatures.SetUseData("Temperature");
  temperatures.SetTemperature("20,21,22,23,24,25,26,27,28,29,30,31");
  temperatures.ParseTemperatures();
  temperatures.BuildImage(4, 3);
  CJXWMetaThermalObject events;
  events.SetUseData("Alarm");
  events.SetEventData("0,0,0,0,0,1");
  events.SetTemperature("30,35");
  events.ParseTemperatures();
  thermal.SetObjects({temperatures, events});
  Give({item});
  list_.Channel(0).thermalMode = ThermalMode::Region;
  list_.SetThermalCursor(POINT{200, 100});
  const Screenshot shot = ShowGrey();
  const uint32_t grey = RgbOf(kGrey);

  // The map over the region's four by three cells, coldest top left and hottest bottom right, at
  // three quarters over the picture; the picture around it.
  EXPECT_TRUE(ShowsColour(shot, 20, 20, Over(PaletteRgb(0), grey, 0.75), 10));
  EXPECT_TRUE(ShowsColour(shot, 300, 220, Over(PaletteRgb(255), grey, 0.75), 10));
  EXPECT_TRUE(ShowsColour(shot, 500, 300, grey));
  // The region's outline, and the cell of the event (column 1, row 1) inside it.
  EXPECT_GT(CountNear(shot, {317, 10, 323, 230}, kRegionRgb), 100);
  EXPECT_GT(CountNear(shot, {85, 78, 155, 83}, kRedRgb), 40);
  EXPECT_GT(CountNear(shot, {157, 85, 163, 155}, kRedRgb), 40);
  // The reading right of the cursor, the hottest and coldest cells marked, the statistics in the
  // bottom right corner.
  EXPECT_GT(shot.Count({215, 100, 275, 120}, kWhiteRgb), 10);
  EXPECT_GT(shot.Count({240, 160, 260, 180}, kWhiteRgb), 3);
  EXPECT_GT(shot.Count({0, 0, 20, 20}, kWhiteRgb), 3);
  EXPECT_GT(shot.Count({380, 445, 633, 473}, kWhiteRgb), 60);
  EXPECT_EQ(shot.Count({7, 445, 300, 473}, kWhiteRgb), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, MetadataPixels,
                         testing::Values(Renderer::Direct3D11, Renderer::Direct3D9), RendererName);
INSTANTIATE_TEST_SUITE_P(Renderers, ThermalPixels, testing::Values(Renderer::Direct3D11),
                         RendererName);

}  // namespace
}  // namespace corvana::test
