// Drawing a channel's analytics over its picture: the metadata's texts, objects and thermal maps,
// and the newest box list. Both are drawn only while they belong to the picture shown, and from
// copies taken under the channel's text lock.
//
// Sources give coordinates in a space of their own; an item whose space has no size, or whose
// coordinates do not fit the window once mapped, is left out, and the rest is drawn.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/layout_list.h"
#include "display/metadata/thermal.h"
#include "foundation/text/date_time.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

// Metadata is drawn up to this far from its picture's time, box lists only nearer than it.
constexpr uint64_t kMetaWindowSeconds = 2;

// Shared by the text item, the statistics line, the reading under the cursor and the "+" marks, so
// a change here reaches all four.
constexpr int kTextFont = 1;
constexpr int kObjectFont = 3;
constexpr int kWideObjectFont = 2;
// Compared with the width of the label's rectangle, which runs from the outline's left side
// towards the picture's right. The length of the text plays no part in the choice of font.
constexpr LONG kWideLabel = 800;
constexpr int kBoxFont = 6;
constexpr LONG kLabelHeight = 16;
constexpr LONG kTextInset = 7;
// Keeps a text item above the picture size in the same corner.
constexpr LONG kPictureSizeLine = 20;

constexpr uint32_t kLabelFormat = kTextVCenter;
constexpr uint32_t kBottomRight = kTextRight | kTextBottom;

// Sources that count in hundredths of a unit send a base size above this.
constexpr int32_t kLargeBase = 999999;
constexpr int32_t kLargeBaseDivisor = 100;
// A polygon of 20 points is drawn; one of 21 is left out whole rather than shortened.
constexpr size_t kMaxPolygonPoints = 20;

constexpr Argb kEventCellColour = 0xFFFF0000;
constexpr Argb kRegionColour = 0xFF008000;
constexpr float kThinLine = 1;
constexpr float kWholePictureOpacity = 1.5F;
constexpr float kRegionOpacity = 0.75F;
constexpr LONG kReadingWidth = 60;
constexpr LONG kReadingGap = 15;
constexpr LONG kMarkSize = 20;

constexpr std::string_view kRectangle = "rect";
constexpr std::string_view kPolygon = "polygon";

// Subtracts as unsigned numbers, so two times at opposite ends of the signed range cannot
// overflow. For 5 and -3 the unsigned subtraction wraps round to 8, the true distance.
uint64_t SecondsApart(int64_t one, int64_t other) {
  return one > other ? static_cast<uint64_t>(one) - static_cast<uint64_t>(other)
                     : static_cast<uint64_t>(other) - static_cast<uint64_t>(one);
}

// Mapping is done in 64 bits and narrowed here. A value outside LONG's range gives nothing, where
// a bare cast would give an unrelated position on the screen.
std::optional<LONG> AsCoordinate(int64_t value) {
  if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) {
    return std::nullopt;
  }
  return static_cast<LONG>(value);
}

// The first corner comes again as the fifth point, so that a polyline through the points closes
// the rectangle.
std::array<POINT, 5> Outline(const RECT& rect) {
  return {{{rect.left, rect.top},
           {rect.right, rect.top},
           {rect.right, rect.bottom},
           {rect.left, rect.bottom},
           {rect.left, rect.top}}};
}

// A coordinate space of a source; only one with a size maps.
struct Base {
  int64_t width = 0;
  int64_t height = 0;

  // Must hold before a Base goes to Map or MapRect, which divide by both sizes without a test of
  // their own.
  bool HasSize() const { return width > 0 && height > 0; }
};

// Where (x, y) of the base space lies when the space covers the rectangle.
std::optional<POINT> Map(const RECT& onto, const Base& base, int64_t x, int64_t y) {
  // Multiplies before it divides, so the fraction is lost only once, at the end. With a rectangle
  // starting at 100 and 640 wide over a base of 1920, x = 960 gives 100 + 320 = 420. A point
  // outside the base is not clamped: x = 2000 gives 766, beyond the right side at 740, and the
  // callers decide whether to cut or drop it.
  const auto mappedX = AsCoordinate(onto.left + x * Width(onto) / base.width);
  const auto mappedY = AsCoordinate(onto.top + y * Height(onto) / base.height);
  if (!mappedX || !mappedY) return std::nullopt;
  return POINT{*mappedX, *mappedY};
}

