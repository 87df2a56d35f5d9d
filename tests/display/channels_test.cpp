#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/channel_dewarping.h"
#include "display/display_fixture.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using ChannelsTest = DisplayTest;

TEST(ChannelSettings, NumbersComeFromTheSettingsAndMissingOnesReadAsZero) {
  struct Case {
    std::string_view settings;
    ChannelNumbers numbers;
    bool ptz;
  };
  const Case kCases[] = {
      {"DBIndex=5&CameraName=Gate", {5, 0, 0, 0}, false},
      {"KVTNo=2&KVTChannel=3&CameraID=9&DeviceType=video server", {0, 2, 3, 9}, true},
      {"DeviceType=PTZ", {0, 0, 0, 0}, true},
      {"devicetype=PTZ&dbindex=4", {0, 0, 0, 0}, false},  // keys match exactly
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.settings);
    CChannel channel;
    channel.SetSettings(test.settings);
    const ChannelNumbers numbers = channel.GetNumbers();
    EXPECT_EQ(numbers.dbIndex, test.numbers.dbIndex);
    EXPECT_EQ(numbers.kvtNo, test.numbers.kvtNo);
    EXPECT_EQ(numbers.kvtChannel, test.numbers.kvtChannel);
    EXPECT_EQ(numbers.cameraId, test.numbers.cameraId);
    EXPECT_EQ(channel.IsPtzDevice(), test.ptz);
    EXPECT_EQ(channel.GetSettings(), test.settings);
  }
}

TEST(ChannelItems, ItemPointsArePlacedInTheRectangleOrRefused) {
  CChannel channel;
  std::array<POINT, OverlayItem::kMaxPoints> points{};
  COLORREF colour = 0;
  const RECT rect{0, 0, 640, 480};
  OverlayItem item;
  item.style.lineColour = 0x123456;
  item.points = {{50, 50}, {100, 0}};
  ASSERT_TRUE(channel.SetOverlayItem(1, item));
  EXPECT_EQ(channel.GetItemPoints(1, points, colour, rect), -1);  // no grid yet
  channel.SetOverlayItems(0b10, 100, 100);
  ASSERT_EQ(channel.GetItemPoints(1, points, colour, rect), 2);
  EXPECT_EQ(Describe(points[0]), "(320,240)");
  EXPECT_EQ(Describe(points[1]), "(640,0)");
  EXPECT_EQ(colour, 0x123456U);
  EXPECT_EQ(channel.GetItemPoints(0, points, colour, rect), -1);   // not shown
  EXPECT_EQ(channel.GetItemPoints(10, points, colour, rect), -1);  // out of range
  item.points.resize(OverlayItem::kMaxPoints + 1);
  EXPECT_FALSE(channel.SetOverlayItem(1, item));
  EXPECT_EQ(ArgbOf(0x0000FF), 0xFFFF0000U);
  EXPECT_EQ(ArgbOf(0xFF0000, 0x80), 0x800000FFU);
}

TEST_F(ChannelsTest, OpeningFilesTheChannelUnderItsSettingsAndCamera) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel("DBIndex=5&CameraName=Gate"));
  ASSERT_TRUE(list_.OpenChannel("DBIndex=5&CameraName=Gate"));
  EXPECT_THAT(list_.ChannelsOfCamera("Gate"), ElementsAre(0));
  EXPECT_EQ(list_.ChannelOfSettings("DBIndex=5&CameraName=Gate"), 0);
  ASSERT_TRUE(list_.OpenChannel("DBIndex=6&CameraName=Gate"));
  EXPECT_THAT(list_.ChannelsOfCamera("Gate"), ElementsAre(0, 0));
  EXPECT_EQ(list_.Channel(0).cellSlot, 0);
  EXPECT_EQ(list_.ChannelAt(0), 0);
  EXPECT_TRUE(renderer_->Has("BindCellRect(cell0, {0,0,640,480})"));
}

TEST_F(ChannelsTest, SwitchingOffUnfilesAndClearsTheChannel) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel("CameraName=Gate&DeviceType=PTZ"));
  list_.Channel(0).SetSourceName("cam");
  ASSERT_TRUE(Upload({640, 480}));
  ASSERT_TRUE(list_.SetChannelActive(0, false));
  EXPECT_EQ(list_.ChannelOfSettings("CameraName=Gate&DeviceType=PTZ"), -1);
  EXPECT_THAT(list_.ChannelsOfCamera("Gate"), IsEmpty());
  EXPECT_EQ(list_.ChannelAt(0), -1);
  const CChannel& channel = list_.Channel(0);
  EXPECT_FALSE(channel.active);
  EXPECT_EQ(channel.GetSettings(), "");
  EXPECT_FALSE(channel.IsPtzDevice());
  EXPECT_EQ(channel.GetSourceName(), "");
  EXPECT_EQ(channel.cellSlot, -1);
  EXPECT_EQ(channel.Picture(), (PictureSize{0, 0}));
  EXPECT_FALSE(renderer_->HasSurfaceAt(0));
  EXPECT_EQ(list_.CellAt(0)->picture, (PictureSize{0, 0}));

  EXPECT_FALSE(list_.SetChannelActive(100, true));
  EXPECT_FALSE(list_.SetChannelActive(-1, false));
}

