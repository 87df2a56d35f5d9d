// Layouts and cells: finding a layout, building its cells, binding the channels to them and
// placing them in the window.

#include <cstdint>
#include <utility>

#include "display/layout_list.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

// The layouts that every display knows. A Layout may also hold Cell elements with a Stream, a
// LeftTop and a RightBottom ("column,row", counted from 1) for cells that cover several squares.
constexpr std::string_view kBuiltInLayouts =
    "<Layouts>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_1x1</Name>\r\n\t\t<Rows>1</Rows>\r\n\t\t<Cols>1</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_2x2</Name>\r\n\t\t<Rows>2</Rows>\r\n\t\t<Cols>2</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_3x3</Name>\r\n\t\t<Rows>3</Rows>\r\n\t\t<Cols>3</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_4x4</Name>\r\n\t\t<Rows>4</Rows>\r\n\t\t<Cols>4</Cols>\r\n"
    "\t\t<DefaultStream>Low</DefaultStream>\r\n\t</Layout>\r\n"
    "</Layouts>\r\n";
// Load is given these names so that the elements can be counted and addressed by number, as in
// Layout%2 and Cell%1.
constexpr std::string_view kRepeatedElements[] = {"Layout", "Cell"};

// A grid larger than this could only be merged into 100 cells by thousands of entries; it comes
// from a damaged description, and its squares alone would take a lot of memory.
constexpr int64_t kMaxGridSquares = int64_t{kCellCount} * kCellCount;

// Checking the order of the corners as well as the outer edges bounds all four values: in a 2x2
// grid each must be 0 or 1. BuildCells relies on this when it turns them into vector indexes.
bool Covers(const LayoutPlan& plan, const LayoutPlan::Entry& entry) {
  return entry.left >= 0 && entry.top >= 0 && entry.left <= entry.right &&
         entry.top <= entry.bottom && entry.right < plan.cols && entry.bottom < plan.rows;
}

}  // namespace

// Parses into a local document first, so that a failed parse leaves the list empty rather than
// half filled.
void CLayoutList::LoadBuiltInLayouts() {
  layouts_.Clear();
  CXmlCfg parsed;
  if (parsed.Load(kBuiltInLayouts, kRepeatedElements)) layouts_.Assign(parsed);
}

// The number returned depends on the source: a built-in layout gives its index from 0, for
// BuildFixedLayout, and a custom one gives its record key, for BuildCustomLayout. Both use -1 for
// a name that is not found.
int CLayoutList::FindLayout(std::string_view name, LayoutKind source) const {
  const Guard guard(layoutLock_);
  if (source == LayoutKind::Custom)
    return dataContext_ ? FindCustomLayout(*dataContext_, name) : -1;
  const int count = layouts_.Count("$Layouts$$Layout$");
  for (int n = 1; n <= count; ++n) {
    const auto found = layouts_.Value(FormatString("$Layouts$$Layout%%%d$$Name$", n));
    if (found && EqualsIgnoreCase(*found, name)) return n - 1;
  }
  return -1;
}

bool CLayoutList::BuildFixedLayout(int index, int pageStart) {
  // BuildCells takes this lock again while it is held here, so layoutLock_ has to be recursive.
  const Guard guard(layoutLock_);
  const auto plan = ReadLayoutPlan(layouts_, index);
  return plan && BuildCells(*plan, pageStart);
}

bool CLayoutList::BuildCustomLayout(int id, int pageStart) {
  const Guard guard(layoutLock_);
  if (!dataContext_) return false;
  const auto plan = ReadCustomLayoutPlan(*dataContext_, id);
  return plan && BuildCells(*plan, pageStart);
}