// The two corners are mapped one by one and keep their roles: corners given in swapped order come
// out swapped, and one that cannot be mapped drops the rectangle.
std::optional<RECT> MapRect(const RECT& onto, const Base& base, int64_t left, int64_t top,
                            int64_t right, int64_t bottom) {
  const auto from = Map(onto, base, left, top);
  const auto to = Map(onto, base, right, bottom);
  if (!from || !to) return std::nullopt;
  return RECT{from->x, from->y, to->x, to->y};
}

// The largest and smallest temperature of the objects drawn, and the average of the last.
struct ThermalStatistics {
  // Empty until the first object with a reading is added. Add sets maximum and minimum together,
  // so a test of one answers for both.
  std::optional<double> maximum;
  std::optional<double> minimum;
  double average = 0.0;

  void Add(const CJXWMetaThermalObject& object) {
    // An object without temperatures carries no reading.
    if (!object.HasMeasurement()) return;
    // For the first object value_or supplies the object's own value, so no starting number can
    // leak into the result. Objects of 20 to 35 with average 27, then 10 to 30 with average 18,
    // end as maximum 35, minimum 10 and average 18.
    maximum = std::max(maximum.value_or(object.GetTempMax()), object.GetTempMax());
    minimum = std::min(minimum.value_or(object.GetTempMin()), object.GetTempMin());
    average = object.GetTempAvg();
  }
};

// The grid of a thermal region, in base units: columns x rows cells over the region's two corners,
// the first columns and rows one unit wider where the size does not divide evenly.
class ThermalGrid {
 public:
  // Columns and rows must be above zero, because both are divisors here; Thermal tests them before
  // it builds the grid.
  ThermalGrid(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t columns,
              int32_t rows)
      : left_(left),
        top_(top),
        columns_(columns),
        cellWidth_((right - left) / columns),
        extraWidth_((right - left) % columns),
        cellHeight_((bottom - top) / rows),
        extraHeight_((bottom - top) % rows) {}

  // Cell n counts row by row.
  void CellAt(int64_t n, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) const {
    const int64_t column = n % columns_;
    const int64_t row = n / columns_;
    // The min adds one unit for each wider column already passed. A width of 10 over 4 columns
    // gives cells of 2 with 2 units left over, so the columns span 0-3, 3-6, 6-8 and 8-10: no gap,
    // no overlap, and the last ends on the region's edge. Rows work the same way.
    left = left_ + column * cellWidth_ + std::min(column, extraWidth_);
    right = left + cellWidth_ + (column < extraWidth_ ? 1 : 0);
    top = top_ + row * cellHeight_ + std::min(row, extraHeight_);
    bottom = top + cellHeight_ + (row < extraHeight_ ? 1 : 0);
  }

 private:
  int64_t left_;
  int64_t top_;
  int64_t columns_;
  int64_t cellWidth_;
  int64_t extraWidth_;
  int64_t cellHeight_;
  int64_t extraHeight_;
};

// What the layout list's state asks of a thermal map.
struct ThermalView {
  // Off suppresses the temperature images together with their marks and statistics; the event
  // cells are drawn in every mode.
  ThermalMode mode = ThermalMode::Off;
  bool marks = false;
  // Compared with window positions in Marks, so it is in the same coordinates as the cells; empty
  // when there is no cursor to read under.
  std::optional<POINT> cursor;
};

// Draws the layers of one channel into its cell, whose picture fills the picture rectangle.
class MetaPainter {
 public:
  // Keeps a reference to the renderer and copies of the rectangles. The draw methods below make a
  // painter for a single call, while they hold the layout lock.
  MetaPainter(IDirect3D& renderer, CellHandle handle, const RECT& cell, const RECT& picture,
              float lineWidth)
      : renderer_(renderer),
        handle_(handle),
        cell_(cell),
        picture_(picture),
        lineWidth_(lineWidth),
        direct3D11_(renderer.GetKind() == RendererKind::Direct3D11) {}