TEST_F(ChannelsTest, PicturesAreTakenFromTheChannelsSourceOnly) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  list_.Channel(0).SetSourceName("Door");
  list_.SetConnecting(0);
  const std::vector<uint8_t> picture(Yv12Bytes({320, 240}));
  ChannelPicture frame{picture.data(), {320, 240}, false, 90, "dOOR", "caption", "second", {}};
  frame.time.wYear = 2026;
  frame.colour = {ColourMatrix::Bt709, ColourRange::Studio};
  ASSERT_TRUE(list_.OnFrame(0, frame));
  EXPECT_TRUE(renderer_->Has("UploadFrame(cell0, 0, 320x240, 90, BT.709 studio)"));
  const CChannel& channel = list_.Channel(0);
  EXPECT_FALSE(channel.connecting);
  EXPECT_EQ(channel.Status(true), ChannelStatus::Connecting);
  EXPECT_EQ(channel.GetCaption(), "caption");
  EXPECT_EQ(channel.GetSecondLine(), "second");
  EXPECT_EQ(channel.GetPictureTime().wYear, 2026);
  EXPECT_EQ(list_.CellAt(0)->picture, (PictureSize{320, 240}));

  frame.sourceName = "Gate";
  EXPECT_FALSE(list_.OnFrame(0, frame));
  frame.sourceName = "Door";
  list_.Renderer()->Destroy();  // uploads now fail
  EXPECT_FALSE(list_.OnFrame(0, frame));
  EXPECT_FALSE(list_.OnFrame(100, frame));
}

TEST_F(ChannelsTest, AResetReleasesThePictureUnlessConnectingChannelsKeepDrawing) {
  ASSERT_TRUE(Upload({64, 48}));
  list_.SetDrawWhileConnecting(true);
  list_.SetConnecting(0);
  EXPECT_TRUE(renderer_->HasSurfaceAt(0));
  list_.SetDrawWhileConnecting(false);
  list_.SetConnecting(0);
  EXPECT_FALSE(renderer_->HasSurfaceAt(0));
  EXPECT_EQ(list_.Channel(0).Picture(), (PictureSize{0, 0}));
}

TEST_F(ChannelsTest, AResetWithoutItemsForgetsThem) {
  OverlayItem item;
  item.points = {{1, 1}, {2, 2}};
  CChannel& channel = list_.Channel(0);
  ASSERT_TRUE(channel.SetOverlayItem(0, item));
  channel.SetOverlayItems(1, 10, 10);
  list_.ResetChannel(0, true);
  EXPECT_EQ(channel.ItemMask(), 1U);
  list_.ResetChannel(0, false);
  EXPECT_EQ(channel.ItemMask(), 0U);
  std::array<POINT, OverlayItem::kMaxPoints> points{};
  COLORREF colour = 0;
  EXPECT_EQ(channel.GetItemPoints(0, points, colour, {0, 0, 10, 10}), -1);
}

// The host's dewarping records, kept by the test.
struct Store {
  std::shared_ptr<DewarpingChannel> record;
  int puts = 0;
  int commits = 0;

  DewarpStore Callbacks() {
    DewarpStore store;
    store.get = [](std::shared_ptr<DewarpingChannel>& out, uint32_t, int32_t, void* context) {
      out = static_cast<Store*>(context)->record;
    };
    store.put = [](std::shared_ptr<DewarpingChannel> made, void* context) {
      auto* self = static_cast<Store*>(context);
      self->record = std::move(made);
      ++self->puts;
    };
    store.commit = [](void* context) { ++static_cast<Store*>(context)->commits; };
    store.context = this;
    return store;
  }
};

TEST_F(ChannelsTest, DewarpModesAreKeptInTheHostsStore) {
  Store store;
  list_.SetDewarpStore(store.Callbacks());
  list_.Channel(0).SetSettings("DBIndex=3&CameraID=7");
  list_.SetDewarpMode(0, 0);
  EXPECT_EQ(store.commits, 0);  // nothing to store for the default
  list_.SetDewarpModeByName(0, "quad");
  ASSERT_TRUE(store.record);
  EXPECT_EQ(store.record->dbIndex, 3U);
  EXPECT_EQ(store.record->cameraId, 7);
  EXPECT_EQ(store.record->modeName, "Quad");
  EXPECT_EQ(store.record->parameter2, 30U);
  EXPECT_EQ(list_.Channel(0).dewarpMode, 3U);
  list_.SetDewarpModeByName(0, "fisheye");
  EXPECT_EQ(list_.Channel(0).dewarpMode, 0U);
  EXPECT_EQ(store.record->modeName, "Circle");
  EXPECT_EQ(store.puts, 1);
  EXPECT_EQ(store.commits, 2);

  // Opening the camera again reads its mode and numbers back.
  store.record->modeName = "180 Panorama 2View";
  store.record->parameter1 = 4;
  store.record->parameter2 = 20;
  ASSERT_TRUE(list_.OpenChannel("DBIndex=3&CameraID=7"));
  EXPECT_EQ(list_.Channel(0).dewarpMode, 1U);
  EXPECT_EQ(list_.Channel(0).Dewarping().angle, 4);
  EXPECT_EQ(list_.Channel(0).Dewarping().parameter, 20U);
  EXPECT_TRUE(list_.Channel(0).Dewarping().IsStarted());
}

TEST_F(ChannelsTest, TheMarkedRectangleIsFittedIntoItsCell) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  CChannel& channel = list_.Channel(0);
  channel.SetOverlayItems(0, 100, 100);
  RECT rect{};
  COLORREF colour = 0;
  EXPECT_FALSE(list_.GetMarkRect(0, rect, colour));
  channel.SetMarkedRect({{25, 25, 75, 75}, 0x00FF00, true});
  ASSERT_TRUE(list_.GetMarkRect(0, rect, colour));
  EXPECT_EQ(Describe(rect), "{160,120,480,360}");
  EXPECT_EQ(colour, 0x00FF00U);
  EXPECT_FALSE(list_.GetMarkRect(100, rect, colour));
}

}  // namespace
}  // namespace corvana::test