// Works on local squares and slots and touches grid_ only after the last check, so a refused plan
// leaves the present layout and its channel bindings as they were. Squares are numbered row by
// row; each cell is represented by its top left square, and slots number those squares in the same
// order.
bool CLayoutList::BuildCells(const LayoutPlan& plan, int pageStart) {
  const Guard guard(layoutLock_);
  // The product is taken in 64 bits because rows and columns from a description can overflow an
  // int.
  if (plan.rows < 1 || plan.cols < 1 || int64_t{plan.rows} * plan.cols > kMaxGridSquares) {
    return false;
  }
  std::vector<CCell> squares(static_cast<size_t>(plan.rows) * static_cast<size_t>(plan.cols));
  // Every square starts as its own owner, which makes it a cell of one square unless an entry
  // claims it.
  for (size_t k = 0; k < squares.size(); ++k) {
    squares[k].gridIndex = static_cast<int>(k);
    squares[k].owner = static_cast<int>(k);
    squares[k].highStream = plan.highStream;
  }
  for (const LayoutPlan::Entry& entry : plan.entries) {
    // An entry that reaches outside the grid would cover squares that are not there.
    if (!Covers(plan, entry)) continue;
    // In a 3x3 grid an entry from column 1, row 1 to column 2, row 2 has owner 1 * 3 + 1 = 4.
    // Squares 4, 5, 7 and 8 get that owner, and square 4 gets a span of 2 by 2.
    const int owner = entry.top * plan.cols + entry.left;
    for (int row = entry.top; row <= entry.bottom; ++row) {
      for (int column = entry.left; column <= entry.right; ++column) {
        CCell& square = squares[static_cast<size_t>(row) * static_cast<size_t>(plan.cols) +
                                static_cast<size_t>(column)];
        square.owner = owner;
        square.highStream = entry.highStream;
      }
    }
    CCell& topLeft = squares[static_cast<size_t>(owner)];
    topLeft.columnSpan = entry.right - entry.left + 1;
    topLeft.rowSpan = entry.bottom - entry.top + 1;
  }

  // These pointers lead into the squares vector, which must not be resized from here on.
  std::array<CCell*, kCellCount> slots{};
  int count = 0;
  for (CCell& square : squares) {
    // A square with another owner is covered and gets no slot. With the 3x3 example above, squares
    // 0, 1, 2, 3, 4 and 6 become slots 0 to 5. The owner of a top left square then changes from a
    // square number to a slot number, which is harmless to this test because each square is tested
    // before its own owner is rewritten.
    if (square.owner != square.gridIndex) continue;
    // Only 100 channels and renderer cells exist.
    if (count == kCellCount) return false;
    square.owner = count;
    slots[static_cast<size_t>(count++)] = &square;
  }
  // Every cell needs a renderer cell of its own, so the page must fit into the 100 positions.
  if (pageStart < 0 || pageStart > kCellCount - count) return false;

  // This has to run while grid_ still holds the old count and page start, because they lead to the
  // channels to release. After the swap those channels could not be found and would keep slots of
  // a layout that is gone.
  UnbindCells();
  grid_.rows = plan.rows;
  grid_.cols = plan.cols;
  grid_.count = count;
  grid_.pageStart = pageStart;
  grid_.squares = std::move(squares);  // the slots keep pointing into the moved buffer
  grid_.slots = slots;
  BindCells();
  return true;
}

void CLayoutList::UnbindCells() {
  for (int slot = 0; slot < grid_.count && grid_.Cell(slot) != nullptr; ++slot) {
    const int channel = ChannelOfSlot(slot);
    if (channel >= 0) Channel(channel).cellSlot = -1;
  }
}

// Gives each bound channel its slot and each cell the renderer options of the same number. A
// position without a channel still gets its options, so LayoutCells can set a viewport for an
// empty cell too.
void CLayoutList::BindCells() {
  for (int slot = 0; slot < grid_.count && grid_.Cell(slot) != nullptr; ++slot) {
    const int channel = ChannelOfSlot(slot);
    if (channel >= 0) Channel(channel).cellSlot = slot;
    grid_.Cell(slot)->options = renderer_ ? renderer_->GetCellOptions(slot) : nullptr;
  }
}

