/*
 * Checks what the display list draws from a channel's metadata: object outlines with labels, text
 * lines, thermal maps with marks and statistics, and box lists. Helpers build the items, the
 * fixture hands them to channel 0 with a time relative to the picture, and a rendered frame leaves
 * its calls as text in the recording renderer. Expectations compare that text, so coordinates,
 * colours, fonts and order all count. The cell is 640 by 480 unless a test says otherwise, and
 * metadata is drawn only while its time lies near the picture's.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "display/display_fixture.h"
#include "display/metadata/thermal.h"
#include "foundation/text/date_time.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// SYSTEMTIME puts the day of the week third and the day of the month fourth, so the 3 is the
// weekday and the 1 the day.
constexpr SYSTEMTIME kPictureTime{2024, 5, 3, 1, 12, 30, 15, 0};

// The tests fill this with designated initialisers, which must follow the order of declaration, so
// moving a field breaks them. On the base of 100 by 100 a coordinate is a percentage of the
// picture.
struct ObjectOptions {
  std::string type = "rect";
  int32_t baseWidth = 100;
  int32_t baseHeight = 100;
  MetaPoints points;
  std::string kind;
  std::string description;
  int32_t hideOnLive = 0;
};

CJXWMetaItem Object(const ObjectOptions& options) {
  CJXWMetaItem item("object");
  auto& object = dynamic_cast<CJXWMetaObject&>(*item.GetDetail());
  object.SetObjectType(options.type);
  object.SetBaseWidth(options.baseWidth);
  object.SetBaseHeight(options.baseHeight);
  // The lowest byte is red, so this colour is recorded as FFFF0000, with full alpha in front.
  object.SetColor(0x0000FF);  // red
  object.SetPoints(options.points);
  object.SetKind(options.kind);
  object.SetDescription(options.description);
  object.SetHideOnLive(options.hideOnLive);
  return item;
}

CJXWMetaItem Text(std::string_view text) {
  CJXWMetaItem item("textin");
  dynamic_cast<CJXWMetaTextIn&>(*item.GetDetail()).SetText(text);
  return item;
}

// The base equals the usual picture size, so with these defaults corner coordinates are pixels.
// The default region of 320 by 240 holds cells of 160 by 120.
struct ThermalOptions {
  int32_t baseWidth = 640;
  int32_t baseHeight = 480;
  std::string type = "rect";
  MetaPoints corners = {{0, 0}, {320, 240}};
  int32_t columns = 2;
  int32_t rows = 2;
  // Temperature lists, or event lists for objects that show events.
  std::vector<std::string> temperatures;
  std::vector<std::string> events;
};

CJXWMetaItem Thermal(const ThermalOptions& options) {
  CJXWMetaItem item("thermal");
  auto& thermal = dynamic_cast<CJXWMetaThermal&>(*item.GetDetail());
  thermal.SetBaseWidth(options.baseWidth);
  thermal.SetBaseHeight(options.baseHeight);
  CJXWMetaDataRegion& region = thermal.GetRegion();
  region.SetType(options.type);
  region.SetPoints(options.corners);
  region.SetUnitWidth(options.columns);
  region.SetUnitHeight(options.rows);
  // These items are not read from a tree, so parsing and painting are done here by hand, in that
  // order, because the image is made from the parsed readings.
  for (const std::string& list : options.temperatures) {
    CJXWMetaThermalObject object;
    object.SetUseData("Temperature");
    object.SetTemperature(list);
    object.ParseTemperatures();
    object.BuildImage(options.columns, options.rows);
    thermal.GetObjects().push_back(object);
  }
  // Objects that show events get no image, but their two readings still feed the statistics line:
  // maximum 21, minimum 20, average 20.5.
  for (const std::string& list : options.events) {
    CJXWMetaThermalObject object;
    object.SetUseData("Events");
    object.SetEventData(list);
    object.SetTemperature("20,21");
    object.ParseTemperatures();
    thermal.GetObjects().push_back(object);
  }
  return item;
}

// A closed outline is recorded as five points, with the first corner repeated at the end.
std::string Outline(const RECT& r, const std::string& colour, const std::string& width = "1.0") {
  std::string points;
  for (const POINT point : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom},
                            POINT{r.left, r.bottom}, POINT{r.left, r.top}}) {
    points += (points.empty() ? "" : " ") + Describe(point);
  }
  return "DrawPolyline([" + points + "], " + colour + ", " + width + ")";
}

class MetadataDrawingTest : public DisplayTest {
 protected:
  // Leaves channel 0 open with a picture on show. The text flags are cleared because on-screen
  // texts such as the picture size are also recorded as DrawCellText and would mix with the
  // metadata's own.
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_TRUE(list_.SetChannelActive(0, true));
    ASSERT_TRUE(list_.OpenChannel({}));
    ASSERT_TRUE(Show({640, 480}));
    list_.SetTextFlags(0);
  }

  // The pixel buffer lives only for this call, so the frame's data pointer is good until OnFrame
  // returns. Its bytes are all zero; only size and time matter to these tests.
  bool Show(PictureSize size) {
    const std::vector<uint8_t> picture(Yv12Bytes(size));
    ChannelPicture frame;
    frame.data = picture.data();
    frame.size = size;
    frame.time = kPictureTime;
    return list_.OnFrame(0, frame);
  }

  static int64_t PictureSeconds() { return SystemTimeToTime(kPictureTime); }

  // The version has to be set, for metadata without one is not drawn. Positive seconds place the
  // metadata after the picture, negative ones before it.
  void Give(const MetaItems& items, int64_t secondsAway = 0) {
    CJXWMeta meta;
    meta.SetVersion("1.0");
    meta.SetItems(items);
    list_.Channel(0).SetMetadata(std::move(meta), PictureSeconds() + secondsAway);
  }

  // The frame is copied into its own shared object, so a test can give the same one again with
  // another time.
  void GiveBoxes(const MetaFrame& frame, int64_t secondsAway = 0) {
    list_.Channel(0).SetMetaFrame(std::make_shared<MetaFrame>(frame),
                                  PictureSeconds() + secondsAway);
  }

  // What the frame drew of the analytics layers.
  std::vector<std::string> Drawn() {
    Render();
    std::vector<std::string> drawn;
    for (const std::string& call : renderer_->calls) {
      for (const std::string_view name :
           {"DrawPolyline", "DrawText(", "DrawBitmap", "DrawRectThin", "DrawCellText"}) {
        if (call.starts_with(name)) drawn.push_back(call);
      }
    }
    return drawn;
  }

  // The corners (10,10) and (50,40) on a base of 100 by 100, mapped to 640 by 480: 10 becomes 64
  // across and 48 down, 50 becomes 320, and 40 becomes 192.
  static constexpr const char* kRectangle =
      "DrawPolyline([(64,48) (320,48) (320,192) (64,192) (64,48)], FFFF0000, 1.0)";
};

TEST_F(MetadataDrawingTest, AnObjectIsOutlinedAndLabelledWhileItBelongsToThePicture) {
  // The type in capitals has to work like "rect". The label joins kind and description as
  // "car(red)" and takes the 16 pixels above the outline's top of 48.
  Give({Object(
      {.type = "RECT", .points = {{10, 10}, {50, 40}}, .kind = "car", .description = "red"})});
  Render();
  EXPECT_TRUE(renderer_->InOrder({kRectangle, "DrawText(3, {64,32,640,48}, \"car(red)\", 4, 1, 0)",
                                  "DrawRect({0,0,639,479}, FFFBFBFB, 1.0)"}));

  for (const int64_t away : {-3, 3}) {
    Give({Object({.points = {{10, 10}, {50, 40}}})}, away);
    EXPECT_THAT(Drawn(), IsEmpty()) << away;
  }
  // Two seconds is still within the limit; three, in the loop above, is not.
  Give({Object({.points = {{10, 10}, {50, 40}}})}, -2);
  EXPECT_THAT(Drawn(), ElementsAre(kRectangle));

  // Hidden, without a version, or in a zoomed cell, nothing is drawn.
  list_.Channel(0).metadataShown = false;
  EXPECT_THAT(Drawn(), IsEmpty());
  list_.Channel(0).metadataShown = true;
  ASSERT_TRUE(list_.SetCellZoom(0, RECT{0, 0, 320, 240}));
  EXPECT_THAT(Drawn(), IsEmpty());
  // The zoom is ended first, so that the last empty result can only be due to the missing version.
  ASSERT_TRUE(list_.SetCellZoom(0, std::nullopt));
  list_.Channel(0).SetMetadata(CJXWMeta(), PictureSeconds());
  EXPECT_THAT(Drawn(), IsEmpty());
}

TEST_F(MetadataDrawingTest, ObjectsMapIntoTheFittedPictureAndCountLargeBasesInHundredths) {
  const std::string expected =
      "DrawPolyline([(192,48) (288,48) (288,192) (192,192) (192,48)], FFFF0000, 1.0)";
  list_.Channel(0).keepAspect = true;
  // A picture of 320 by 480 stands centred with 160 pixels free on each side, so 10 percent across
  // is 160 + 32 = 192 and 40 percent is 160 + 128 = 288.
  ASSERT_TRUE(Show({320, 480}));  // fitted into {160,0,480,480}
  // The three bases give the same proportions. In the last, 25600000 times the width of 320 is
  // over eight thousand million, more than 32 bits hold.
  Give({Object({.points = {{10, 10}, {40, 40}}}),
        Object({.baseWidth = 640000, .points = {{64000, 10}, {256000, 40}}}),
        Object({.baseWidth = 64000000, .points = {{6400000, 10}, {25600000, 40}}})});
  EXPECT_THAT(Drawn(), ElementsAre(expected, expected, expected));
}

TEST_F(MetadataDrawingTest, ObjectOutlinesStayInTheCellOrAreLeftOut) {
  // Twenty points is the most a polygon may have; the second list has one more and differs in
  // nothing else.
  std::vector<CJXWMetaDataPoint> twenty;
  twenty.reserve(20);
  for (int i = 0; i < 20; ++i) twenty.emplace_back(i, i);
  std::vector<CJXWMetaDataPoint> twentyOne = twenty;
  twentyOne.emplace_back(20, 20);
  Give({// A rectangle whose far corner passes the cell ends at its edge.
        Object({.points = {{50, 50}, {150, 120}}}),
        // One whose first corner lies outside is not drawn.
        Object({.points = {{100, 50}, {10, 10}}}),
        // A polygon is drawn open, only when wholly inside and of 20 points at most.
        Object({.type = "Polygon", .points = {{0, 0}, {50, 0}, {50, 50}}}),
        Object({.type = "polygon", .points = {{0, 0}, {100, 0}}}),
        Object({.type = "polygon", .points = twenty}),
        Object({.type = "polygon", .points = twentyOne}),
        // Other shapes and single points draw nothing.
        Object({.type = "circle", .points = {{0, 0}, {50, 50}}}), Object({.points = {{10, 10}}})});
  const std::vector<std::string> drawn = Drawn();
  // Stops here on a wrong count, before the elements are indexed.
  ASSERT_THAT(drawn, SizeIs(3));
  // The far corner maps to (960,576) and is pulled back to (640,480). A first corner at 100
  // percent maps to 640, which already counts as outside.
  EXPECT_EQ(drawn[0], Outline({320, 240, 640, 480}, "FFFF0000"));
  EXPECT_EQ(drawn[1], "DrawPolyline([(0,0) (320,0) (320,240)], FFFF0000, 1.0)");
  // Mapped coordinates drop their fraction: the point (2,2) falls at 12.8 and 9.6 and is drawn at
  // (12,9).
  EXPECT_THAT(drawn[2], testing::StartsWith("DrawPolyline([(0,0) (6,4) (12,9)"));
}

TEST_F(MetadataDrawingTest, AnObjectThatCannotBeMappedIsLeftOutAndTheRestIsDrawn) {
  // On a base of 1 this coordinate is multiplied by the picture's width, which passes the range of
  // a 32-bit integer. Such an object has to drop out without stopping those after it.
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  Give({Object({.baseWidth = 0, .points = {{10, 10}, {50, 40}}}),
        Object({.baseHeight = -100, .points = {{10, 10}, {50, 40}}}),
        Object({.baseWidth = 1, .baseHeight = 1, .points = {{kLargest, 0}, {kLargest, 1}}}),
        Object({.type = "polygon", .baseWidth = 1, .points = {{0, 0}, {kLargest, 1}}}),
        Object({.points = {{10, 10}, {50, 40}}, .hideOnLive = 1}),
        // A rectangle's corners are its first two points; what follows them does not count.
        Object({.points = {{10, 10}, {50, 40}, {kLargest, kLargest}}}), Text("after them")});
  // The two rectangles are the object marked as hidden on live, which is still drawn by default,
  // and the one with a surplus third point.
  EXPECT_THAT(Drawn(),
              ElementsAre(kRectangle, kRectangle,
                          "DrawCellText(cell0, 1, {7,7,633,473}, \"after them\", 10, 1, 0)"));

  // Now the marked object goes as well, leaving one rectangle and the text.
  list_.SetHideMarkedObjects(true);
  EXPECT_THAT(Drawn(), SizeIs(2));
}

TEST_F(MetadataDrawingTest, LabelsGoAboveTheOutlineOrBelowItOrAreLeftOut) {
  // The top of 2 percent is pixel 9, too little for a label 16 high, so it goes below the outline
  // at 192. A bottom of 99 percent is pixel 475, and 475 + 16 passes 480, so the second has no
  // place either.
  Give({Object({.points = {{10, 2}, {50, 40}}, .kind = "below"}),
        Object({.points = {{10, 2}, {50, 99}}, .kind = "no room"}),
        Object({.points = {{0, 10}, {50, 40}}, .kind = "edge"})});
  Render();
  EXPECT_THAT(renderer_->Named("DrawText"),
              ElementsAre("DrawText(3, {64,192,640,208}, \"below\", 4, 1, 0)",
                          // Direct2D would lose half of a stroke at the window's edge.
                          "DrawText(3, {1,32,640,48}, \"edge\", 4, 1, 0)"));

  // Direct3D 9 keeps the edge, and a label of 800 pixels or more takes the smaller font.
  renderer_ = std::make_shared<RecordingRenderer>(RendererKind::Direct3D9);
  windows_->windows[kWindow] = {0, 0, 1000, 480};
  ASSERT_TRUE(list_.Init(kWindow, {}));
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  ASSERT_TRUE(Show({640, 480}));
  Give({Object({.points = {{10, 2}, {50, 40}}, .kind = "below"}),
        Object({.points = {{0, 10}, {50, 40}}, .kind = "edge"})});
  Render();
  EXPECT_THAT(renderer_->Named("DrawText"),
              ElementsAre("DrawText(2, {100,192,1000,208}, \"below\", 4, 1, 0)",
                          "DrawText(2, {0,32,1000,48}, \"edge\", 4, 1, 0)"));
}

TEST_F(MetadataDrawingTest, TextsStandInTheBottomRightCornerAboveThePictureSize) {
  // An empty text produces no call at all.
  Give({Text("line"), Text("")});
  list_.SetTextFlags(0);
  EXPECT_THAT(Drawn(), ElementsAre("DrawCellText(cell0, 1, {7,7,633,473}, \"line\", 10, 1, 0)"));
  list_.SetTextFlags(kOsdPictureSize);
  Render();
  // The metadata text ends 20 pixels higher, at 453 instead of 473, to leave the line below to the
  // picture size.
  EXPECT_TRUE(renderer_->InOrder({"DrawCellText(cell0, 1, {7,7,633,453}, \"line\", 10, 1, 0)",
                                  "DrawCellText(cell0, 1, {7,7,633,473}, \"640x480\", 10, 1, 0)"}));
}

TEST_F(MetadataDrawingTest, ThermalMapsLieOverTheRegionOrTheWholePictureWithTheirMarks) {
  CChannel& channel = list_.Channel(0);
  Give({Thermal({.temperatures = {"10,20,30,40"}})});
  // Off by default: no picture and no statistics.
  EXPECT_THAT(Drawn(), IsEmpty());

  channel.thermalMode = ThermalMode::Region;
  list_.SetThermalCursor(POINT{100, 50});
  // The cursor at (100,50) lies in the first cell, hence 10.0, and its label starts 15 pixels to
  // the right. The two plus signs stand at the corner of the hottest cell, then of the coldest:
  // position 3 in a grid of 2 by 2 is column 1, row 1, at (160,120).
  EXPECT_THAT(Drawn(), ElementsAre("DrawBitmap({0,0,320,240}, 2, 2, 0.8)",
                                   "DrawText(1, {115,50,175,70}, \"[10.0 C]\", 0, 1, 0)",
                                   "DrawText(1, {160,120,180,140}, \"+\", 4, 1, 0)",
                                   "DrawText(1, {0,0,20,20}, \"+\", 4, 1, 0)",
                                   "DrawCellText(cell0, 1, {7,7,633,473}, "
                                   "\"MAX=40.0 C, MIN=10.0 C, AVG=25.0 C\", 10, 1, 0)"));

  // Near the target's right and bottom edges the marks turn inwards.
  channel.thermalMode = ThermalMode::WholePicture;
  list_.SetThermalCursor(POINT{630, 470});
  Render();
  EXPECT_THAT(renderer_->Named("DrawBitmap"), ElementsAre("DrawBitmap({0,0,640,480}, 2, 2, 1.5)"));
  // The label now ends at the cursor, with its right edge at 630 and its bottom at 470, since 60
  // by 20 pixels would not fit beyond it.
  EXPECT_THAT(renderer_->Named("DrawText"),
              ElementsAre("DrawText(1, {570,450,630,470}, \"[40.0 C]\", 0, 1, 0)",
                          "DrawText(1, {320,240,340,260}, \"+\", 4, 1, 0)",
                          "DrawText(1, {0,0,20,20}, \"+\", 4, 1, 0)"));

  // No marks while the PTZ or the zoom selection is on, nor for a cursor outside the map.
  list_.SetPtzMode(PtzMode::Arrows);
  Render();
  EXPECT_THAT(renderer_->Named("DrawText"), IsEmpty());
  // The map itself stays; only its marks go.
  EXPECT_THAT(renderer_->Named("DrawBitmap"), SizeIs(1));
  list_.SetPtzMode(PtzMode::None);
  channel.thermalMode = ThermalMode::Region;
  list_.SetThermalCursor(POINT{400, 50});
  Render();
  // The region ends at 320, so a cursor at 400 has no reading. The two signs for the extremes
  // remain.
  EXPECT_THAT(renderer_->Named("DrawText"), SizeIs(2));
}

TEST_F(MetadataDrawingTest, MarksNearTheEdgeOfASmallMapTurnInwards) {
  list_.Channel(0).thermalMode = ThermalMode::Region;
  // A single row of cells 10 pixels wide: the last one lies within 20 pixels of the right edge.
  Give({Thermal(
      {.corners = {{0, 0}, {40, 15}}, .columns = 4, .rows = 1, .temperatures = {"1,2,3,9"}})});
  list_.SetThermalCursor(POINT{35, 5});
  Render();
  // The map is 15 high, so marks of 20 go upwards, even past the cell's top. The hottest cell
  // starts at 30, and 30 + 20 passes 40, so its sign ends at 30 and its format changes from 4 to
  // 6. The coldest at 0 has room to the right and keeps 4.
  EXPECT_THAT(renderer_->Named("DrawText"),
              ElementsAre("DrawText(1, {-25,-15,35,5}, \"[9.0 C]\", 0, 1, 0)",
                          "DrawText(1, {10,-20,30,0}, \"+\", 6, 1, 0)",
                          "DrawText(1, {0,-20,20,0}, \"+\", 4, 1, 0)"));
}

TEST_F(MetadataDrawingTest, StatisticsAreTheTrueExtremesOfTheObjectsShown) {
  list_.Channel(0).thermalMode = ThermalMode::Region;
  // One column by two rows fits the lists of two readings.
  const auto statistics = [this](const std::vector<std::string>& lists) {
    Give({Thermal({.columns = 1, .rows = 2, .temperatures = lists})});
    Render();
    return renderer_->Named("DrawCellText");
  };
  // Maximum and minimum are taken over both objects, but the average is that of the last one: (30
  // + 41.2) / 2 = 35.6.
  EXPECT_THAT(statistics({"20,35.5", "30,41.2"}),
              ElementsAre(testing::HasSubstr("\"MAX=41.2 C, MIN=20.0 C, AVG=35.6 C\"")));
  EXPECT_THAT(statistics({"1200,1500", "1300,1250"}),
              ElementsAre(testing::HasSubstr("\"MAX=1500.0 C, MIN=1200.0 C, AVG=1275.0 C\"")));
  // An object without readings takes no part; no maximum above 0 shows no statistics.
  EXPECT_THAT(statistics({"", "10,12"}),
              ElementsAre(testing::HasSubstr("\"MAX=12.0 C, MIN=10.0 C, AVG=11.0 C\"")));
  EXPECT_THAT(statistics({"-5,0"}), IsEmpty());
  EXPECT_THAT(statistics({""}), IsEmpty());
}

TEST_F(MetadataDrawingTest, EventCellsAreOutlinedInsideTheRegionsOutline) {
  // Five base units over two columns: the first column takes the extra unit.
  Give({Thermal(
      {.corners = {{10, 10}, {15, 14}}, .columns = 2, .rows = 1, .events = {"1,1,1", "0,0"}})});
  // Width 5 over two columns gives 3 and 2, so the cells meet at 13. The third event has no cell
  // and draws nothing, and the region's green outline comes once, after the cells of both objects.
  EXPECT_THAT(Drawn(), ElementsAre(Outline({10, 10, 13, 14}, "FFFF0000"),
                                   Outline({13, 10, 15, 14}, "FFFF0000"),
                                   Outline({10, 10, 15, 14}, "FF008000"),
                                   "DrawCellText(cell0, 1, {7,7,633,473}, "
                                   "\"MAX=21.0 C, MIN=20.0 C, AVG=20.5 C\", 10, 1, 0)"));

  // A region partly beside the cell is cut to it; one wholly beside it is left out.
  Give({Thermal({.corners = {{-100, 400}, {100, 600}}, .events = {"1,0,0,0"}}),
        Thermal({.corners = {{-100, 0}, {-10, 100}}, .events = {"1"}})});
  // The first cell spans -100 to 0 across and 400 to 500 down, so the cut leaves it no width, yet
  // it is still drawn. The last call is the statistics line.
  EXPECT_THAT(Drawn(), ElementsAre(Outline({0, 400, 0, 480}, "FFFF0000"),
                                   Outline({0, 400, 100, 480}, "FF008000"), testing::_));
}

TEST_F(MetadataDrawingTest, AThermalItemWithoutAGridIsLeftOutAndTheRestIsDrawn) {
  list_.Channel(0).thermalMode = ThermalMode::Region;
  // Each thermal item fails for one reason: no columns, negative rows, no base width, another
  // shape, a single corner, or a corner that overflows when mapped. None adds statistics either.
  Give({Thermal({.columns = 0, .temperatures = {"1,2"}}),
        Thermal({.rows = -2, .temperatures = {"1,2,3,4"}}),
        Thermal({.baseWidth = 0, .temperatures = {"1,2,3,4"}}),
        Thermal({.type = "polygon", .temperatures = {"1,2,3,4"}}),
        Thermal({.corners = {{0, 0}}, .temperatures = {"1,2,3,4"}}),
        Thermal({.baseWidth = 1,
                 .corners = {{std::numeric_limits<int32_t>::max(), 0}, {1, 1}},
                 .temperatures = {"1,2,3,4"}}),
        Text("after them")});
  EXPECT_THAT(Drawn(),
              ElementsAre("DrawCellText(cell0, 1, {7,7,633,473}, \"after them\", 10, 1, 0)"));

  // A temperature list that is not the grid draws no map, but its readings count.
  Give({Thermal({.temperatures = {"1,2,3"}})});
  EXPECT_THAT(Drawn(), ElementsAre(testing::HasSubstr("MAX=3.0 C, MIN=1.0 C, AVG=2.0 C")));

  // Nor do positions outside the grid mark anything.
  CJXWMetaItem item = Thermal({.temperatures = {"1,2,3,4"}});
  // This refers to the object inside the item. The positions must be changed before Give, which
  // takes a copy.
  auto& object = dynamic_cast<CJXWMetaThermal&>(*item.GetDetail()).GetObjects()[0];
  // A grid of 2 by 2 has positions 0 to 3, so 4 and -1 lie just outside at either end.
  object.SetMaxIndex(4);
  object.SetMinIndex(-1);
  Give({item});
  Render();
  EXPECT_THAT(renderer_->Named("DrawText"), IsEmpty());
  EXPECT_THAT(renderer_->Named("DrawBitmap"), SizeIs(1));
}

TEST_F(MetadataDrawingTest, ABoxListIsDrawnInThePictureWhileItIsNewerThanTwoSeconds) {
  // The coordinates are left, top, right and bottom on the given base of 100 by 100. The second
  // box's bottom of 200 would be pixel 960 and is held at 479; its empty label draws no text.
  MetaFrame frame{
      true, 100, 100, {{0x00FF00, 10, 10, 50, 40, "gate"}, {0xFF0000, 0, 0, 10, 200, ""}}};
  GiveBoxes(frame, 1);
  EXPECT_THAT(Drawn(), ElementsAre("DrawRectThin({65,49,320,192}, FF00FF00)",
                                   "DrawText(6, {65,33,640,49}, \"gate\", 4, 1, 0)",
                                   // Its bottom is held in the cell.
                                   "DrawRectThin({2,2,65,479}, FF0000FF)"));
  // It stays pending and is drawn again.
  EXPECT_THAT(Drawn(), SizeIs(3));

  // The limit is tighter than for metadata items: two seconds away is already too far, while one
  // second is drawn.
  for (const int64_t away : {-2, 2}) {
    GiveBoxes(frame, away);
    EXPECT_THAT(Drawn(), IsEmpty()) << away;
  }
  // A false first member switches the list off, and a base of 0 cannot be mapped.
  GiveBoxes({false, 100, 100, frame.boxes});
  EXPECT_THAT(Drawn(), IsEmpty());
  GiveBoxes({true, 0, 100, frame.boxes});
  EXPECT_THAT(Drawn(), IsEmpty());
  GiveBoxes(
      {true, 100, 100, {{0, std::numeric_limits<int32_t>::max(), 0, 1, 1, "x"}, frame.boxes[0]}});
  // The overflowing box drops out together with its label; the two calls are the other box and its
  // label.
  EXPECT_THAT(Drawn(), SizeIs(2));
  list_.Channel(0).metaFramesShown = false;
  EXPECT_THAT(Drawn(), IsEmpty());
}

TEST_F(MetadataDrawingTest, AResetForgetsTheBoxListsAndTheMetadataItems) {
  GiveBoxes({true, 100, 100, {{0x00FF00, 10, 10, 50, 40, ""}}});
  Give({Object({.points = {{10, 10}, {50, 40}}})});
  list_.ResetChannel(0, true);
  // A picture is shown again so that an empty result cannot come from there being no picture.
  ASSERT_TRUE(Show({640, 480}));
  EXPECT_THAT(Drawn(), IsEmpty());
  EXPECT_EQ(list_.Channel(0).TakeMetaFrame(), nullptr);
  // The items are gone but the metadata around them stays, with its version.
  EXPECT_EQ(list_.Channel(0).CopyMetadata()->meta.GetVersion(), "1.0");
}

}  // namespace
}  // namespace corvana::test
