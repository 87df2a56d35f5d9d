/*
 * Checks the thermal metadata types: readings and event flags parsed from comma lists,
 * false-colour images, the palette behind them, and the detail tree as it is read and written. An
 * object first takes its list as text; parsing fills the readings, extremes, positions and
 * average, and the image is then painted from those over a grid. The region supplies that grid, so
 * it has to be read before the objects. Trees are built by hand or taken from a written item, and
 * results are compared as values, bytes or one line of text.
 */
#include "display/metadata/thermal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/metadata/sent_tree.h"

namespace corvana::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// SetTemperature alone does not compute the statistics; ParseTemperatures does, so both calls must
// come before a getter is read or an image is built.
CJXWMetaThermalObject WithTemperatures(std::string_view list) {
  CJXWMetaThermalObject object;
  object.SetTemperature(list);
  object.ParseTemperatures();
  return object;
}

// The bytes B, G, R, 255 of a palette row.
std::vector<uint8_t> PixelOf(size_t row) {
  // The row indexes the palette directly, so it has to lie in 0 to 255.
  const PaletteColour& colour = kThermalPalette[row];
  return {colour.blue, colour.green, colour.red, 0xFF};
}

TEST(ThermalObject, StatisticsAreThoseOfTheTemperatureList) {
  struct Case {
    std::string_view list;
    std::vector<double> values;
    double minimum;
    int32_t minIndex;
    double maximum;
    int32_t maxIndex;
    double average;
  };
  // An empty entry is skipped, so "1,,2" has two readings, but a word or "nan" counts as 0 and
  // keeps its place: "warm, 5,nan" gives 0, 5, 0. Among equal extremes the first position wins, as
  // "7,7" shows with 0 for both.
  const Case cases[] = {
      {"20.5,30,25", {20.5, 30, 25}, 20.5, 0, 30, 1, 75.5 / 3},
      {"7,7", {7, 7}, 7, 0, 7, 0, 7},
      {"1,,2", {1, 2}, 1, 0, 2, 1, 1.5},
      // Readings beyond a thousand degrees are readings too.
      {"1200,1500", {1200, 1500}, 1200, 0, 1500, 1, 1350},
      {"-1200,-1500", {-1200, -1500}, -1500, 1, -1200, 0, -1350},
      {"warm, 5,nan", {0, 5, 0}, 0, 0, 5, 1, 5.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    CJXWMetaThermalObject object = WithTemperatures(c.list);
    EXPECT_THAT(object.temperatures, ElementsAreArray(c.values));
    EXPECT_EQ(object.GetTempMin(), c.minimum);
    EXPECT_EQ(object.GetMinIndex(), c.minIndex);
    EXPECT_EQ(object.GetTempMax(), c.maximum);
    EXPECT_EQ(object.GetMaxIndex(), c.maxIndex);
    // A quotient such as 75.5 / 3 has no exact binary form, so the average is compared within a
    // tolerance.
    EXPECT_THAT(object.GetTempAvg(), DoubleNear(c.average, 1e-9));
    EXPECT_TRUE(object.HasMeasurement());
  }
}

TEST(ThermalObject, AnEmptyListHasNoMeasurementAndKeepsItsPositions) {
  // This list puts the maximum at position 1, so a position kept through the empty list can be
  // told from one set back to 0.
  CJXWMetaThermalObject object = WithTemperatures("3,9");
  object.SetTemperature(",");
  object.ParseTemperatures();
  EXPECT_THAT(object.temperatures, IsEmpty());
  // With no readings the extremes stand crossed, the minimum above the maximum. They are no limits
  // on real readings, which may pass 1000 either way.
  EXPECT_EQ(object.GetTempMin(), 1000.0);
  EXPECT_EQ(object.GetTempMax(), -1000.0);
  EXPECT_EQ(object.GetTempAvg(), 0.0);
  EXPECT_EQ(object.GetMaxIndex(), 1);
  EXPECT_FALSE(object.HasMeasurement());

  // Reading an object computes its statistics; those in the tree are not used.
  object.Deserialize(*Build({"object", {{"tempmin", "5"}}, {}}));
  EXPECT_EQ(object.GetTempMin(), 1000.0);
}

TEST(ThermalObject, EventFlagsComeFromTheEventList) {
  struct Case {
    std::string_view data;
    std::vector<int32_t> events;
    bool event;
  };
  // An entry of exactly 1 makes an event, so "2,0" has none although 2 is not zero. Entries parse
  // like temperatures: in "x,,1" the word becomes 0 and the empty entry drops out.
  for (const Case& c : {Case{"0,1,0", {0, 1, 0}, true}, Case{"2,0", {2, 0}, false},
                        Case{"x,,1", {0, 1}, true}, Case{"", {}, false}}) {
    SCOPED_TRACE(c.data);
    CJXWMetaThermalObject object;
    object.SetEventData(c.data);
    EXPECT_EQ(object.GetEventList(), c.events);
    EXPECT_EQ(object.HasEvent(), c.event);
  }
}

TEST(ThermalObject, TheImagePaintsEachCellByItsPlaceBetweenTheExtremes) {
  CJXWMetaThermalObject object = WithTemperatures("0,10,20,30");
  object.BuildImage(2, 2);
  std::vector<uint8_t> expected;
  // The row is the reading's share of the span times 255: 10 of 0 to 30 gives 85, and 20 gives
  // 170.
  for (const size_t row : {0, 85, 170, 255}) {
    const std::vector<uint8_t> pixel = PixelOf(row);
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  }
  EXPECT_EQ(object.image, expected);
  // Literal bytes pin the channel order, which the comparison above could not do alone, since
  // PixelOf makes its expected pixels.
  EXPECT_THAT(PixelOf(0), ElementsAre(74, 3, 1, 255));
  EXPECT_THAT(PixelOf(255), ElementsAre(208, 233, 255, 255));

  // One temperature throughout leaves the picture black; a list that is not the grid, or a grid
  // without cells, leaves it as it was.
  CJXWMetaThermalObject even = WithTemperatures("5,5,5,5");
  even.BuildImage(2, 2);
  // Four cells of four bytes make 16, and the alpha byte is 0 as well.
  EXPECT_EQ(even.image, std::vector<uint8_t>(16, 0));
  // The grid of -2 by -2 has a product of 4, the number of readings, so a test of the product
  // alone would let it through.
  const std::vector<std::pair<int, int>> grids = {{3, 1}, {0, 4}, {-2, -2}, {4, 0}};
  for (const auto& [width, height] : grids) {
    CJXWMetaThermalObject other = WithTemperatures("1,2,3,4");
    other.BuildImage(width, height);
    EXPECT_THAT(other.image, IsEmpty()) << width << " x " << height;
  }
}

TEST(ThermalObject, FalseColourClampsToThePalettesEnds) {
  const std::vector<double> values = {-5, 0, 5, 10, 15};
  std::vector<uint8_t> out(values.size() * 4);
  // The maximum comes before the minimum in the arguments. The reading 5 in 0 to 10 falls at 127.5
  // and takes row 127; -5 and 15 are held at rows 0 and 255.
  ASSERT_TRUE(ThermalFalseColour(values, 10, 0, 5, 1, out));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), PixelOf(0));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 12), PixelOf(127));
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), PixelOf(255));
  // Equal extremes leave no span to divide by, so the call is refused.
  EXPECT_FALSE(ThermalFalseColour(values, 10, 10, 5, 1, out));
  // Never past the values or the bytes it has.
  EXPECT_FALSE(ThermalFalseColour(values, 10, 0, 6, 1, out));
  // Eight bytes hold two pixels, while five readings need 20.
  std::vector<uint8_t> small(8);
  EXPECT_FALSE(ThermalFalseColour(values, 10, 0, 5, 1, small));
}