// Computes the rectangles from the current client area, so it has to run again after each
// BuildCells and after the window changes size.
bool CLayoutList::LayoutCells() {
  const Guard guard(layoutLock_);
  if (!renderer_ || grid_.rows == 0 || grid_.cols == 0) return false;
  const RECT client = ClientRect();
  // The division drops the remainder: 1000 pixels in 3 columns give 333 each, and the last pixel
  // column belongs to no cell.
  const LONG width = Width(client) / grid_.cols;
  const LONG height = Height(client) / grid_.rows;
  for (int slot = 0; slot < grid_.count; ++slot) {
    CCell* cell = grid_.Cell(slot);
    if (cell == nullptr) break;
    // The operators run from left to right, so the column is taken before the scaling: square 4 in
    // a grid of 3 columns is column 1, row 1, and starts at (width, height).
    const LONG x = cell->gridIndex % grid_.cols * width;
    const LONG y = cell->gridIndex / grid_.cols * height;
    cell->rect = {x, y, x + cell->columnSpan * width, y + cell->rowSpan * height};
    cell->OverviewRect();
    renderer_->SetCellViewport(cell->options, &cell->rect);
    const int channel = ChannelOfSlot(slot);
    if (channel < 0) continue;
    CChannel& shown = Channel(channel);
    cell->picture = shown.Picture();
    // The picture lock is taken inside the layout lock. Code that took the two in the opposite
    // order could deadlock with this.
    const Guard picture(shown.PictureLock());
    renderer_->BindCellRect(shown.Cell(), &cell->rect);
  }
  return true;
}

// The order matters: keepPrevious is worked out while current_ still names the old layout, and the
// single cell test further down needs current_ to name the new one.
bool CLayoutList::SetLayout(std::string_view name, int pageStart) {
  const Guard guard(layoutLock_);
  if (!renderer_) return false;
  const int index = FindLayout(name, LayoutKind::BuiltIn);
  if (index < 0) return false;
  const int oldCount = grid_.count;
  // One cell standing in for a layout keeps that layout as the one to go back to.
  const bool keepPrevious = oldCount == 1 && IsSingleCellLayout();
  // A refusal returns before current_ and previous_ change, so the record keeps naming the layout
  // that is in place.
  if (!BuildFixedLayout(index, pageStart) || !LayoutCells()) return false;
  // Going from 2x2 to the single cell stores 2x2 here. Paging on to another single cell keeps it,
  // so the way back still leads to 2x2.
  if (!keepPrevious) previous_ = current_;
  renderer_->ClearTarget(nullptr, background_);
  current_ = {std::string(name), pageStart, LayoutKind::BuiltIn};
  const int oldFocus = focusedPosition_;
  if (IsSingleCellLayout()) {
    // The single cell shows the position pageStart, so the focus goes there.
    SetFocusCell(pageStart);
  } else if (grid_.count <= focusedPosition_) {
    SetFocusCell(0);
  }
  // Only a change from one cell to one cell resets the channel now shown, and only if that option
  // is set.
  if (resetOnSingleCell_ && oldCount == 1 && grid_.count == 1) {
    const int channel = table_.ChannelAt(pageStart);
    if (channel >= 0) ResetChannel(channel, false);
  }
  FireEvent(DisplayEventCode::LayoutApplied, oldFocus, 0);
  return true;
}

// The previous layout stays: only one cell in place of a built-in layout goes back to it.
bool CLayoutList::SetCustomLayout(std::string_view name, int id, int pageStart) {
  const Guard guard(layoutLock_);
  if (!renderer_) return false;
  if (!BuildCustomLayout(id, pageStart) || !LayoutCells()) return false;
  renderer_->ClearTarget(nullptr, background_);
  // The id is not kept, as UpdateLayout finds the layout again by its name.
  current_ = {std::string(name), pageStart, LayoutKind::Custom};
  const int oldFocus = focusedPosition_;
  SetFocusCell(pageStart);
  FireEvent(DisplayEventCode::LayoutApplied, oldFocus, 0);
  return true;
}

bool CLayoutList::UpdateLayout() {
  const Guard guard(layoutLock_);
  if (!renderer_ || renderer_->IsCreated() == 0) return false;
  renderer_->Resize(window_, ClientRect(), background_);
  // A copy, because the setters take the name as a view and assign current_ while they run.
  const LayoutRecord current = current_;
  if (current.kind == LayoutKind::BuiltIn) return SetLayout(current.name, current.pageStart);
  // The host may have changed or replaced the layout since; its name is what was asked for.
  const int id = FindLayout(current.name, LayoutKind::Custom);
  return id >= 0 && SetCustomLayout(current.name, id, current.pageStart);
}

