// The layouts and the render pass as a window shows them, drawn by the Direct3D 9 renderer.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "display/entities/custom_layout_records.h"
#include "display/entities/memory_data_context.h"
#include "display/layout_list.h"
#include "display/recording_renderer.h"
#include "render/linux/image_files.h"
#include "render/linux/renderer_fixture.h"
#include "support/fisheye_picture.h"
#include "support/wait.h"
#include "video/dewarp_map.h"

namespace corvana::test {
namespace {

constexpr uint32_t kBorderRgb = 0xFBFBFB;
constexpr uint32_t kPtzRgb = 0x1EC0B3;

// Puts the pointer at a point of the window, as a user's mouse would.
void MovePointer(HWND window, POINT to) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  // The window handle carries the X window's id, so it is cast back to one here.
  const auto id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
  // With no source window given, the pointer moves from wherever it is; the target is counted from
  // the window's top left corner.
  xcb_warp_pointer(connection, XCB_NONE, id, 0, 0, 0, 0, static_cast<int16_t>(to.x),
                   static_cast<int16_t>(to.y));
  // XCB only queues the warp. Waiting for the reply to a later request sends it and makes sure the
  // server has handled it before the connection closes. The reply belongs to the caller, hence the
  // free.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}
constexpr uint32_t kRedRgb = 0xFF0000;
constexpr uint32_t kWhiteRgb = 0xFFFFFF;

class DisplayPixels : public testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  void SetUp() override {
    ASSERT_TRUE(list_.Init(window_.Handle(), {}));
    // The colours and edges below are those of this renderer, so another kind ends the test at
    // once.
    ASSERT_EQ(list_.Renderer()->GetKind(), RendererKind::Direct3D9);
    ASSERT_TRUE(list_.SetChannelActive(0, true));
    ASSERT_TRUE(list_.OpenChannel({}));
  }

  bool Show(Yuv colour, PictureSize size = {64, 48}) {
    // The frame only points at these bytes, so the vector has to live until OnFrame and Render
    // have both returned.
    const std::vector<uint8_t> picture = SolidPicture(size, colour);
    ChannelPicture frame;
    frame.data = picture.data();
    frame.size = size;
    return list_.OnFrame(0, frame) && list_.Render();
  }

  Screenshot ShotSaved(const std::string& suffix = {}) const {
    Screenshot shot = window_.Read();
    // Saved before any expectation looks at it, so a failing test leaves its picture behind.
    SaveScreenshot(shot, suffix);
    return shot;
  }