TEST(ThermalPalette, HoldsTheFixedRowsAndRampsEvenlyBetweenThem) {
  struct Row {
    size_t row;
    int red, green, blue;
  };
  // The rows lie 16 apart except the last, which is 255, so the final ramp has 15 steps.
  const Row fixed[] = {{0, 1, 3, 74},        {16, 0, 28, 106},    {32, 0, 61, 154},
                       {48, 0, 88, 200},     {64, 0, 113, 223},   {80, 8, 142, 172},
                       {96, 67, 171, 60},    {112, 146, 198, 6},  {128, 212, 215, 3},
                       {144, 239, 206, 8},   {160, 253, 174, 19}, {176, 255, 118, 34},
                       {192, 251, 33, 59},   {208, 247, 32, 83},  {224, 251, 101, 112},
                       {240, 255, 178, 155}, {255, 255, 233, 208}};
  for (size_t i = 0; i < std::size(fixed); ++i) {
    const Row& row = fixed[i];
    const PaletteColour& colour = kThermalPalette[row.row];
    EXPECT_EQ(colour.red, row.red) << row.row;
    EXPECT_EQ(colour.green, row.green) << row.row;
    EXPECT_EQ(colour.blue, row.blue) << row.row;
    if (i == 0) continue;
    // Between two fixed rows each colour moves one way, by steps that differ by at most one.
    const Row& before = fixed[i - 1];
    const auto channel = [](const PaletteColour& c, int which) {
      return which == 0 ? c.red : which == 1 ? c.green : c.blue;
    };
    for (int which = 0; which < 3; ++which) {
      // The start values are the far ends of what a colour change can be, so the first step
      // replaces both.
      int smallest = 255;
      int largest = -255;
      // Ending on the fixed row itself includes the step that lands on it. From row 0 to 16 green
      // climbs 25 in 16 steps, so it must mix steps of 1 and 2.
      for (size_t step = before.row + 1; step <= row.row; ++step) {
        const int change =
            channel(kThermalPalette[step], which) - channel(kThermalPalette[step - 1], which);
        smallest = std::min(smallest, change);
        largest = std::max(largest, change);
      }
      EXPECT_LE(largest - smallest, 1) << "rows " << before.row << " to " << row.row;
      EXPECT_TRUE(smallest >= 0 || largest <= 0) << "rows " << before.row << " to " << row.row;
    }
  }
}

