/*
 * Pins down how a layout turns into cell rectangles, for the built-in grids, for plans handed in
 * directly and for custom layouts read from the host's record store. LayoutsTest works on the
 * fixture's list and recorded renderer calls, CustomLayoutsTest adds a store and helpers that fill
 * it, and Misfiled supplies records of the wrong type. A layout is either taken whole or refused
 * with the current one left in place, so the refusal tests compare the rectangles before and
 * after. The last two tests need no list: one reads plans from XML, the other checks the rectangle
 * arithmetic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "display/entities/custom_layout_records.h"
#include "display/entities/memory_data_context.h"
#include "display/layout_plan.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;

class LayoutsTest : public DisplayTest {
 protected:
  // Gives the rectangles as text in slot order, so a test can compare a whole layout at once or
  // keep a copy to compare with later.
  std::vector<std::string> CellRects() const {
    std::vector<std::string> rects;
    rects.reserve(static_cast<size_t>(list_.CellCount()));
    for (int slot = 0; slot < list_.CellCount(); ++slot) {
      rects.push_back(Describe(list_.CellAt(slot)->rect));
    }
    return rects;
  }
};

struct FixedLayout {
  std::string_view name;
  int cells;
  bool highStream;
  const char* lastCell;
};

TEST_F(LayoutsTest, FixedLayoutsDivideTheClientAreaAndLeaveTheRemainderUncovered) {
  // One pixel more each way than the grids divide evenly. With three columns 641 / 3 gives 213, so
  // the last cell ends at 3 * 213 = 639 and two columns of pixels stay uncovered; a single cell
  // still takes all 641.
  windows_->windows[kWindow] = {0, 0, 641, 481};
  constexpr FixedLayout kLayouts[] = {
      {"#Fixed#_1x1", 1, true, "{0,0,641,481}"},
      {"#Fixed#_2x2", 4, true, "{320,240,640,480}"},
      {"#Fixed#_3x3", 9, true, "{426,320,639,480}"},
      {"#fixed#_4X4", 16, false, "{480,360,640,480}"},
  };
  for (const FixedLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    ASSERT_TRUE(list_.SetLayout(layout.name, 0));
    ASSERT_EQ(list_.CellCount(), layout.cells);
    EXPECT_EQ(CellRects().back(), layout.lastCell);
    EXPECT_EQ(list_.CellAt(0)->highStream, layout.highStream);
  }
  // Names match without regard to case, and -1 means that no layout of that kind has the name.
  EXPECT_EQ(list_.FindLayout("#FIXED#_2x2", LayoutKind::BuiltIn), 1);
  EXPECT_EQ(list_.FindLayout("#Fixed#_5x5", LayoutKind::BuiltIn), -1);
  EXPECT_FALSE(list_.SetLayout("#Fixed#_5x5", 0));
  EXPECT_EQ(list_.CellCount(), 16);
}

TEST_F(LayoutsTest, EachCellIsPlacedForTheRendererAndItsChannelBound) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  // Drops the calls recorded so far, so the lists below hold just those made by SetLayout.
  renderer_->Forget();
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  EXPECT_THAT(renderer_->Named("SetCellViewport"),
              ElementsAre("SetCellViewport(options0, {0,0,320,240})",
                          "SetCellViewport(options1, {320,0,640,240})",
                          "SetCellViewport(options2, {0,240,320,480})",
                          "SetCellViewport(options3, {320,240,640,480})"));
  // All four cells get a viewport, but one channel is open, so one rectangle is bound.
  EXPECT_THAT(renderer_->Named("BindCellRect"), ElementsAre("BindCellRect(cell0, {0,0,320,240})"));
  EXPECT_TRUE(renderer_->InOrder(
      {"SetCellViewport(options3, {320,240,640,480})", "ClearTarget(null, FF202020)"}));
  EXPECT_EQ(list_.Channel(0).cellSlot, 0);

  // From page start 4 position 0 has no cell.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 4));
  EXPECT_EQ(list_.Channel(0).cellSlot, -1);
  // The channel keeps its position while no cell shows it; just its slot depends on the page.
  EXPECT_EQ(list_.ChannelAt(0), 0);
}

TEST_F(LayoutsTest, ACellEntryCoversSquaresAndTheRestFollowInRowOrder) {
  // Entries count squares from zero and include both ends, so this one covers columns 0 to 1 and
  // rows 0 to 1. Nine squares less four, plus the merged cell, make six cells. With squares of 213
  // by 160 the merged one is 426 by 320.
  LayoutPlan plan{3, 3, false, {{0, 0, 1, 1, true}}};
  ASSERT_TRUE(list_.BuildCells(plan, 0));
  ASSERT_TRUE(list_.LayoutCells());
  EXPECT_THAT(CellRects(),
              ElementsAre("{0,0,426,320}", "{426,0,639,160}", "{426,160,639,320}",
                          "{0,320,213,480}", "{213,320,426,480}", "{426,320,639,480}"));
  EXPECT_TRUE(list_.CellAt(0)->highStream);
  EXPECT_FALSE(list_.CellAt(1)->highStream);
}

TEST_F(LayoutsTest, CellEntriesOutsideTheGridAreSkipped) {
  // The grid below has two rows and three columns, so the last valid column is 2 and the last
  // valid row is 1. Each entry breaks one bound or the order of its edges.
  const LayoutPlan::Entry kOutside[] = {
      {2, 0, 3, 1, true},   // past the last column
      {0, 1, 1, 2, true},   // past the last row
      {-1, 0, 0, 0, true},  // a missing part
      {1, 1, 0, 0, true},   // right of its right edge
  };
  for (const LayoutPlan::Entry& entry : kOutside) {
    // Packs the four edges into one number to name the failing entry: {2, 0, 3, 1} shows as 2031.
    SCOPED_TRACE(entry.left * 1000 + entry.top * 100 + entry.right * 10 + entry.bottom);
    ASSERT_TRUE(list_.BuildCells(LayoutPlan{2, 3, false, {entry}}, 0));
    // A skipped entry does not fail the build; its squares become ordinary cells, two rows of
    // three.
    EXPECT_EQ(list_.CellCount(), 6);
    for (int slot = 0; slot < 6; ++slot) {
      EXPECT_EQ(list_.CellAt(slot)->columnSpan, 1);
      EXPECT_FALSE(list_.CellAt(slot)->highStream);
    }
  }
}

TEST_F(LayoutsTest, ALayoutThatCannotBeShownIsRefusedAndTheCurrentOneStays) {
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  const auto before = CellRects();
  EXPECT_FALSE(list_.BuildCells(LayoutPlan{10, 11, true, {}}, 0));  // 110 cells
  // Ten thousand million squares do not fit in a 32-bit int, so this covers a cell count that
  // would overflow one, besides one that is merely too large.
  EXPECT_FALSE(list_.BuildCells(LayoutPlan{100000, 100000, true, {}}, 0));
  // Positions 97 to 100 would be needed, and 99 is the last. A page start of 96, further down,
  // just fits.
  EXPECT_FALSE(list_.SetLayout("#Fixed#_2x2", 97));
  EXPECT_FALSE(list_.SetLayout("#Fixed#_3x3", -1));
  EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_2x2");
  EXPECT_EQ(list_.PreviousLayout().name, "#Fixed#_1x1");
  EXPECT_EQ(CellRects(), before);

  // Merged squares count once: 110 squares in 100 cells fit.
  LayoutPlan merged{10, 11, true, {{0, 0, 10, 0, true}}};
  EXPECT_TRUE(list_.BuildCells(merged, 0));
  EXPECT_EQ(list_.CellCount(), 100);
  EXPECT_TRUE(list_.SetLayout("#Fixed#_2x2", 96));
  EXPECT_EQ(list_.PageStart(), 96);
}

TEST_F(LayoutsTest, OneCellInPlaceOfALayoutRemembersThatLayout) {
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  list_.SetFocusCell(3);
  // The page start equals the focused position, so the one cell shows what had the focus and the
  // focus need not move.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 3));
  EXPECT_EQ(list_.PreviousLayout().name, "#Fixed#_2x2");
  EXPECT_TRUE(list_.IsSingleCellLayout());
  EXPECT_EQ(list_.FocusedPosition(), 3);
  // Setting the single cell again must not record it as the previous layout, or the way back to
  // four cells would be lost.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 3));
  EXPECT_EQ(list_.PreviousLayout().name, "#Fixed#_2x2");
  EXPECT_TRUE(list_.IsSingleCellLayout());
  // Back to four cells: the focus stays where it was.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  EXPECT_EQ(list_.FocusedPosition(), 3);
  // The only cell now shows position 0, so the focus leaves 3 and follows it.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 0));
  EXPECT_TRUE(list_.IsSingleCellLayout());
  EXPECT_EQ(list_.FocusedPosition(), 0);
}

TEST_F(LayoutsTest, ResetOnSingleCellForgetsTheItemsOfTheChannelShown) {
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  list_.Channel(0).SetOverlayItems(1, 10, 10);
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 0));
  EXPECT_EQ(list_.Channel(0).ItemMask(), 1U);
  list_.SetResetOnSingleCell(true);
  // The same layout is applied as before, so the switch alone accounts for the cleared mask.
  ASSERT_TRUE(list_.SetLayout("#Fixed#_1x1", 0));
  EXPECT_EQ(list_.Channel(0).ItemMask(), 0U);
}

TEST_F(LayoutsTest, AResizeFollowsTheNewClientArea) {
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  windows_->windows[kWindow] = {0, 0, 800, 600};
  renderer_->Forget();
  ASSERT_TRUE(list_.UpdateLayout());
  // The renderer is resized before anything else is asked of it, so the cells are laid out for the
  // new size.
  EXPECT_EQ(renderer_->calls.front(), "Resize({0,0,800,600}, FF202020)");
  EXPECT_EQ(CellRects().back(), "{400,300,800,600}");
  EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_2x2");
  // A window that has gone leaves cells without area.
  windows_->windows.erase(kWindow);
  ASSERT_TRUE(list_.UpdateLayout());
  EXPECT_EQ(CellRects().back(), "{0,0,0,0}");
}

// A layout list whose host keeps custom layouts in a store of its own.
class CustomLayoutsTest : public LayoutsTest {
 protected:
  void SetUp() override {
    LayoutsTest::SetUp();
    // List and test share the store, so records that a test adds or changes later are seen without
    // handing it over again.
    list_.SetDataContext(store_);
  }

  std::shared_ptr<CTBLCustomLayout> AddLayout(int32_t id, std::string_view name, int32_t rows,
                                              int32_t cols, int32_t defaultStream = 1) {
    auto layout = std::make_shared<CTBLCustomLayout>();
    layout->SetCustomLayoutID(id);
    layout->SetLayoutName(name);
    layout->SetRows(rows);
    layout->SetCols(cols);
    layout->SetDefaultStream(defaultStream);
    // EXPECT rather than ASSERT, since a fatal GoogleTest assertion cannot be used in a function
    // that returns a value. The record is returned so that a test can change it while the store
    // holds it.
    EXPECT_TRUE(store_->Add(layout));
    return layout;
  }

  // A cell of (left, top) to (right, bottom), both included.
  void AddCell(int32_t id, int32_t layout, RECT squares, int32_t stream) {
    auto cell = std::make_shared<CTBLCustomLayoutCell>();
    cell->SetCustomLayoutCellID(id);
    cell->SetCustomLayoutID(layout);
    cell->SetLeft(squares.left);
    cell->SetTop(squares.top);
    cell->SetRight(squares.right);
    cell->SetBottom(squares.bottom);
    // Stream 0 asks for the high stream: in the Wall test the cell stored with 0 reads true in
    // HighStreams, and the squares left to the layout's default of 1 read false.
    cell->SetStream(stream);
    EXPECT_TRUE(store_->Add(cell));
  }

  std::vector<bool> HighStreams() const {
    std::vector<bool> high(static_cast<size_t>(list_.CellCount()));
    for (size_t slot = 0; slot < high.size(); ++slot) {
      high[slot] = list_.CellAt(static_cast<int>(slot))->highStream;
    }
    return high;
  }

  std::shared_ptr<CMemoryDataContext> store_ = std::make_shared<CMemoryDataContext>();
};

// A record of one type filed under the other type's table.
template <typename Record>
class Misfiled final : public Record {
 public:
  explicit Misfiled(std::string_view table) : table_(table) {}
  // The store files a record under the name returned here, so a lookup in that table can yield an
  // object of another type. Code that reads records has to check the type and not rely on the
  // table name.
  std::string GetTableName() const override { return table_; }

 private:
  std::string table_;
};

TEST_F(CustomLayoutsTest, ACustomLayoutMergesTheSquaresOfEachCellRecord) {
  AddLayout(3, "Wall", 2, 3);
  AddCell(1, 3, {1, 0, 2, 1}, 0);
  AddCell(2, 4, {0, 0, 0, 1}, 0);  // another layout's
  AddCell(4, 3, {2, 1, 3, 1}, 0);  // past the last column
  auto misfiled = std::make_shared<Misfiled<CTBLCustomLayout>>("TBL_CustomLayoutCells");
  misfiled->SetCustomLayoutID(3);
  ASSERT_TRUE(store_->Add(misfiled));
  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  // Position 5 lies outside the three cells to come. The focus therefore moves to the page start,
  // while the layout event still reports 5 as the old focus.
  list_.SetFocusCell(5);
  WatchEvents();

  EXPECT_EQ(list_.FindLayout("WALL", LayoutKind::Custom), 3);
  ASSERT_TRUE(list_.SetCustomLayout("Wall", 3, 0));
  // Six squares less the four merged ones, plus the wide cell, make three. Slots follow each
  // cell's top left square in row order: column 0 of the first row, the wide cell from column 1,
  // then column 0 of the second row.
  EXPECT_THAT(CellRects(), ElementsAre("{0,0,213,240}", "{213,0,639,480}", "{0,240,213,480}"));
  EXPECT_THAT(HighStreams(), ElementsAre(false, true, false));
  EXPECT_EQ(list_.Channel(0).cellSlot, 0);
  const LayoutRecord current = list_.CurrentLayout();
  EXPECT_EQ(current.name, "Wall");
  EXPECT_EQ(current.kind, LayoutKind::Custom);
  EXPECT_EQ(list_.PreviousLayout().name, "#Fixed#_1x1");
  EXPECT_EQ(list_.FocusedPosition(), 0);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().code, static_cast<uint32_t>(DisplayEventCode::LayoutApplied));
  EXPECT_EQ(events_.back().p1, 5);

  // A page start moves the channel out of the first cell.
  ASSERT_TRUE(list_.SetCustomLayout("Wall", 3, 1));
  EXPECT_EQ(list_.Channel(0).cellSlot, -1);
  EXPECT_EQ(list_.FocusedPosition(), 1);
}

TEST_F(CustomLayoutsTest, TheFirstLayoutOfANameInTheStoresOrderIsTheOneFound) {
  AddLayout(9, "Lobby", 1, 2);
  AddLayout(2, "LOBBY", 2, 2);
  auto impostor = std::make_shared<Misfiled<CTBLCustomLayoutCell>>("TBL_CustomLayouts");
  impostor->SetCustomLayoutCellID(1);
  ASSERT_TRUE(store_->Add(impostor));
  // Both names match when case is ignored. Key 9 was added first and wins over the smaller key 2,
  // and the cell record filed among the layouts is passed over.
  EXPECT_EQ(list_.FindLayout("lobby", LayoutKind::Custom), 9);
  EXPECT_EQ(list_.FindLayout("Hall", LayoutKind::Custom), -1);
  EXPECT_EQ(list_.FindLayout("#Fixed#_2x2", LayoutKind::Custom), -1);
  EXPECT_EQ(list_.FindLayout("Lobby", LayoutKind::BuiltIn), -1);
  list_.SetDataContext(nullptr);
  EXPECT_EQ(list_.FindLayout("Lobby", LayoutKind::Custom), -1);
}

struct Refused {
  const char* why;
  int id;
  int pageStart;
};

TEST_F(CustomLayoutsTest, ACustomLayoutThatCannotBeShownIsRefusedAndTheCurrentOneStays) {
  AddLayout(1, "No rows", 0, 2);
  AddLayout(2, "No columns", 2, -1);
  AddLayout(3, "Too many", 10, 11);
  AddLayout(4, "Nine", 3, 3);
  auto impostor = std::make_shared<Misfiled<CTBLCustomLayoutCell>>("TBL_CustomLayouts");
  impostor->SetCustomLayoutCellID(5);
  ASSERT_TRUE(store_->Add(impostor));
  ASSERT_TRUE(list_.SetLayout("#Fixed#_2x2", 0));
  const auto before = CellRects();
  // Nine cells from page start 92 would reach position 100, one past the last; the same record
  // fits from 0.
  constexpr Refused kRefused[] = {
      {"no such record", 7, 0}, {"no rows", 1, 0},         {"no columns", 2, 0},
      {"110 cells", 3, 0},      {"cells past 100", 4, 92}, {"a cell record", 5, 0},
  };
  for (const Refused& refused : kRefused) {
    SCOPED_TRACE(refused.why);
    EXPECT_FALSE(list_.SetCustomLayout("x", refused.id, refused.pageStart));
    EXPECT_EQ(list_.CurrentLayout().name, "#Fixed#_2x2");
    EXPECT_EQ(CellRects(), before);
  }
  list_.SetDataContext(nullptr);
  // This record and page start would fit, so the refusal comes from the missing store.
  EXPECT_FALSE(list_.SetCustomLayout("Nine", 4, 0));
  EXPECT_EQ(list_.CurrentLayout().kind, LayoutKind::BuiltIn);
}

TEST_F(CustomLayoutsTest, AResizeBuildsTheCustomLayoutOfItsNameAsTheStoreNowHoldsIt) {
  const auto layout = AddLayout(6, "Side", 2, 2);
  AddCell(1, 6, {0, 0, 0, 1}, 1);
  ASSERT_TRUE(list_.SetCustomLayout("Side", 6, 0));
  ASSERT_EQ(list_.CellCount(), 3);

  windows_->windows[kWindow] = {0, 0, 800, 600};
  // Changes the record in the store and not the list. The next update reads it again: eight
  // squares, of which two are merged, give seven cells of 200 by 300, the first twice as high.
  layout->SetCols(4);
  renderer_->Forget();
  ASSERT_TRUE(list_.UpdateLayout());
  EXPECT_EQ(renderer_->calls.front(), "Resize({0,0,800,600}, FF202020)");
  EXPECT_THAT(CellRects(),
              ElementsAre("{0,0,200,600}", "{200,0,400,300}", "{400,0,600,300}", "{600,0,800,300}",
                          "{200,300,400,600}", "{400,300,600,600}", "{600,300,800,600}"));
  EXPECT_EQ(list_.CurrentLayout().kind, LayoutKind::Custom);

  // Gone from the store: the cells stay as they were.
  ASSERT_TRUE(store_->Remove("TBL_CustomLayouts", 6));
  windows_->windows[kWindow] = kClient;
  EXPECT_FALSE(list_.UpdateLayout());
  // The window is back at 640 by 480, but the failed update leaves the rectangles made for 800 by
  // 600.
  EXPECT_EQ(CellRects().back(), "{600,300,800,600}");
  EXPECT_EQ(list_.CurrentLayout().name, "Side");
}

TEST(LayoutPlan, CellEntriesAreReadAsColumnAndRowFromOne) {
  CXmlCfg layouts;
  constexpr std::string_view kRepeated[] = {"Layout", "Cell"};
  ASSERT_TRUE(layouts.Load(
      "<Layouts><Layout><Name>a</Name><Rows>0</Rows><Cols>2</Cols></Layout>"
      "<Layout><Name>b</Name><Rows>3</Rows><Cols>3</Cols><DefaultStream>low</DefaultStream>"
      "<Cell><Stream>HIGH</Stream><LeftTop>1,1</LeftTop><RightBottom>2,2</RightBottom></Cell>"
      "<Cell><LeftTop>3</LeftTop><RightBottom>3,3</RightBottom></Cell></Layout></Layouts>",
      kRepeated));
  // The first layout has no rows, so it yields no plan, just as an index past the last layout
  // does.
  EXPECT_FALSE(ReadLayoutPlan(layouts, 0));
  const auto plan = ReadLayoutPlan(layouts, 1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->rows, 3);
  EXPECT_FALSE(plan->highStream);
  ASSERT_EQ(plan->entries.size(), 2U);
  // The file counts from one and the plan from zero: 1,1 to 2,2 becomes columns 0 to 1 and rows 0
  // to 1.
  EXPECT_EQ(plan->entries[0].left, 0);
  EXPECT_EQ(plan->entries[0].bottom, 1);
  EXPECT_TRUE(plan->entries[0].highStream);
  // The reader keeps an incomplete entry and marks the missing part with -1; BuildCells is what
  // skips it.
  EXPECT_EQ(plan->entries[1].left, 2);
  EXPECT_EQ(plan->entries[1].top, -1);  // the missing row
  EXPECT_FALSE(ReadLayoutPlan(layouts, 2));
}

struct Fit {
  RECT rect;
  RECT bounds;
  int cols;
  int rows;
  bool keepAspect;
  const char* expected;
};

TEST(CellGeometry, RectanglesInAGridLandOnEdgesOfFourInsideTheBounds) {
  constexpr Fit kFits[] = {
      {{0, 0, 1, 1}, {0, 0, 101, 101}, 2, 2, false, "{0,0,52,52}"},
      {{0, 0, 1, 1}, {0, 0, 101, 101}, 2, 2, true, "{0,0,52,52}"},
      {{0, 0, 2, 1}, {10, 10, 110, 60}, 4, 4, true, "{12,12,60,60}"},
      {{1, 1, 3, 3}, {0, 0, 640, 480}, 4, 4, false, "{160,120,480,360}"},
      {{0, 0, 50, 50}, {0, 0, 640, 480}, 0, 10, true, "{0,0,1,1}"},
  };
  for (const Fit& fit : kFits) {
    // In the fourth case four columns of 640 are 160 wide and four rows of 480 are 120 high, so
    // squares 1 to 3 give {160,120,480,360}. A grid without columns gives a rectangle of one
    // pixel.
    EXPECT_EQ(Describe(FitRect(fit.rect, fit.bounds, fit.cols, fit.rows, fit.keepAspect)),
              fit.expected);
  }
  CCell cell;
  cell.rect = {0, 0, 640, 480};
  cell.OverviewRect();
  // A quarter of the cell each way, 160 by 120, set 4 pixels in from the right and bottom edges.
  EXPECT_EQ(Describe(cell.overview), "{476,356,636,476}");
  // At the full width of 640 a 16:9 picture is 360 high, which leaves 60 above and below. A
  // picture without a size takes the whole rectangle.
  EXPECT_EQ(Describe(FitPicture({0, 0, 640, 480}, {1920, 1080})), "{0,60,640,420}");
  EXPECT_EQ(Describe(FitPicture({0, 0, 640, 480}, {0, 0})), "{0,0,640,480}");
}

}  // namespace
}  // namespace corvana::test