  // Members are destroyed in reverse order: the list goes first, while its window still exists,
  // and the check for refused calls goes last, so it spans the release of both.
  NoRefusedCalls refusals_;
  TestWindow window_{kWidth, kHeight};
  CLayoutList list_;
};

TEST_F(DisplayPixels, FourCellsShowTheChannelTheNoVideoImageAndTheirBorders) {
  const auto folder = std::filesystem::temp_directory_path() / "corvana-display-pixels";
  std::filesystem::create_directories(folder);
  list_.LoadImages(WritePng((folder / "no-video.png").string()));
  ASSERT_TRUE(list_.HasNoVideoImage());
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  // Texts would cover some of the points sampled below.
  list_.SetTextFlags(0);
  ASSERT_TRUE(Show(kRed));
  const Screenshot shot = ShotSaved();
  // One point in the middle and one near the corner show that the 64 by 48 picture is stretched
  // over the whole 320 by 240 cell.
  EXPECT_TRUE(ShowsColour(shot, 160, 120, RgbOf(kRed)));
  EXPECT_TRUE(ShowsColour(shot, 5, 5, RgbOf(kRed)));
  // The image's quadrants, stretched over each of the other cells.
  for (const POINT origin : {POINT{320, 0}, POINT{0, 240}, POINT{320, 240}}) {
    // Offsets of 80 and 240 across, and 60 and 180 down, are the middles of the image's quarters
    // in a 320 by 240 cell.
    EXPECT_TRUE(ShowsColour(shot, origin.x + 80, origin.y + 60, QuadrantRgb(0, 0), 8));
    EXPECT_TRUE(ShowsColour(shot, origin.x + 240, origin.y + 60, QuadrantRgb(kSide - 1, 0), 8));
    EXPECT_TRUE(
        ShowsColour(shot, origin.x + 240, origin.y + 180, QuadrantRgb(kSide - 1, kSide - 1), 8));
  }
  // Borders run along each cell's edges.
  EXPECT_GT(shot.Count({318, 10, 322, 230}, kBorderRgb), 200);
  // The strip is 620 pixels long, so a count above 600 needs a border that runs nearly without a
  // gap across both cells.
  EXPECT_GT(shot.Count({10, 237, 630, 243}, kBorderRgb), 600);
  std::filesystem::remove_all(folder);
}

TEST_F(DisplayPixels, AWideCellCoversItsSquaresAndTheOthersStayEmpty) {
  ASSERT_TRUE(list_.BuildCells(LayoutPlan{3, 3, true, {{0, 0, 1, 1, true}}}, 0));
  ASSERT_TRUE(list_.LayoutCells());
  BorderStyle borders;
  // Without borders the picture reaches the cell's edges, so its bounds can be compared with the
  // cell's rectangle exactly.
  borders.enabled = false;
  list_.SetBorders(borders);
  list_.SetTextFlags(0);
  ASSERT_TRUE(Show(kBlue));
  const Screenshot shot = ShotSaved();
  // Searches for the colour actually drawn, since converting from YUV may miss the nominal RGB
  // value slightly.
  const RECT blue = BoundsOf(shot, shot.At(100, 100));
  EXPECT_TRUE(ShowsColour(shot, 100, 100, RgbOf(kBlue)));
  EXPECT_EQ(Describe(blue), "{0,0,426,320}");
  EXPECT_EQ(shot.CountOther({426, 0, 640, 480}, kBackgroundRgb), 0);
  EXPECT_EQ(shot.CountOther({0, 320, 426, 480}, kBackgroundRgb), 0);
}

TEST_F(DisplayPixels, ACustomLayoutFromTheHostsRecordsShowsItsSpanningCell) {
  // Three columns and two rows; the first cell covers the left two columns of both rows.
  auto store = std::make_shared<CMemoryDataContext>();
  auto layout = std::make_shared<CTBLCustomLayout>();
  layout->SetCustomLayoutID(1);
  layout->SetLayoutName("Lobby");
  layout->SetRows(2);
  layout->SetCols(3);
  ASSERT_TRUE(store->Add(layout));
  auto cell = std::make_shared<CTBLCustomLayoutCell>();
  cell->SetCustomLayoutCellID(1);
  cell->SetCustomLayoutID(1);
  // Left and top are not set and count as 0, so the cell covers columns 0 to 1 and rows 0 to 1.
  cell->SetRight(1);
  cell->SetBottom(1);
  ASSERT_TRUE(store->Add(cell));
  list_.SetDataContext(store);
  // FindLayout gives the record's key, which picks the layout; the name goes along to be kept as
  // the current one.
  ASSERT_TRUE(list_.SetCustomLayout("Lobby", list_.FindLayout("lobby", LayoutKind::Custom), 0));
  list_.SetTextFlags(0);
  ASSERT_TRUE(Show(kBlue));
  const Screenshot shot = ShotSaved();
  ASSERT_TRUE(ShowsColour(shot, 200, 240, RgbOf(kBlue)));
  const uint32_t blue = shot.At(200, 240);
  // The picture fills the wide cell inside its border; the two cells on the right stay empty.
  EXPECT_EQ(Describe(BoundsOf(shot, blue)), "{1,1,425,479}");
  // Together with the bounds this proves a solid fill: every pixel of the 424 by 478 area has the
  // same blue.
  EXPECT_EQ(shot.Count({1, 1, 425, 479}, blue), 424 * 478);
  EXPECT_EQ(shot.Count({426, 0, kWidth, kHeight}, blue), 0);
  EXPECT_GT(shot.Count({430, 238, 630, 242}, kBorderRgb), 190);
  EXPECT_EQ(shot.CountOther({430, 4, 636, 236}, kBackgroundRgb), 0);
}

TEST_F(DisplayPixels, ConnectingHidesTheLastPictureAndShowsTheStatusAndCornerTexts) {
  list_.SetTextFlags(kOsdCornerTexts);
  BorderStyle borders;
  borders.enabled = false;
  list_.SetBorders(borders);
  for (int corner = 0; corner < kCornerCount; ++corner) list_.SetCornerText(corner, "Ärger 24");
  ASSERT_TRUE(Show(kRed));
  // The picture must be seen first, or finding no red later would prove nothing.
  ASSERT_TRUE(ShowsColour(window_.Read(), 320, 240, RgbOf(kRed)));

  list_.SetConnecting(0);
  ASSERT_TRUE(list_.Render());
  const Screenshot shot = ShotSaved();
  EXPECT_EQ(shot.Count({0, 0, kWidth, kHeight}, RgbOf(kRed)), 0);
  // "Connecting" in the middle, and a text in each corner, 7 pixels in.
  const RECT status = BoundsOf(shot, kWhiteRgb);
  EXPECT_GT(shot.Count({240, 220, 400, 260}, kWhiteRgb), 50);
  // The bounds take in all white pixels, corner texts included, so the left edge is that of the
  // texts on the left and not of the status.
  EXPECT_EQ(status.left, 7 + 1);
  EXPECT_GT(shot.Count({7, 7, 120, 30}, kWhiteRgb), 20);
  EXPECT_GT(shot.Count({520, 7, 633, 30}, kWhiteRgb), 20);
  EXPECT_GT(shot.Count({7, 450, 120, 473}, kWhiteRgb), 20);
  EXPECT_GT(shot.Count({520, 450, 633, 473}, kWhiteRgb), 20);
  EXPECT_EQ(shot.CountOther({0, 0, kWidth, 6}, kBackgroundRgb), 0);

  // The next picture ends it.
  ASSERT_TRUE(Show(kGreen));
  // The suffix keeps this second screenshot apart from the one saved above.
  EXPECT_TRUE(ShowsColour(ShotSaved("picture"), 320, 240, RgbOf(kGreen)));
}

TEST_F(DisplayPixels, PtzArrowsFollowThePointerOverAPtzCamera) {
  ASSERT_TRUE(list_.OpenChannel("DeviceType=PTZ"));
  list_.SetTextFlags(kOsdPtz);
  list_.SetPtzMode(PtzMode::Arrows);
  // Outside the 640 by 480 window, so no arrows are expected although the camera and the mode
  // allow them.
  MovePointer(window_.Handle(), {700, 700});
  ASSERT_TRUE(Show(kGrey));
  EXPECT_EQ(window_.Read().Count({0, 0, kWidth, kHeight}, kPtzRgb), 0);

  MovePointer(window_.Handle(), {100, 100});
  // No new picture is needed: the pointer's place is taken into account when the display is drawn.
  ASSERT_TRUE(list_.Render());
  const Screenshot shot = ShotSaved();
  // The cross through the centre, and arrows on it towards each edge.
  EXPECT_GT(shot.Count({319, 0, 322, kHeight}, kPtzRgb), kHeight / 2);
  EXPECT_GT(shot.Count({0, 239, kWidth, 242}, kPtzRgb), kWidth / 2);
  EXPECT_GT(shot.Count({20, 200, 60, 230}, kPtzRgb), 0);    // the largest arrow, pointing left
  EXPECT_GT(shot.Count({580, 200, 620, 230}, kPtzRgb), 0);  // and right
  EXPECT_GT(shot.Count({280, 20, 310, 50}, kPtzRgb), 0);    // up
  EXPECT_GT(shot.Count({280, 430, 310, 460}, kPtzRgb), 0);  // down
}

TEST_F(DisplayPixels, HostCommandsWhileFramesArriveLeaveAWholeDisplay) {
  std::atomic<bool> stop{false};
  std::thread display([&] {
    // Lives in the thread's own function, so the bytes outlast every frame the loop hands over.
    const std::vector<uint8_t> picture = SolidPicture({64, 48}, kGreen);
    ChannelPicture frame;
    frame.data = picture.data();
    frame.size = {64, 48};
    while (!stop) {
      // While the host has the channel closed or is resetting it a picture may be refused, and
      // then there is nothing new to draw.
      if (list_.OnFrame(0, frame)) list_.Render();
    }
  });
  const char* const kLayouts[] = {"#Fixed#_2x2", "#Fixed#_1x1", "#Fixed#_3x3", "#Fixed#_1x1"};
  // Forty rounds go ten times through the four layouts. The last, round 39, picks index 3, the
  // single cell expected at the end.
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(list_.SetLayout(kLayouts[round % 4], 0));
    list_.SetCornerText(round % 4, "round " + std::to_string(round));
    list_.SetConnecting(0);
    list_.Render();
    // Rounds 9, 19, 29 and 39 also close the channel, reset it and open it again. It has to be
    // active before OpenChannel.
    if (round % 10 == 9) {
      ASSERT_TRUE(list_.SetChannelActive(0, false));
      list_.ResetChannel(0, false);
      ASSERT_TRUE(list_.SetChannelActive(0, true));
      ASSERT_TRUE(list_.OpenChannel({}));
    }
    ASSERT_TRUE(list_.UpdateLayout());
  }
  stop = true;
  // Once the thread has ended nothing else draws, so the final screenshot shows the picture given
  // just below.
  display.join();
  ASSERT_TRUE(Show(kGreen));
  const Screenshot shot = ShotSaved();
  EXPECT_TRUE(ShowsColour(shot, 320, 240, RgbOf(kGreen)));
  EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_1x1");
}

