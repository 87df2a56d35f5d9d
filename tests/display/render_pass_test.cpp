/*
 * Checks what one render pass asks of the renderer, by comparing recorded call strings. Each test
 * prepares channels, texts, borders or device results, renders, and then looks at the calls of
 * that pass alone: an upload or an earlier pass leaves nothing in the list that is compared. Most
 * geometry comes from a 640 by 480 window, so expected rectangles can be worked out by hand. A
 * pass has a picture phase between BeginFrame and EndFrame and a 2-D phase between Begin2D and
 * End2D, and much of what is tested is which phase a call falls in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "foundation/threads/clock.h"

namespace corvana::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class RenderPassTest : public DisplayTest {
 protected:
  // Channel 0 open in the cell, showing pictures from "cam".
  void OpenCamera(std::string_view settings = {}) {
    // The channel is made active before it is opened, and the source name is set last, on the open
    // channel. The helper returns void because the ASSERT macros need that; a failure in one ends
    // the helper, not the calling test.
    ASSERT_TRUE(list_.SetChannelActive(0, true));
    ASSERT_TRUE(list_.OpenChannel(settings));
    list_.Channel(0).SetSourceName("cam");
  }
};

TEST_F(RenderPassTest, AFrameDrawsPicturesThenTheTwoDimensionalPhaseThenPresents) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  Render();
  // ElementsAre compares the whole list, so any added, missing or moved call fails here. The
  // border rectangle ends one pixel inside the cell (639 and 479), and texts keep an inset of 7 on
  // each side: 640 - 7 = 633 and 480 - 7 = 473.
  EXPECT_THAT(renderer_->calls,
              ElementsAre("TestDevice()", "Clear(FF202020)", "BeginFrame()",
                          "BlitCell(cell0, {0,0,640,480})", "EndFrame()", "Begin2D()",
                          "DrawRenderTarget()", "DrawRect({0,0,639,479}, FFFBFBFB, 1.0)",
                          "DrawCellText(cell0, 1, {7,7,633,473}, \"cam\", 0, 1, 0)", "End2D()",
                          "Present({0,0,640,480})"));
}

TEST_F(RenderPassTest, ConnectingShowsTheBackgroundTheStatusAndTheCornerTexts) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  list_.SetTextFlags(kOsdCornerTexts);
  for (int corner = 0; corner < kCornerCount; ++corner) {
    list_.SetCornerText(corner, "corner " + std::to_string(corner));
  }
  // kCornerCount is the first index past the corners. Its text is stored but must not appear while
  // kOsdCornerTexts is the only flag set, which the last expectation checks.
  list_.SetCornerText(kCornerCount, "channel 1");
  list_.SetConnecting(0);
  Render();
  EXPECT_THAT(renderer_->Named("BlitCell"), IsEmpty());
  // The background is listed twice on purpose: once in the picture phase in place of the picture,
  // and again after EndFrame, under the texts. The corners share one inset rectangle and differ in
  // the format argument: 0, 2, 8 and 10. The status uses the full cell and font 4.
  EXPECT_TRUE(renderer_->InOrder({
      "BeginFrame()",
      "FillCellBackground({0,0,640,480}, FF202020)",
      "EndFrame()",
      "FillCellBackground({0,0,640,480}, FF202020)",
      "DrawCellText(cell0, 4, {0,0,640,480}, \"Connecting\", 5, 1, 0)",
      "DrawCellText(cell0, 1, {7,7,633,473}, \"corner 0\", 0, 1, 0)",
      "DrawCellText(cell0, 1, {7,7,633,473}, \"corner 1\", 2, 1, 0)",
      "DrawCellText(cell0, 1, {7,7,633,473}, \"corner 2\", 8, 1, 0)",
      "DrawCellText(cell0, 1, {7,7,633,473}, \"corner 3\", 10, 1, 0)",
  }));
  EXPECT_THAT(renderer_->Named("DrawCellText"), Not(Contains(HasSubstr("channel 1"))));
}

TEST_F(RenderPassTest, AConnectingChannelThatKeepsDrawingShowsItsLastPictureUnderTheStatus) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  list_.SetDrawWhileConnecting(true);
  list_.SetConnecting(0);
  Render();
  // Compared with the test above, the picture phase now blits the last picture, while the fill in
  // the 2-D phase remains and comes before the status text.
  EXPECT_TRUE(renderer_->InOrder(
      {"BlitCell(cell0, {0,0,640,480})", "Begin2D()", "FillCellBackground({0,0,640,480}, FF202020)",
       "DrawCellText(cell0, 4, {0,0,640,480}, \"Connecting\", 5, 1, 0)"}));
}

TEST_F(RenderPassTest, ACellWhoseSurfaceWasReleasedShowsNoPicture) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  list_.ResetChannel(0, true);
  Render();
  EXPECT_THAT(renderer_->Named("BlitCell"), IsEmpty());
  // ElementsAre with one entry also shows that the fill is not repeated in the 2-D phase, unlike
  // in the connecting state.
  EXPECT_THAT(renderer_->Named("FillCellBackground"),
              ElementsAre("FillCellBackground({0,0,640,480}, FF202020)"));
}

TEST_F(RenderPassTest, CellsWithoutAChannelShowTheNoVideoImageOrTheBackground) {
  // Neither a channel nor an image exists yet, so the single cell falls back to the background
  // colour.
  Render();
  EXPECT_THAT(renderer_->Named("FillCellBackground"),
              ElementsAre("FillCellBackground({0,0,640,480}, FF202020)"));
  list_.LoadImages("none.png");
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  // Opening channel 0 gives cell 0 a channel, though no picture has arrived. That is enough to
  // keep the no-video image out of it, so only cells 1 to 3 are expected below, each 320 by 240 in
  // the 2x2 layout.
  OpenCamera();
  Render();
  EXPECT_THAT(renderer_->Named("DrawImage"),
              ElementsAre("DrawImage(options1, image:none.png, {320,0,640,240})",
                          "DrawImage(options2, image:none.png, {0,240,320,480})",
                          "DrawImage(options3, image:none.png, {320,240,640,480})"));
}

TEST_F(RenderPassTest, StatusTextsFollowTheHalfOfTheCellsStream) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  // Renders a new pass on each call and keeps the texts drawn in font 4, the status font; name and
  // corner texts use font 1. Expectations placed after a call to it therefore see the pass it has
  // just made.
  const auto statusText = [this] {
    Render();
    std::vector<std::string> texts;
    for (const std::string& call : renderer_->Named("DrawCellText")) {
      if (call.find(", 4, ") != std::string::npos) texts.push_back(call);
    }
    return texts;
  };
  // The single cell shows the high stream, whose status is the upper half.
  list_.Channel(0).SetStatus(ChannelStatus::Unauthorized, ChannelStatus::ConnectFailed);
  EXPECT_THAT(statusText(), ElementsAre(HasSubstr("\"Connect Failed\"")));
  // The English status text is the lookup key, so a translation takes effect only if its key
  // matches that text exactly.
  list_.SetTranslations({{"Invalid Address", "Adresse ungültig"}});
  list_.Channel(0).SetStatus(ChannelStatus::Connecting, ChannelStatus::InvalidAddress);
  EXPECT_THAT(statusText(), ElementsAre(HasSubstr("\"Adresse ungültig\"")));
  // A status of Connecting draws no text by itself. The "Connecting" text in the tests above comes
  // from SetConnecting.
  list_.Channel(0).SetStatus(ChannelStatus::Connecting, ChannelStatus::Connecting);
  EXPECT_THAT(statusText(), IsEmpty());

  list_.Channel(0).SetStatus(ChannelStatus::Connecting, ChannelStatus::VideoLoss);
  EXPECT_THAT(statusText(), ElementsAre(HasSubstr("\"Video Loss\"")));
  // A picture was uploaded earlier, yet video loss hides it: the picture phase fills the
  // background instead of blitting.
  EXPECT_THAT(renderer_->Named("BlitCell"), IsEmpty());
  EXPECT_TRUE(renderer_->InOrder(
      {"BeginFrame()", "FillCellBackground({0,0,640,480}, FF202020)", "EndFrame()"}));
}

TEST_F(RenderPassTest, ACellTooSmallForTheInsetGetsNoTexts) {
  // With an inset of 7 on each side, a cell 5 pixels wide would run from 7 to -2, which leaves no
  // room for text. The status text, which has no inset in larger cells, is expected to be missing
  // too.
  windows_->windows[kWindow] = {0, 0, 5, 5};
  ASSERT_TRUE(list_.UpdateLayout());
  OpenCamera();
  list_.SetTextFlags(kOsdCornerTexts | kOsdChannelNumber);
  list_.SetCornerText(0, "text");
  list_.SetConnecting(0);
  Render();
  EXPECT_THAT(renderer_->Named("DrawCellText"), IsEmpty());
}

TEST_F(RenderPassTest, OnScreenTextsSayWhatTheFlagsAsk) {
  OpenCamera("CameraName=Gate");
  renderer_->hardwareFrames = true;
  ASSERT_TRUE(Upload({1920, 1080}));
  list_.Channel(0).SetCaption("Lobby");
  list_.Channel(0).SetSecondLine("Floor 2");
  list_.Channel(0).alarm = true;
  list_.SetTextFlags(kOsdChannelNumber | kOsdSourceName | kOsdCaption | kOsdPictureSize |
                     kOsdAlarm);
  Render();
  // Channel 0 is shown as "01CH", counted from one with two digits. By default the second line
  // goes under the channel number and source name, split off by a carriage return and line feed.
  // The " HW" after the picture size comes from hardwareFrames.
  EXPECT_THAT(renderer_->Named("DrawCellText"),
              ElementsAre("DrawCellText(cell0, 1, {7,7,633,473}, \"01CH cam\r\nFloor 2\", 0, 1, 0)",
                          "DrawCellText(cell0, 1, {7,7,633,473}, \"Lobby\", 8, 1, 0)",
                          "DrawCellText(cell0, 1, {7,7,633,473}, \"1920x1080 HW\", 10, 1, 0)"));
  // The alarm dot sits 14 pixels from the top and right edges: 640 - 14 = 626.
  EXPECT_THAT(renderer_->Named("FillCircle"), ElementsAre("FillCircle((626,14), 5.0, FFFF0000)"));

  // In this mode the second line leaves the top text and joins the caption at the bottom, after
  // two spaces.
  list_.SetSecondLineMode(SecondLineMode::BottomLeft);
  Render();
  EXPECT_TRUE(renderer_->Has("DrawCellText(cell0, 1, {7,7,633,473}, \"Lobby  Floor 2\", 8, 1, 0)"));
  EXPECT_TRUE(renderer_->Has("DrawCellText(cell0, 1, {7,7,633,473}, \"01CH cam\", 0, 1, 0)"));
}

TEST_F(RenderPassTest, PtzArrowsShowWhereTheCursorIsOverAPtzCamera) {
  OpenCamera("DeviceType=PTZ");
  ASSERT_TRUE(Upload({640, 480}));
  list_.SetTextFlags(kOsdPtz);
  list_.SetPtzMode(PtzMode::Arrows);
  Render();
  EXPECT_THAT(renderer_->Named("DrawLine"), IsEmpty());  // no cursor over the window
  // The "P" mark needs no cursor. Its rectangle ends at 618, 15 pixels short of the usual 633.
  EXPECT_TRUE(renderer_->Has("DrawCellText(cell0, 1, {7,7,618,473}, \"P\", 2, 1, 0)"));

  windows_->cursor = POINT{100, 100};
  Render();
  // The cross runs through the centre of the cell at (320,240), not through the cursor at
  // (100,100); the cursor decides whether it appears.
  EXPECT_THAT(renderer_->Named("DrawLine"),
              ElementsAre("DrawLine((320,0), (320,480), FF1EC0B3, 1.0)",
                          "DrawLine((0,240), (640,240), FF1EC0B3, 1.0)"));
  // Arrows step outwards from the centre by 100 pixels, 320 - 100 = 220, then 120 and 20, and grow
  // by 8 each time: 18, 26, 34. Direction 0 is used to the left and 1 to the right.
  EXPECT_THAT(renderer_->Named("DrawHorizontalArrow"),
              ElementsAre("DrawHorizontalArrow(220, 240, 18, 0, FF1EC0B3)",
                          "DrawHorizontalArrow(120, 240, 26, 0, FF1EC0B3)",
                          "DrawHorizontalArrow(20, 240, 34, 0, FF1EC0B3)",
                          "DrawHorizontalArrow(420, 240, 18, 1, FF1EC0B3)",
                          "DrawHorizontalArrow(520, 240, 26, 1, FF1EC0B3)",
                          "DrawHorizontalArrow(620, 240, 34, 1, FF1EC0B3)"));
  // Vertical arrows step by 110 from the centre, 240 - 110 = 130 and then 20, with two on each
  // side. Direction 0 is used above and 1 below.
  EXPECT_THAT(renderer_->Named("DrawVerticalArrow"),
              ElementsAre("DrawVerticalArrow(320, 130, 18, 0, FF1EC0B3)",
                          "DrawVerticalArrow(320, 20, 26, 0, FF1EC0B3)",
                          "DrawVerticalArrow(320, 350, 18, 1, FF1EC0B3)",
                          "DrawVerticalArrow(320, 460, 26, 1, FF1EC0B3)"));

  // Not while connecting, and not for a camera without PTZ.
  list_.SetConnecting(0);
  Render();
  EXPECT_THAT(renderer_->Named("DrawHorizontalArrow"), IsEmpty());
  // Opening the channel again replaces its device type and also ends the connecting state: the
  // empty text list below rules out both the "P" mark and the status.
  ASSERT_TRUE(list_.OpenChannel("DeviceType=Camera"));
  ASSERT_TRUE(Upload({640, 480}));
  Render();
  EXPECT_THAT(renderer_->Named("DrawCellText"), IsEmpty());
  EXPECT_THAT(renderer_->Named("DrawLine"), IsEmpty());
}

TEST_F(RenderPassTest, OverlayItemsDrawByTheirModeAndDirect3D9DrawsOnlyLines) {
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  CChannel& channel = list_.Channel(0);
  // The line and fill colours are COLORREF values, with red in the lowest byte, while the renderer
  // takes ARGB. So 0xFF0000 is expected as FF0000FF, and the fill 0x0000FF with alpha 0x80 as
  // 80FF0000.
  const auto item = [](OverlayMode mode, COLORREF line, uint8_t alpha) {
    OverlayItem made;
    made.style = {3, line, 0x0000FF, 0xFF, alpha, mode};
    made.points = {{0, 0}, {50, 0}, {50, 50}};
    return made;
  };
  channel.SetOverlayItem(0, item(OverlayMode::Polyline, 0x00FF00, 0xFF));
  channel.SetOverlayItem(1, item(OverlayMode::FilledPolygon, 0xFF0000, 0x80));
  channel.SetOverlayItem(2, item(OverlayMode::SharedPolygon, 0x00FFFF, 0x40));
  channel.SetOverlayItem(3, item(OverlayMode::SharedPolygon, 0x000000, 0x10));
  // Bits 0 to 4 switch on items 0 to 4. The points refer to an area of 100 by 100, so 50 becomes
  // 50 * 640 / 100 = 320 across and 50 * 480 / 100 = 240 down.
  channel.SetOverlayItems(0b11111, 100, 100);
  channel.SetMarkedRect({{0, 0, 50, 50}, 0x0000FF, true});
  EditState edit;
  // The edited points are already in window pixels: they appear below as (1,1), (2,2), (3,3)
  // without scaling.
  edit.slot = 0;
  edit.item = 4;
  edit.points = {{1, 1}, {2, 2}, {3, 3}};
  ASSERT_TRUE(list_.SetEditState(edit));
  Render();
  // Shared polygons are first handed over one by one with SetCellPolygon and then drawn by
  // DrawPolygon, with the colours of item 2, the first of them. The marked rectangle is a closed
  // polyline whose left and top edges move from 0 to 4, and the cell border comes last.
  EXPECT_TRUE(renderer_->InOrder({
      "DrawPolyline([(0,0) (320,0) (320,240)], FF00FF00, 3.0)",
      "FillCellPolygon(cell0, 1, [(0,0) (320,0) (320,240)], FF0000FF, 80FF0000, 3.0)",
      "SetCellPolygon(cell0, 2, [(0,0) (320,0) (320,240)])",
      "SetCellPolygon(cell0, 3, [(0,0) (320,0) (320,240)])",
      "DrawPolygon(cell0, {0,0,640,480}, FFFFFF00, 40FF0000, 3.0)",
      "DrawPolyline([(4,4) (320,4) (320,240) (4,240) (4,4)], FFFF0000, 1.0)",
      "DrawPolyline([(1,1) (2,2) (3,3)], FF0000FF, 2.0)",
      "DrawRect({0,0,639,479}, FFFBFBFB, 1.0)",
  }));
  EXPECT_THAT(renderer_->Named("DrawPolyline"), testing::SizeIs(3));  // item 4 is being edited

  auto direct3D9 = std::make_shared<RecordingRenderer>(RendererKind::Direct3D9);
  renderer_ = direct3D9;
  // Init makes the list take up the new renderer. The overlay items, the mark and the edit state
  // are kept across it, as the count of six below relies on them: four items, the mark and the
  // edit line.
  ASSERT_TRUE(list_.Init(kWindow, {}));
  OpenCamera();
  ASSERT_TRUE(Upload({640, 480}));
  channel.SetOverlayItems(0b1111, 100, 100);
  Render();
  EXPECT_THAT(renderer_->Named("DrawPolyline"), testing::SizeIs(6));  // items, mark, edit line
  EXPECT_THAT(renderer_->Named("FillCellPolygon"), IsEmpty());
  EXPECT_THAT(renderer_->Named("DrawPolygon"), IsEmpty());
  // The mark is the same shape as before but 2.0 wide here, against 1.0 with Direct3D 11.
  EXPECT_TRUE(
      renderer_->Has("DrawPolyline([(4,4) (320,4) (320,240) (4,240) (4,4)], FFFF0000, 2.0)"));
}

TEST_F(RenderPassTest, AKeptAspectCentresThePictureOverTheBackground) {
  OpenCamera();
  ASSERT_TRUE(Upload({1920, 1080}));
  list_.Channel(0).keepAspect = true;
  Render();
  // A 1920x1080 picture at width 640 is 640 * 1080 / 1920 = 360 high. The 120 rows left over are
  // split evenly, so it covers 60 to 420, and the background has to be filled first to cover the
  // bands.
  EXPECT_TRUE(renderer_->InOrder(
      {"FillCellBackground({0,0,640,480}, FF202020)", "BlitCell(cell0, {0,60,640,420})"}));
  ASSERT_TRUE(list_.SetCellZoom(0, RECT{0, 0, 960, 540}));
  Render();
  // Zoom fills the whole cell even though the aspect is kept. The overview inset is 160 by 120, a
  // quarter of the cell each way, and ends 4 pixels from the right and bottom edges.
  EXPECT_THAT(
      renderer_->Named("DrawCellZoomed"),
      ElementsAre("DrawCellZoomed(cell0, {0,0,960,540}, {476,356,636,476}, {0,0,640,480})"));
  EXPECT_THAT(renderer_->Named("BlitCell"), IsEmpty());
}

TEST_F(RenderPassTest, BordersMarkTheSelectedFocusedAndEventCells) {
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  BorderStyle borders;
  borders.width = 2;
  borders.focusHighlight = true;
  list_.SetBorders(borders);
  list_.SetFocusCell(1);
  list_.SetSelectedPosition(2);
  ASSERT_TRUE(list_.SetCellEvent(3, true));
  Render();
  // Named returns its own vector, so these strings outlast the next pass and can be compared with
  // it further down.
  const auto first = renderer_->Named("DrawRect");
  ASSERT_THAT(first, testing::SizeIs(6));
  EXPECT_EQ(first[0], "DrawRect({0,0,319,239}, FFFBFBFB, 2.0)");
  EXPECT_EQ(first[1], "DrawRect({320,1,639,239}, FF3296FA, 2.0)");
  // The selected cell is drawn one wider than the set width, 2 + 1 = 3. Its colour changes with
  // the clock, so only the rectangle and the width are compared.
  EXPECT_THAT(first[2], HasSubstr("{0,240,319,479}"));
  EXPECT_THAT(first[2], HasSubstr(", 3.0)"));
  EXPECT_EQ(first[3], "DrawRect({320,240,639,479}, FFFFD800, 2.0)");
  // Wide borders overlap, so the event and then the focus border are drawn again on top.
  EXPECT_EQ(first[4], "DrawRect({320,240,639,479}, FFFFD800, 2.0)");
  EXPECT_EQ(first[5], "DrawRect({320,1,639,239}, FF3296FA, 2.0)");

  Clock::Advance(500ms);
  Render();
  EXPECT_NE(renderer_->Named("DrawRect")[2], first[2]);  // the selected cell blinks

  borders.enabled = false;
  list_.SetBorders(borders);
  // The same selection does draw a rectangle in the next test. With borders disabled it must
  // vanish along with them.
  list_.SetSelection({false, false, -1, true, 0, {10, 10, 50, 50}});
  Render();
  EXPECT_THAT(renderer_->Named("DrawRect"), IsEmpty());
}

TEST_F(RenderPassTest, SelectionRectanglesAreDrawnOnTheirCell) {
  list_.SetSelection({false, false, -1, true, 0, {10, 10, 50, 50}});
  Render();
  // The selection comes before the cell border, so the border ends up on top where the two meet.
  EXPECT_TRUE(renderer_->InOrder(
      {"DrawRect({10,10,50,50}, FFFF0000, 1.0)", "DrawRect({0,0,639,479}, FFFBFBFB, 1.0)"}));
  list_.SetSelection({true, true, 0, false, -1, {20, 20, 60, 60}});
  ASSERT_TRUE(list_.SetCellZoom(0, RECT{0, 0, 1, 1}));
  Render();
  // Without a picture size the overview's source is the smallest rectangle.
  EXPECT_THAT(renderer_->Named("DrawRect"), ElementsAre("DrawRect({20,20,60,60}, FFFF0000, 1.0)",
                                                        "DrawRect({0,0,1,1}, FFFF0000, 1.0)",
                                                        "DrawRect({0,0,639,479}, FFFBFBFB, 1.0)"));
}

TEST_F(RenderPassTest, TheClockBoxLiesWhereItsPositionSays) {
  windows_->windows[kWindow] = {0, 0, 1000, 600};
  // The box is 170 by 24, kept 24 pixels from the sides and 20 from top and bottom: centred, its
  // left edge is (1000 - 170) / 2 = 415, and on the right 976 - 170 = 806. Positions 1 to 3 lie
  // along the top and 4 to 6 along the bottom; 0 and 7 give the whole area inside the margins.
  const char* const kBoxes[] = {"{24,20,976,580}",   "{24,20,194,44}",   "{415,20,585,44}",
                                "{806,20,976,44}",   "{24,556,194,580}", "{415,556,585,580}",
                                "{806,556,976,580}", "{24,20,976,580}"};
  for (int position = 0; position < 8; ++position) {
    EXPECT_EQ(Describe(list_.GetClockRect(position)), kBoxes[position]);
  }
  ASSERT_TRUE(list_.UpdateLayout());
  list_.SetClock({true, 5});
  Render();
  EXPECT_TRUE(renderer_->InOrder(
      {"Begin2D()", "FillRoundRect({415,556,585,580}, 4.0, 800A0A0A)", "End2D()"}));
  ASSERT_THAT(renderer_->Named("DrawText"), testing::SizeIs(1));
  // The text itself depends on the time, so the comparison stops at its opening quote.
  EXPECT_THAT(renderer_->Named("DrawText")[0], HasSubstr("1, {415,556,585,580}, \""));

  renderer_ = std::make_shared<RecordingRenderer>(RendererKind::Direct3D9);
  ASSERT_TRUE(list_.Init(kWindow, {}));
  list_.SetClock({true, 5});
  Render();
  // Direct3D 9 puts the box under the 2-D phase.
  EXPECT_TRUE(renderer_->InOrder(
      {"EndFrame()", "FillRoundRect({415,556,585,580}, 4.0, 800A0A0A)", "Begin2D()"}));
  // One box and one text show that moving the box out of the 2-D phase does not draw it a second
  // time inside it.
  EXPECT_THAT(renderer_->Named("FillRoundRect"), testing::SizeIs(1));
  EXPECT_THAT(renderer_->Named("DrawText"), testing::SizeIs(1));
  list_.SetClock({false, 5});
  Render();
  EXPECT_THAT(renderer_->Named("FillRoundRect"), IsEmpty());
}

TEST_F(RenderPassTest, FailuresOfTheDeviceStartARecovery) {
  renderer_->deviceTest = static_cast<HRESULT>(0x88760868);
  Render();
  // A failed device test ends the pass at once: not even Clear follows the recovery.
  EXPECT_THAT(renderer_->calls, ElementsAre("TestDevice()", "RecoverDevice(88760868, FF202020)"));
  renderer_->deviceTest = 0;
  renderer_->presentation = static_cast<HRESULT>(0x887A0007);
  Render();
  EXPECT_EQ(renderer_->calls.back(), "RecoverDevice(887A0007, FF202020)");
  renderer_->presentation = 0;
  renderer_->begin2D = 0;
  Render();
  // Borders belong to the 2-D phase, so they go when Begin2D returns 0. End2D must not be called
  // for a phase that never began, yet the pictures are still presented.
  EXPECT_THAT(renderer_->Named("DrawRect"), IsEmpty());
  EXPECT_THAT(renderer_->Named("End2D"), IsEmpty());
  EXPECT_EQ(renderer_->calls.back(), "Present({0,0,640,480})");

  // Without a client area the pass stops before it touches the renderer, so TestDevice is missing
  // as well.
  windows_->windows.clear();
  Render();
  EXPECT_THAT(renderer_->calls, IsEmpty());
}

TEST_F(RenderPassTest, TheHostHearsOfEachComposedFrame) {
  WatchEvents();
  Render();
  // One pass raises exactly one event, and its first parameter carries the renderer's address as
  // an integer.
  ASSERT_THAT(events_, testing::SizeIs(1));
  EXPECT_EQ(events_[0].code, 0x80000006);
  EXPECT_EQ(events_[0].p1, reinterpret_cast<intptr_t>(renderer_.get()));
}

}  // namespace
}  // namespace corvana::test