  void Text(const CJXWMetaTextIn& text, bool pictureSizeShown) {
    if (text.GetText().empty()) return;
    // Placed by the cell and not by the picture, so the text keeps to the cell's corner even when
    // the picture is fitted with bars beside it.
    RECT rect = Shrunk(cell_, kTextInset);
    if (pictureSizeShown) rect.bottom -= kPictureSizeLine;
    renderer_.DrawCellText(handle_, kTextFont, &rect, text.GetText(), kBottomRight, kTextOutlined,
                           kTextNoLockAsked);
  }

  void Object(const CJXWMetaObject& object);
  void Thermal(const CJXWMetaThermal& thermal, const ThermalView& view);
  void Boxes(const MetaFrame& frame);

 private:
  void Rectangle(const CJXWMetaObject& object, const std::vector<POINT>& points);
  void Polygon(const CJXWMetaObject& object, const std::vector<POINT>& points);
  void Marks(const CJXWMetaThermalObject& object, const RECT& target, int32_t columns, int32_t rows,
             const ThermalView& view);
  // The rectangle of two corners drawn into the cell: cut to it, or nothing when it lies wholly
  // beside the cell.
  std::optional<RECT> InCell(POINT from, POINT to) const;
  // A label above the outline, or below it where there is no room above, out to the picture's
  // right; nothing where it would pass the picture's bottom.
  std::optional<RECT> LabelRect(LONG left, LONG outlineTop, LONG outlineBottom) const;

  IDirect3D& renderer_;
  CellHandle handle_;
  RECT cell_;
  RECT picture_;
  float lineWidth_;
  bool direct3D11_;
};

void MetaPainter::Object(const CJXWMetaObject& object) {
  const bool rectangle = EqualsIgnoreCase(object.GetObjectType(), kRectangle);
  if (!rectangle && !EqualsIgnoreCase(object.GetObjectType(), kPolygon)) return;
  const MetaPoints& given = object.GetPoints();
  if (given.size() < 2) return;
  Base base{object.GetBaseWidth(), object.GetBaseHeight()};
  // Each axis is judged by itself, and its points are divided by the same number as its base,
  // which keeps the proportion. A base of 1000000 becomes 10000 and a point at 500000 becomes
  // 5000, still the middle; a base of 999999 is left as it is.
  const int64_t divideX = base.width > kLargeBase ? kLargeBaseDivisor : 1;
  const int64_t divideY = base.height > kLargeBase ? kLargeBaseDivisor : 1;
  base.width /= divideX;
  base.height /= divideY;
  if (!base.HasSize()) return;
  // A rectangle is given by its first two corners.
  const size_t used = rectangle ? 2 : given.size();
  if (used > kMaxPolygonPoints) return;
  std::vector<POINT> points;
  // The span may take its first points only because fewer than two were refused above and a
  // polygon uses exactly as many as it has.
  for (const CJXWMetaDataPoint& point : std::span(given).first(used)) {
    const auto mapped = Map(picture_, base, point.GetX() / divideX, point.GetY() / divideY);
    // One point that cannot be mapped drops the whole object, since the remaining points would
    // draw a different shape.
    if (!mapped) return;
    points.push_back(*mapped);
  }
  if (rectangle) {
    Rectangle(object, points);
  } else {
    Polygon(object, points);
  }
}

void MetaPainter::Rectangle(const CJXWMetaObject& object, const std::vector<POINT>& points) {
  const POINT from = points[0];
  // The first corner decides whether the rectangle is drawn at all; the second is merely cut to
  // the cell's right and bottom. In a cell ending at 800, a second corner at x = 950 is drawn at
  // 800.
  if (!Contains(cell_, from)) return;
  const POINT to{std::min(points[1].x, cell_.right), std::min(points[1].y, cell_.bottom)};
  const auto outline = Outline({from.x, from.y, to.x, to.y});
  renderer_.DrawPolyline(static_cast<int>(outline.size()), outline.data(),
                         ArgbOf(object.GetColor()), lineWidth_);
  // The description is only an addition to the kind: "car" with "red" reads "car(red)", and a
  // description without a kind is not shown.
  if (object.GetKind().empty()) return;
  std::string label = object.GetKind();
  if (!object.GetDescription().empty()) label += "(" + object.GetDescription() + ")";
  const auto rect = LabelRect(from.x, from.y, to.y);
  if (!rect) return;
  const int font = Width(*rect) < kWideLabel ? kObjectFont : kWideObjectFont;
  renderer_.DrawText(font, &*rect, label, kLabelFormat, kTextOutlined, kTextNoLockAsked);
}

