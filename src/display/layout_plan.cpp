#include "display/layout_plan.h"

#include <string>
#include <string_view>

#include "foundation/text/strings.h"
#include "platform/types.h"

namespace corvana {
namespace {

constexpr std::string_view kHighStream = "High";

// "column,row" counted from 1, as a square counted from 0; a missing part gives -1.
POINT SquareOf(std::string_view text) {
  const size_t comma = text.find(',');
  const std::string_view column = text.substr(0, comma);
  const std::string_view row = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  return {ParseInt(column) - 1, ParseInt(row) - 1};
}

}  // namespace

std::optional<LayoutPlan> ReadLayoutPlan(const CXmlCfg& layouts, int index) {
  const int n = index + 1;
  const auto value = [&layouts](const std::string& path) {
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
    plan.entries.push_back({leftTop.x, leftTop.y, rightBottom.x, rightBottom.y, high});
  }
  return plan;
}

}  // namespace corvana