TEST(ThermalDetail, ReadsItsObjectsWithPicturesOfTheRegionsGrid) {
  // The node names here differ in case from the written ones, and reading has to match them all
  // the same.
  const NodeShape region{
      "REGION",
      {{"type", "rect"}, {"unitwidth", "2"}, {"unitheight", "1"}, {"threshold", "36.25"}},
      {{"points", {}, {{"point", {{"x", "10"}, {"y", "20"}}, {}}}}}};
  const NodeShape objects{"Objects",
                          {},
                          {{"Object", {{"temperature", "20,30"}, {"usedata", "Temperature"}}, {}},
                           {"Object", {{"temperature", "20,30,40"}}, {}}}};
  CJXWMetaThermal thermal;
  thermal.Deserialize(
      *Build({"detail", {{"basewidth", "320"}, {"baseheight", "240"}}, {region, objects}}));
  EXPECT_EQ(thermal.GetBaseWidth(), 320);
  EXPECT_EQ(thermal.GetRegion().GetThreshold(), 36.25);
  EXPECT_EQ(thermal.GetRegion().GetPoints().size(), 1U);
  ASSERT_EQ(thermal.GetObjects().size(), 2U);
  EXPECT_EQ(thermal.GetObjects()[0].GetUseData(), "Temperature");
  EXPECT_EQ(thermal.GetObjects()[0].image.size(), 8U);
  // Three readings do not fill the grid of 2 by 1, so there is no image, yet the statistics below
  // still come from them.
  EXPECT_THAT(thermal.GetObjects()[1].image, IsEmpty());
  EXPECT_EQ(thermal.GetObjects()[1].GetTempMax(), 40);

  // The children count in their order: a region after the objects comes too late for them.
  CJXWMetaThermal late;
  // The objects are read while the region still has no grid, and the region's arrival does not
  // build their images afterwards.
  late.Deserialize(*Build({"Detail", {}, {objects, region}}));
  EXPECT_EQ(late.GetRegion().GetUnitWidth(), 2);
  EXPECT_THAT(late.GetObjects()[0].image, IsEmpty());
}