void MetaPainter::Polygon(const CJXWMetaObject& object, const std::vector<POINT>& points) {
  // Unlike a rectangle, a polygon is not cut: moving single points to the cell's edge would bend
  // its sides, so one point outside leaves it out.
  for (const POINT point : points) {
    if (!Contains(cell_, point)) return;
  }
  renderer_.DrawPolyline(static_cast<int>(points.size()), points.data(), ArgbOf(object.GetColor()),
                         lineWidth_);
}

void MetaPainter::Thermal(const CJXWMetaThermal& thermal, const ThermalView& view) {
  const CJXWMetaDataRegion& region = thermal.GetRegion();
  const int32_t columns = region.GetUnitWidth();
  const int32_t rows = region.GetUnitHeight();
  const MetaPoints& corners = region.GetPoints();
  const Base base{thermal.GetBaseWidth(), thermal.GetBaseHeight()};
  // These tests carry the rest of the method: the grid and Marks divide by columns and rows, Map
  // divides by the base, and corners 0 and 1 are read without a further check.
  if (columns <= 0 || rows <= 0 || !base.HasSize() ||
      !EqualsIgnoreCase(region.GetType(), kRectangle) || corners.size() < 2) {
    return;
  }
  const int64_t left = corners[0].GetX();
  const int64_t top = corners[0].GetY();
  const int64_t right = corners[1].GetX();
  const int64_t bottom = corners[1].GetY();
  const auto mappedRegion = MapRect(picture_, base, left, top, right, bottom);
  if (!mappedRegion) return;
  // Two rectangles are kept from here on: the uncut region, over which the image is stretched, and
  // this one cut to the cell, for the border. A region wholly beside the cell ends the method,
  // including its statistics and the image over the whole picture.
  const auto outline =
      InCell({mappedRegion->left, mappedRegion->top}, {mappedRegion->right, mappedRegion->bottom});
  if (!outline) return;

  // Built in base units and mapped cell by cell. Neighbours share a base coordinate and therefore
  // land on the same pixel, which would not hold if a rounded pixel size were added up.
  const ThermalGrid grid(left, top, right, bottom, columns, rows);
  // Widened before the multiplication, because the product of two 32-bit counts can exceed 32
  // bits.
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  ThermalStatistics statistics;
  bool events = false;
  for (const CJXWMetaThermalObject& object : thermal.GetObjects()) {
    // An exact comparison, letter case included. Whatever else UseData holds counts as an event
    // object, and one such object is enough for the region's border to be drawn, even if no cell
    // has an event.
    if (object.GetUseData() != CJXWMetaThermalObject::kShowTemperatures) {
      events = true;
      // This also skips the statistics: the temperatures of an event object count only while it
      // has an event.
      if (!object.HasEvent()) continue;
      const std::vector<int32_t> flags = object.GetEventList();
      // The list comes from text and may be of another length than the grid: surplus flags are
      // ignored, and cells without a flag stay undrawn.
      for (size_t n = 0; n < flags.size() && n < cells; ++n) {
        if (flags[n] == 0) continue;
        int64_t cellLeft = 0;
        int64_t cellTop = 0;
        int64_t cellRight = 0;
        int64_t cellBottom = 0;
        grid.CellAt(static_cast<int64_t>(n), cellLeft, cellTop, cellRight, cellBottom);
        const auto mapped = MapRect(picture_, base, cellLeft, cellTop, cellRight, cellBottom);
        // Drops this cell alone; the other cells of the object are still drawn.
        if (!mapped) continue;
        const auto drawn = InCell({mapped->left, mapped->top}, {mapped->right, mapped->bottom});
        if (!drawn) continue;
        const auto square = Outline(*drawn);
        renderer_.DrawPolyline(static_cast<int>(square.size()), square.data(), kEventCellColour,
                               kThinLine);
      }
      statistics.Add(object);
      continue;
    }
    if (view.mode == ThermalMode::Off) continue;
    // The image was painted when the object was read, with the grid of that time, and may be empty
    // or of another size. The copy below relies on this match: 80 x 60 cells are 4800 pixels and
    // 19200 bytes. Without it the image and marks are left out, while the statistics still count.
    if (object.image.size() == cells * 4) {
      const bool whole = view.mode == ThermalMode::WholePicture;
      // The region is passed uncut, so the image's cells keep their true places when part of the
      // region lies outside the cell; cutting the target would squeeze the whole grid into what
      // remains.
      const RECT target = whole ? picture_ : *mappedRegion;
      // The image's bytes B, G, R, A are the renderer's 32-bit pixels.
      std::vector<uint32_t> pixels(cells);
      // Copied rather than cast, because a byte buffer may not be read through a pointer to 32-bit
      // integers.
      std::memcpy(pixels.data(), object.image.data(), object.image.size());
      renderer_.DrawBitmap(&target, columns, rows, pixels.data(),
                           whole ? kWholePictureOpacity : kRegionOpacity);
      if (view.marks) Marks(object, target, columns, rows, view);
    }
    statistics.Add(object);
  }

  // Drawn after the loop so that the border lies over the event cells and images.
  if (events) {
    const auto square = Outline(*outline);
    renderer_.DrawPolyline(static_cast<int>(square.size()), square.data(), kRegionColour,
                           kThinLine);
  }
  // The optional is tested before it is read, and the minimum is then set as well. An empty one
  // means that no object drawn had a reading.
  if (statistics.maximum && *statistics.maximum > 0.0) {
    const std::string text = "MAX=" + FormatFixed(*statistics.maximum, 1) +
                             " C, MIN=" + FormatFixed(*statistics.minimum, 1) +
                             " C, AVG=" + FormatFixed(statistics.average, 1) + " C";
    const RECT rect = Shrunk(cell_, kTextInset);
    renderer_.DrawCellText(handle_, kTextFont, &rect, text, kBottomRight, kTextOutlined,
                           kTextNoLockAsked);
  }
}

