/*
 * Runs a layout list through its life against a renderer that writes down its calls: start, a
 * start without a renderer, release, a second start, and the images, corner texts and events that
 * hang on it. Each test begins with the list the fixture has already started, then compares the
 * recorded calls, the counts of live cells and images, or the events collected after WatchEvents.
 * Handles and images must go back to the renderer that made them before it is destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/display_fixture.h"

namespace corvana::test {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

using LayoutListTest = DisplayTest;

TEST_F(LayoutListTest, StartsWithFontsACellPerChannelAndOneCellOverTheWindow) {
  EXPECT_TRUE(
      renderer_->InOrder({"Create(FF202020, , -1)", "CreateFonts(Arial, 15)", "CreateCellHandle(0)",
                          "CreateCellHandle(99)", "Resize({0,0,640,480}, FF202020)"}));
  EXPECT_EQ(renderer_->LiveCells(), kChannelCount);
  EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_1x1");
  EXPECT_EQ(list_.CurrentLayout().pageStart, 0);
  // The rebuild after the first layout keeps the single cell as the layout to go back to.
  EXPECT_EQ(list_.PreviousLayout().name, "#Fixed#_1x1");
  // One cell on show is not enough for this to be true; here it has not taken the place of a
  // larger layout.
  EXPECT_FALSE(list_.IsSingleCellLayout());
  ASSERT_EQ(list_.CellCount(), 1);
  EXPECT_EQ(Describe(list_.CellAt(0)->rect), Describe(kClient));
  EXPECT_TRUE(list_.CellAt(0)->highStream);
}

TEST_F(LayoutListTest, WithoutARendererNothingIsShownAndLayoutsAreRefused) {
  CLayoutList list;
  list.SetWindowSystem(windows_);
  list.SetRendererSource([](const RendererRequest&) { return nullptr; });
  EXPECT_FALSE(list.Init(kWindow, {}));
  EXPECT_EQ(list.Renderer(), nullptr);
  EXPECT_FALSE(list.SetLayout("#Fixed#_2x2", 0));
  EXPECT_FALSE(list.UpdateLayout());
  // With nothing to draw Render still reports success, while a picture handed to OnFrame is
  // refused.
  EXPECT_TRUE(list.Render());
  EXPECT_FALSE(list.OnFrame(0, ChannelPicture{}));
}

TEST_F(LayoutListTest, UninitReleasesWhatTheRendererMadeAndInitStartsAgainOnAnotherWindow) {
  list_.LoadImages("no-video.png");
  // Held here because the second Init makes another renderer, and the calls of the first are still
  // to be read.
  const auto first = renderer_;
  list_.Uninit();
  EXPECT_EQ(first->LiveCells(), 0);
  EXPECT_EQ(first->LiveImages(), 0);
  // Destroy comes last, so cells and images are given back while the renderer still exists.
  EXPECT_EQ(first->calls.back(), "Destroy()");
  EXPECT_EQ(list_.Renderer(), nullptr);
  EXPECT_EQ(list_.CellCount(), 0);

  windows_->windows[kOtherWindow] = {0, 0, 320, 200};
  ASSERT_TRUE(list_.Init(kOtherWindow, {}));
  EXPECT_NE(list_.Renderer(), first);
  EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_1x1");
  EXPECT_EQ(Describe(list_.CellAt(0)->rect), "{0,0,320,200}");
}

TEST_F(LayoutListTest, ASecondStartLeavesOneRendererAndReleasesTheFirst) {
  const auto first = renderer_;
  list_.LoadImages("no-video.png");
  ASSERT_TRUE(list_.Init(kWindow, {}));
  // One renderer was made by the fixture's start and one by the Init above.
  EXPECT_THAT(made_, SizeIs(2));
  EXPECT_EQ(first->LiveCells(), 0);
  EXPECT_EQ(first->LiveImages(), 0);
  EXPECT_FALSE(first->IsCreated());
  EXPECT_EQ(list_.Renderer(), made_.back());
  EXPECT_EQ(made_.back()->LiveCells(), kChannelCount);
}

TEST_F(LayoutListTest, ANewNoVideoImageReplacesTheOldOne) {
  list_.LoadImages("first.png");
  list_.LoadImages("second.png");
  EXPECT_EQ(renderer_->LiveImages(), 1);
  // The first image is released before the second is loaded, which keeps the live count at one.
  EXPECT_TRUE(renderer_->InOrder({"LoadImage(first.png)", "LoadImage()",
                                  "ReleaseImage(image:first.png)", "LoadImage(second.png)"}));
  list_.LoadImages({});
  EXPECT_FALSE(list_.HasNoVideoImage());
  EXPECT_EQ(renderer_->LiveImages(), 0);
}

TEST_F(LayoutListTest, CornerTextsOutsideTheTableAreRefused) {
  EXPECT_TRUE(list_.SetCornerText(2, "bottom left"));
  // Valid indexes run from 0 to 399; reading beyond them gives an empty text.
  EXPECT_TRUE(list_.SetCornerText(399, "last"));
  EXPECT_FALSE(list_.SetCornerText(400, "x"));
  EXPECT_FALSE(list_.SetCornerText(-1, "x"));
  EXPECT_EQ(list_.CornerText(2), "bottom left");
  EXPECT_EQ(list_.CornerText(399), "last");
  EXPECT_EQ(list_.CornerText(400), "");
}

TEST_F(LayoutListTest, EventsNameTheFocusedPositionsChannelAndSlot) {
  WatchEvents();
  list_.FireEvent(DisplayEventCode::FrameComposed, 7, 0);
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel("CameraName=Gate"));
  list_.FireEvent(DisplayEventCode::FrameComposed, 8, 0);
  // Two events are fired by hand; the one between them comes from activating or opening the
  // channel.
  ASSERT_THAT(events_, SizeIs(3));
  EXPECT_EQ(events_[0].channel, -1);
  EXPECT_EQ(events_[0].slot, -1);
  EXPECT_EQ(events_[0].position, -1);
  EXPECT_EQ(events_[0].settings, "");
  EXPECT_EQ(events_[0].p1, 7);
  EXPECT_EQ(events_[1].code, 0x80000005);
  EXPECT_EQ(events_[2].channel, 0);
  EXPECT_EQ(events_[2].slot, 0);
  EXPECT_EQ(events_[2].position, 0);
  EXPECT_EQ(events_[2].settings, "CameraName=Gate");
}

TEST_F(LayoutListTest, MovingTheFocusClearsEventMarksAndTellsTheHostOnce) {
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  ASSERT_TRUE(list_.SetCellEvent(3, true));
  WatchEvents();
  // Position 0 has the focus already, so no event is sent and the mark on cell 3 survives.
  list_.SetFocusCell(0);
  EXPECT_THAT(events_, IsEmpty());
  EXPECT_TRUE(list_.CellAt(3)->event);
  list_.SetFocusCell(2);
  ASSERT_THAT(events_, SizeIs(1));
  EXPECT_EQ(events_[0].code, 0x80000002);
  EXPECT_FALSE(list_.CellAt(3)->event);
  EXPECT_EQ(list_.FocusedPosition(), 2);

  // One cell in place of the four takes the focus to its page, then tells of the layout.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 0));
  // The count includes the focus event from above. The layout event carries 2 in p1, the position
  // that had the focus before the change.
  ASSERT_THAT(events_, SizeIs(3));
  EXPECT_EQ(events_[1].code, 0x80000002);
  EXPECT_EQ(events_[2].code, 0x80000001);
  EXPECT_EQ(events_[2].p1, 2);
}

}  // namespace
}  // namespace corvana::test