// Where the middle of a sector's ring lands in the unwrapped picture: the panorama runs from 0
// degrees on, its top row on the outer circle; two views stack its halves, four views put its
// quarters lower right, lower left, upper right, upper left.
POINT UnwrappedPoint(const DewarpMap& map, bool quad, int sector, int ring) {
  const int width = static_cast<int>(map.mapWidth);
  const int rows = static_cast<int>(map.mapHeight);
  // The middle of a sector, (sector + 0.5) * width / kSectors, doubled above and below the line to
  // stay in whole numbers.
  const int column = (2 * sector + 1) * width / (2 * FisheyePicture::kSectors);
  // Ring 0 is the innermost and lands in the lowest band, so rings are counted from the outer end:
  // the outermost gives 0 and lies at the top.
  const int row =
      (2 * (FisheyePicture::kRings - 1 - ring) + 1) * rows / (2 * FisheyePicture::kRings);
  // Columns of the right half move back by half the width and down by one map height.
  if (!quad) return {column % (width / 2), row + (column >= width / 2 ? rows : 0)};
  const int quarter = width / 4;
  // Indexed by the quarter of the panorama; x counts quarter widths and y map heights. The first
  // quarter has {1, 1} and so goes to the lower right.
  constexpr POINT kOrigins[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  const POINT origin = kOrigins[column / quarter];
  return {origin.x * quarter + column % quarter, origin.y * rows + row};
}

TEST_F(DisplayPixels, AFisheyePictureUnwrapsIntoBandsOfSectorsInItsPlaces) {
  list_.SetTextFlags(0);
  DewarpMap map;
  ASSERT_TRUE(BuildDewarpMap(map, 480, 480, kDefaultDewarpParameter));
  const FisheyePicture picture(480, 480, map.innerRadius, map.outerRadius);
  const double ringWidth = (map.outerRadius - map.innerRadius) / double{FisheyePicture::kRings};

  for (const auto& [mode, quad, name] :
       {std::tuple{1U, false, "two-views"}, std::tuple{3U, true, "four-views"}}) {
    SCOPED_TRACE(name);
    list_.SetDewarpMode(0, mode);
    ChannelPicture frame;
    frame.data = picture.Yv12().data();
    frame.size = {480, 480};
    // False means that there is no picture to draw yet. Nothing here calls Render, so the
    // unwrapped picture reaches the window after this call, and the wait below looks for it.
    EXPECT_FALSE(list_.OnFrame(0, frame));

    // The unwrapped picture fills the cell, stretched.
    const auto inWindow = [&](POINT at) {
      return POINT{at.x * kWidth / static_cast<int>(map.OutputWidth()),
                   at.y * kHeight / static_cast<int>(map.OutputHeight())};
    };
    const auto expected = [&](int sector, int ring) {
      // Takes the middle of the sector and of the ring, as far as possible from the neighbouring
      // colours.
      const FisheyeColour colour = picture.ColourAt((sector + 0.5) * FisheyePicture::kSectorDegrees,
                                                    map.innerRadius + (ring + 0.5) * ringWidth);
      return RgbOf({colour.y, colour.u, colour.v});
    };
    const POINT probe = inWindow(UnwrappedPoint(map, quad, 0, 0));
    // In the second pass the window still shows the first mode's picture, so two points are
    // compared to make a chance match less likely.
    ASSERT_TRUE(WaitUntil([&] {
      return Near(window_.Read().At(probe.x, probe.y), expected(0, 0), 8) &&
             Near(window_.Read().At(probe.x + 4, probe.y + 4), expected(0, 0), 8);
    }));
    const Screenshot shot = ShotSaved(name);
    for (int sector = 0; sector < FisheyePicture::kSectors; ++sector) {
      for (int ring = 0; ring < FisheyePicture::kRings; ++ring) {
        const POINT at = inWindow(UnwrappedPoint(map, quad, sector, ring));
        EXPECT_TRUE(ShowsColour(shot, at.x, at.y, expected(sector, ring), 8))
            << "sector " << sector << ", ring " << ring;
      }
    }
  }
}

}  // namespace
}  // namespace corvana::test