void MetaPainter::Marks(const CJXWMetaThermalObject& object, const RECT& target, int32_t columns,
                        int32_t rows, const ThermalView& view) {
  // In 64 bits, since the product of columns and rows can pass the range of int32_t.
  const int64_t cells = int64_t{columns} * rows;
  // The reading under the cursor.
  if (view.cursor && Contains(target, *view.cursor)) {
    const POINT at = *view.cursor;
    // Kept as a fraction: 100 pixels over 80 columns are 1.25 each, so an offset of 50 pixels is
    // column 40. A whole-pixel width of 1 would name column 50.
    const double columnWidth = static_cast<double>(Width(target)) / columns;
    const double rowHeight = static_cast<double>(Height(target)) / rows;
    const auto column = static_cast<int64_t>((at.x - target.left) / columnWidth);
    const auto row = static_cast<int64_t>((at.y - target.top) / rowHeight);
    const int64_t index = row * columns + column;
    // The column has its own test because a column past the last would otherwise yield a valid
    // index in the next row. The row needs none, as the list's size bounds the index.
    if (column < columns && index >= 0 &&
        index < static_cast<int64_t>(object.temperatures.size())) {
      RECT rect{at.x + kReadingGap, at.y, at.x + kReadingGap + kReadingWidth, at.y + kMarkSize};
      // Shifting by gap and width together puts the reading to the left of the cursor. With the
      // target ending at 640 and the cursor at 620, the rectangle 635-695 becomes 560-620.
      if (at.x > target.right - (kReadingGap + kReadingWidth)) {
        rect.left -= kReadingGap + kReadingWidth;
        rect.right -= kReadingGap + kReadingWidth;
      }
      // In the last 20 pixels the reading moves above the cursor's height, so it does not run out
      // below the target.
      if (at.y > target.bottom - kMarkSize) {
        rect.top -= kMarkSize;
        rect.bottom -= kMarkSize;
      }
      const std::string text =
          "[" + FormatFixed(object.temperatures[static_cast<size_t>(index)], 1) + " C]";
      renderer_.DrawText(kTextFont, &rect, text, 0, kTextOutlined, kTextNoLockAsked);
    }
  }
  // The hottest and the coldest cell.
  for (const int32_t index : {object.GetMaxIndex(), object.GetMinIndex()}) {
    // The positions can be set separately from the temperatures and are kept when the list is
    // empty, so they are checked against the grid before use.
    if (index < 0 || index >= cells) continue;
    // The cell's top left corner, multiplied before dividing. On 80 x 60 cells, index 165 is
    // column 5 of row 2; over a target of 640 x 480 that lies 40 pixels right of and 16 below its
    // corner.
    const auto x = AsCoordinate(target.left + int64_t{Width(target)} * (index % columns) / columns);
    const auto y = AsCoordinate(target.top + int64_t{Height(target)} * (index / columns) / rows);
    if (!x || !y || !Contains(target, {*x, *y})) continue;
    RECT rect{*x, *y, *x + kMarkSize, *y + kMarkSize};
    uint32_t format = kTextVCenter;
    // Near the right side the square is moved to the left of the corner and its text aligned
    // right, so the "+" still stands next to the cell it marks.
    if (*x > target.right - kMarkSize) {
      rect.left -= kMarkSize;
      rect.right -= kMarkSize;
      format = kTextRight | kTextVCenter;
    }
    if (*y > target.bottom - kMarkSize) {
      rect.top -= kMarkSize;
      rect.bottom -= kMarkSize;
    }
    renderer_.DrawText(kTextFont, &rect, "+", format, kTextOutlined, kTextNoLockAsked);
  }
}

