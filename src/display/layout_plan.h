#pragma once

// What a layout is made of, as its description gives it, apart from the window it is shown in.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "display/entities/data_context.h"
#include "foundation/xml/xml_cfg.h"

namespace corvana {

// The grid, the stream of the squares that no entry covers, and the cells that cover several
// squares, counted from 0.
struct LayoutPlan {
  struct Entry {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool highStream = false;
  };
  int rows = 0;
  int cols = 0;
  bool highStream = false;
  std::vector<Entry> entries;
};

// The layout with that index (from 0) of a layouts document read with "Layout" and "Cell" as its
// repeated elements; nothing when it has no rows or no columns. A cell entry's LeftTop and
// RightBottom are "column,row" counted from 1.
std::optional<LayoutPlan> ReadLayoutPlan(const CXmlCfg& layouts, int index);

// The custom layout with that key in the host's records, with the cells that its cell records
// give, in the store's order; nothing when there is no such layout or it has no rows or columns.
std::optional<LayoutPlan> ReadCustomLayoutPlan(DataContext& context, int32_t id);

// The key of the first custom layout in the store's order whose name is this one, in any letter
// case; -1 for none.
int32_t FindCustomLayout(DataContext& context, std::string_view name);

}  // namespace corvana
