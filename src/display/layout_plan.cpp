/*
 * Brings a layout from either of its two sources, a parsed layouts document or the host's records,
 * into the one LayoutPlan form that the cell building takes. Both readers refuse a grid without
 * rows or columns but pass the corners of the entries on untested, so whoever uses a plan has to
 * check them against the grid. A custom layout is found by name first, and the key found that way
 * is what its reader takes.
 */
#include "display/layout_plan.h"

#include <string>
#include <string_view>

#include "display/entities/custom_layout_records.h"
#include "foundation/text/strings.h"
#include "platform/types.h"

namespace corvana {
namespace {

constexpr std::string_view kHighStream = "High";
// In the host's records the stream number 0 is the one that layout descriptions call "High".
constexpr int32_t kHighStreamNumber = 0;

// "column,row" counted from 1, as a square counted from 0; a missing part gives -1.
POINT SquareOf(std::string_view text) {
  // "2,3" gives {1, 2}. Without a comma, substr(0, npos) is the whole text, so "2" gives {1, -1}.
  const size_t comma = text.find(',');
  const std::string_view column = text.substr(0, comma);
  const std::string_view row = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  return {ParseInt(column) - 1, ParseInt(row) - 1};
}

}  // namespace

std::optional<LayoutPlan> ReadLayoutPlan(const CXmlCfg& layouts, int index) {
  // Paths count repeated elements from 1, so index 0 reads Layout%1.
  const int n = index + 1;
  const auto value = [&layouts](const std::string& path) {
    // A missing element reads as empty text, so a layout without Rows fails the same test as one
    // with 0 rows.
    return layouts.Value(path).value_or(std::string_view{});
  };
  LayoutPlan plan;
  plan.rows = ParseInt(value(FormatString("$Layouts$$Layout%%%d$$Rows$", n)));
  plan.cols = ParseInt(value(FormatString("$Layouts$$Layout%%%d$$Cols$", n)));
  plan.highStream =
      EqualsIgnoreCase(value(FormatString("$Layouts$$Layout%%%d$$DefaultStream$", n)), kHighStream);
  if (plan.rows < 1 || plan.cols < 1) return std::nullopt;
  const int cells = layouts.Count(FormatString("$Layouts$$Layout%%%d$$Cell$", n));
  for (int m = 1; m <= cells; ++m) {
    const POINT leftTop =
        SquareOf(value(FormatString("$Layouts$$Layout%%%d$$Cell%%%d$$LeftTop$", n, m)));
    const POINT rightBottom =
        SquareOf(value(FormatString("$Layouts$$Layout%%%d$$Cell%%%d$$RightBottom$", n, m)));
    const bool high = EqualsIgnoreCase(
        value(FormatString("$Layouts$$Layout%%%d$$Cell%%%d$$Stream$", n, m)), kHighStream);
    // A missing corner arrives here as -1; Covers refuses it later, which costs this entry and not
    // the layout.
    plan.entries.push_back({leftTop.x, leftTop.y, rightBottom.x, rightBottom.y, high});
  }
  return plan;
}

std::optional<LayoutPlan> ReadCustomLayoutPlan(DataContext& context, int32_t id) {
  const auto layout = std::dynamic_pointer_cast<CTBLCustomLayout>(
      context.GetRecord(CTBLCustomLayoutBase::kTableName, id));
  if (!layout) return std::nullopt;
  LayoutPlan plan;
  plan.rows = layout->GetRows();
  plan.cols = layout->GetCols();
  plan.highStream = layout->GetDefaultStream() == kHighStreamNumber;
  if (plan.rows < 1 || plan.cols < 1) return std::nullopt;
  for (const auto& [number, record] : layout->LoadCells()) {
    const auto cell = std::dynamic_pointer_cast<CTBLCustomLayoutCell>(record);
    if (!cell) continue;
    // Records hold their corners counted from 0 already, so nothing is subtracted here.
    plan.entries.push_back({cell->GetLeft(), cell->GetTop(), cell->GetRight(), cell->GetBottom(),
                            cell->GetStream() == kHighStreamNumber});
  }
  return plan;
}

int32_t FindCustomLayout(DataContext& context, std::string_view name) {
  for (const auto& [number, record] : context.GetRecords(CTBLCustomLayoutBase::kTableName)) {
    const auto layout = std::dynamic_pointer_cast<CTBLCustomLayout>(record);
    if (layout && EqualsIgnoreCase(layout->GetLayoutName(), name)) return layout->GetKey();
  }
  return -1;
}

}  // namespace corvana