void MetaPainter::Boxes(const MetaFrame& frame) {
  const Base base{frame.baseWidth, frame.baseHeight};
  if (!base.HasSize()) return;
  // Boxes are mapped into an area slightly smaller than the picture, so the lines of a box that
  // covers the whole base fall inside the picture's edge.
  RECT area = Shrunk(picture_, 1);
  area.left += 1;
  area.top += 1;
  for (const MetaBox& box : frame.boxes) {
    auto rect = MapRect(area, base, box.left, box.top, box.right, box.bottom);
    if (!rect) continue;
    // Cut before the label is placed, because a label without room above the box is hung from this
    // bottom.
    rect->bottom = std::min(rect->bottom, cell_.bottom - 1);
    renderer_.DrawRectThin(&*rect, ArgbOf(box.colour));
    if (box.label.empty()) continue;
    const auto label = LabelRect(rect->left, rect->top, rect->bottom);
    if (label)
      renderer_.DrawText(kBoxFont, &*label, box.label, kLabelFormat, kTextOutlined,
                         kTextNoLockAsked);
  }
}

std::optional<RECT> MetaPainter::InCell(POINT from, POINT to) const {
  if (Contains(cell_, from) && Contains(cell_, to)) return RECT{from.x, from.y, to.x, to.y};
  // Beside means that both corners are past the same side; the right and bottom edges themselves
  // count as outside. Corners past opposite sides enclose the cell and must not be dropped: -50 to
  // 150 over a cell of 0 to 100 is cut to 0 to 100.
  const bool beside = (from.x < cell_.left && to.x < cell_.left) ||
                      (from.x >= cell_.right && to.x >= cell_.right) ||
                      (from.y < cell_.top && to.y < cell_.top) ||
                      (from.y >= cell_.bottom && to.y >= cell_.bottom);
  if (beside) return std::nullopt;
  return RECT{std::max(from.x, cell_.left), std::max(from.y, cell_.top),
              std::min(to.x, cell_.right), std::min(to.y, cell_.bottom)};
}

std::optional<RECT> MetaPainter::LabelRect(LONG left, LONG outlineTop, LONG outlineBottom) const {
  // For a picture starting at 0 and an outline from 10 to 50, the place above would start at -6,
  // so the label goes to 50-66 instead. If the picture ended at 60, there would be no label.
  RECT rect{left, outlineTop - kLabelHeight, picture_.right, outlineTop};
  if (rect.top < picture_.top) {
    rect.top = outlineBottom;
    rect.bottom = outlineBottom + kLabelHeight;
    if (rect.bottom > picture_.bottom) return std::nullopt;
  }
  return KeepStrokeInside(rect, direct3D11_ ? RendererKind::Direct3D11 : RendererKind::Direct3D9);
}

}  // namespace