TEST(ThermalDetail, WritesItsRegionThenItsObjectsAndReadsThemBack) {
  CJXWMetaItem item("thermal");
  // The item's type name decides which detail it holds; the reference cast throws if that is
  // another class.
  auto& thermal = dynamic_cast<CJXWMetaThermal&>(*item.GetDetail());
  thermal.SetBaseWidth(640);
  thermal.SetBaseHeight(480);
  CJXWMetaDataRegion& region = thermal.GetRegion();
  region.SetKind("area");
  region.SetRegionName("door");
  region.SetType("rect");
  region.SetPoints({{0, 0}, {64, 48}});
  region.SetUnitWidth(2);
  region.SetUnitHeight(2);
  region.SetThreshold2(36.5);
  region.SetThresholdLow(-1.25);
  region.SetParam("p");
  CJXWMetaThermalObject object;
  object.SetType("spot");
  object.SetObjectName("hot");
  object.SetEventData("0,1,0,0");
  object.SetTemperature("1,2,3,4");
  object.SetUseData("Events");
  // Set by hand without parsing, so the tree below carries this maximum beside a minimum and
  // average of 0.
  object.SetTempMax(4);
  thermal.SetObjects({object});

  CSerializationInfo written;
  item.Serialize(written);
  EXPECT_EQ(Outline(*written.Child()),
            "Detail(BaseWidth=640 BaseHeight=480)["
            "Region(Kind=area Name=door Type=rect UnitWidth=2 UnitHeight=2 Threshold=36.500000 "
            "ThresholdLow=-1.250000 Param=p)[Points()[Point(X=0 Y=0) Point(X=64 Y=48)]] "
            "Objects()[Object(Type=spot Name=hot EventData=0,1,0,0 Temperature=1,2,3,4 "
            "UseData=Events TempMin=0.000000 TempMax=4.000000 TempAvg=0.000000)]]");

  CJXWMetaItem read;
  read.Deserialize(*AsSent(written));
  const auto& back = dynamic_cast<const CJXWMetaThermal&>(*read.GetDetail());
  EXPECT_EQ(back.GetRegion().GetRegionName(), "door");
  EXPECT_EQ(back.GetRegion().GetThreshold(), 36.5);
  EXPECT_EQ(back.GetRegion().GetThresholdLow(), -1.25);
  EXPECT_EQ(back.GetRegion().GetPoints()[1].GetX(), 64);
  ASSERT_EQ(back.GetObjects().size(), 1U);
  EXPECT_EQ(back.GetObjects()[0].GetObjectName(), "hot");
  // The tree said 0.000000; 2.5 is computed from the four readings when the object is read.
  EXPECT_EQ(back.GetObjects()[0].GetTempAvg(), 2.5);
  EXPECT_EQ(back.GetObjects()[0].image.size(), 16U);
  // A copy takes the images and positions along.
  const CJXWMetaItem copy(read);
  const auto& copied = dynamic_cast<const CJXWMetaThermal&>(*copy.GetDetail());
  EXPECT_EQ(copied.GetObjects()[0].image, back.GetObjects()[0].image);
  // The position is not among the written values. It comes from parsing, where the reading 4
  // stands last.
  EXPECT_EQ(copied.GetObjects()[0].GetMaxIndex(), 3);
}

}  // namespace
}  // namespace corvana::test