// True only if there is another layout to go back to; a display that has shown nothing but the
// single cell gives false.
bool CLayoutList::IsSingleCellLayout() const {
  const Guard guard(layoutLock_);
  return EqualsIgnoreCase(current_.name, kSingleCellLayout) && !previous_.name.empty() &&
         !EqualsIgnoreCase(previous_.name, kSingleCellLayout);
}

LayoutRecord CLayoutList::CurrentLayout() const {
  const Guard guard(layoutLock_);
  return current_;
}

LayoutRecord CLayoutList::PreviousLayout() const {
  const Guard guard(layoutLock_);
  return previous_;
}

int CLayoutList::CellCount() const {
  const Guard guard(layoutLock_);
  return grid_.count;
}

int CLayoutList::Rows() const {
  const Guard guard(layoutLock_);
  return grid_.rows;
}

int CLayoutList::Cols() const {
  const Guard guard(layoutLock_);
  return grid_.cols;
}

int CLayoutList::PageStart() const {
  const Guard guard(layoutLock_);
  return grid_.pageStart;
}

std::optional<CCell> CLayoutList::CellAt(int slot) const {
  const Guard guard(layoutLock_);
  const CCell* cell = grid_.Cell(slot);
  if (cell == nullptr) return std::nullopt;
  // Returned by value, so the caller can use it after the lock is released.
  return *cell;
}

int CLayoutList::ChannelAt(int position) const {
  const Guard guard(layoutLock_);
  return table_.ChannelAt(position);
}

// The pointer leads into grid_.squares and holds only until the next successful BuildCells
// replaces them.
const CCell* CLayoutList::ChannelCell(int channel) const {
  const Guard guard(layoutLock_);
  return ChannelCellLocked(channel);
}

bool CLayoutList::SetCellEvent(int slot, bool on) {
  const Guard guard(layoutLock_);
  CCell* cell = grid_.Cell(slot);
  if (cell == nullptr) return false;
  cell->event = on;
  return true;
}

bool CLayoutList::SetCellZoom(int slot, std::optional<RECT> source) {
  const Guard guard(layoutLock_);
  CCell* cell = grid_.Cell(slot);
  if (cell == nullptr) return false;
  // No rectangle switches the zoom off and clears the source.
  cell->zoom = source.has_value();
  cell->source = source.value_or(RECT{});
  cell->OverviewRect();
  return true;
}

CCell* CLayoutList::Grid::Cell(int slot) const {
  if (slot < 0 || slot >= count) return nullptr;
  return slots[static_cast<size_t>(slot)];
}

// Slot 3 of a page that starts at 8 is position 11. BuildCells accepts only pages that end within
// the 100 positions, so the remainder changes nothing for a slot of the grid.
int CLayoutList::Grid::PositionOf(int slot) const { return (slot + pageStart) % kCellCount; }

int CLayoutList::ChannelOfSlot(int slot) const { return View().ChannelOfSlot(slot); }

int CLayoutList::RenderView::ChannelOfSlot(int slot) const {
  return table.ChannelAt(grid.PositionOf(slot));
}

// Tests both the position and the number stored there, so that callers need only compare with 0
// before they use the result as a channel index.
int CLayoutList::ChannelTable::ChannelAt(int position) const {
  if (position < 0 || position >= kCellCount) return -1;
  const int channel = positions[static_cast<size_t>(position)];
  return channel >= 0 && channel < kChannelCount ? channel : -1;
}

// The caller must pass a position from 0 to kCellCount - 1, as it is used as an index directly.
void CLayoutList::ChannelTable::Bind(int position, int channel) {
  positions[static_cast<size_t>(position)] = channel;
}

void CLayoutList::ChannelTable::Unbind(int position) {
  if (position >= 0 && position < kCellCount) positions[static_cast<size_t>(position)] = -1;
}

// The caller holds layoutLock_. A channel that is not shown has slot -1, for which the grid gives
// null.
CCell* CLayoutList::ChannelCellLocked(int channel) const {
  if (channel < 0 || channel >= kChannelCount) return nullptr;
  return grid_.Cell(Channel(channel).cellSlot);
}

}  // namespace corvana