void CLayoutList::DrawMetadata(int index) {
  // Held until the drawing is done, because the cell pointer and the cursor and PTZ state read
  // below belong to the layout.
  const Guard guard(layoutLock_);
  const RenderView view = View();
  // The index is checked before it is used to look up the cell and the channel.
  if (index < 0 || index >= kChannelCount || !renderer_) return;
  const CCell* cell = ChannelCellLocked(index);
  CChannel& channel = Channel(index);
  if (cell == nullptr || cell->zoom || !channel.metadataShown) return;
  const std::optional<TimedMeta> copy = channel.CopyMetadata();
  if (!copy) return;
  const int64_t pictureTime = SystemTimeToTime(channel.GetPictureTime());
  // Exactly two seconds apart is still drawn here, whereas DrawMetaFrame stops at two.
  if (SecondsApart(pictureTime, copy->time) > kMetaWindowSeconds) return;

  const RECT picture = channel.keepAspect ? FitPicture(cell->rect, channel.Picture()) : cell->rect;
  MetaPainter painter(*renderer_, channel.Cell(), cell->rect, picture,
                      static_cast<float>(view.chrome.borders.width));
  // The marks and the reading under the cursor are withheld while a PTZ mode or the zoom selection
  // is active; the thermal image itself stays.
  const ThermalView thermal{channel.thermalMode,
                            ptz_.mode == PtzMode::None && !view.chrome.selection.zoomMode,
                            thermalCursor_};
  for (const CJXWMetaItem& item : copy->meta.GetItems()) {
    // The shared pointer keeps the detail alive while the painter works on a reference to it.
    const std::shared_ptr<CJXWMetaItemDetail> detail = item.GetDetail();
    if (!detail) continue;
    // A detail is always of the kind that its item's type names.
    switch (detail->Kind()) {
      case MetaDetailKind::TextIn:
        painter.Text(static_cast<const CJXWMetaTextIn&>(*detail),
                     (view.chrome.textFlags & kOsdPictureSize) != 0);
        break;
      case MetaDetailKind::Object: {
        const auto& object = static_cast<const CJXWMetaObject&>(*detail);
        // An object is hidden only if both agree: the layout list hides marked objects and the
        // object carries the mark.
        if (!hideMarkedObjects_ || object.GetHideOnLive() == 0) painter.Object(object);
        break;
      }
      case MetaDetailKind::Thermal:
        painter.Thermal(static_cast<const CJXWMetaThermal&>(*detail), thermal);
        break;
      case MetaDetailKind::None: break;
    }
  }
}

void CLayoutList::DrawMetaFrame(int index) {
  const Guard guard(layoutLock_);
  const RenderView view = View();
  if (index < 0 || index >= kChannelCount || !renderer_) return;
  const CCell* cell = ChannelCellLocked(index);
  CChannel& channel = Channel(index);
  if (cell == nullptr || cell->zoom || !channel.metaFramesShown) return;
  int64_t frameTime = 0;
  // Looked at first and taken further down: a list that is invalid or too far from the picture's
  // time makes the method return before TakeMetaFrame is called.
  const std::shared_ptr<const MetaFrame> pending = channel.PendingMetaFrame(frameTime);
  if (!pending || !pending->valid) return;
  const int64_t pictureTime = SystemTimeToTime(channel.GetPictureTime());
  if (SecondsApart(pictureTime, frameTime) >= kMetaWindowSeconds) return;
  const std::shared_ptr<const MetaFrame> frame = channel.TakeMetaFrame();
  // The taken list gets its own test, and it is the one drawn; the pending one served for the
  // checks.
  if (!frame) return;

  const RECT picture = channel.keepAspect ? FitPicture(cell->rect, channel.Picture()) : cell->rect;
  MetaPainter painter(*renderer_, channel.Cell(), cell->rect, picture,
                      static_cast<float>(view.chrome.borders.width));
  painter.Boxes(*frame);
}

}  // namespace corvana
