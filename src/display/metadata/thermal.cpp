/*
 * Reads and writes thermal measurements and turns each object's temperatures into a false colour
 * picture. The comma-separated text is the source: the list, its extremes and its average are
 * worked out from it, and the picture is built from those. The size of the picture comes from the
 * region's unit width and height, so the region has to be read before the objects.
 */
#include "display/metadata/thermal.h"

#include <algorithm>
#include <cmath>

#include "display/metadata/tree_form.h"
#include "foundation/text/tokens.h"

namespace corvana {
namespace {

using meta_tree::ChildWriter;
using meta_tree::Integer;
using meta_tree::IsNode;
using meta_tree::Number;
using meta_tree::Text;

constexpr std::string_view kListSeparator = ",";
// The highest valid palette index, to which hotter values are held.
constexpr int kLastRow = static_cast<int>(kThermalPaletteSize) - 1;

// 0 for a grid without cells.
size_t CellCount(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

// Spreads the values from min to max over steps 0 to 255 and writes four bytes for each cell. With
// min 20 and max 30 the scale is 25.5, so 25 gives 127.5 and takes row 127, if the palette reaches
// that far. When it returns false, nothing has been written to out.
bool ThermalFalseColour(std::span<const double> values, double max, double min, int width,
                        int height, std::span<uint8_t> out) {
  const size_t cells = CellCount(width, height);
  // The range is taken in single precision, as the scale is.
  const auto range = static_cast<float>(max - min);
  // Written as a negation so that a range that is no number is refused along with a flat or
  // reversed one; a flat range would divide by zero below.
  if (!(range > 0.0F) || values.size() < cells || out.size() / 4 < cells) return false;
  const float scale = 255.0F / range;
  for (size_t cell = 0; cell < cells; ++cell) {
    const double step = (values[cell] - min) * static_cast<double>(scale);
    // Below 0, and what is no number, is the first row.
    const int row = step >= 0.0 ? static_cast<int>(std::min(step, double{kLastRow})) : 0;
    const PaletteColour& colour = kThermalPalette[static_cast<size_t>(row)];
    uint8_t* const pixel = &out[cell * 4];
    // The byte order is blue, green, red, alpha, with every pixel opaque.
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
    pixel[3] = 0xFF;
  }
  return true;
}

void CJXWMetaDataRegion::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("Kind", kind_);
  info.AddValue("Name", name_);
  info.AddValue("Type", type_);
  if (!points_.empty()) {
    CSerializationInfo& list = info.GetChild();
    list.SetName("Points");
    meta_tree::WriteList(list, points_);
  }
  info.AddValueInt("UnitWidth", unitWidth_);
  info.AddValueInt("UnitHeight", unitHeight_);
  info.AddValueDouble("Threshold", threshold_);
  info.AddValueDouble("ThresholdLow", thresholdLow_);
  info.AddValue("Param", param_);
}

void CJXWMetaDataRegion::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  kind_ = Text(info, "kind");
  name_ = Text(info, "name");
  type_ = Text(info, "type");
  for (const CSerializationInfo* child = info.Child(); child != nullptr; child = child->Next()) {
    // Without such a node the points from before stay, while the plain values below are read anew
    // each time.
    if (IsNode(*child, "points")) points_ = meta_tree::ReadList<CJXWMetaDataPoint>(*child);
  }
  unitWidth_ = Integer(info, "unitwidth");
  unitHeight_ = Integer(info, "unitheight");
  threshold_ = Number(info, "threshold");
  thresholdLow_ = Number(info, "thresholdlow");
  param_ = Text(info, "param");
}

void CJXWMetaThermalObject::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("Type", type_);
  info.AddValue("Name", name_);
  info.AddValue("EventData", eventData_);
  // The temperatures go out as the text they came in, not from the parsed list, and the picture is
  // not written.
  info.AddValue("Temperature", temperature_);
  info.AddValue("UseData", useData_);
  info.AddValueDouble("TempMin", tempMin_);
  info.AddValueDouble("TempMax", tempMax_);
  info.AddValueDouble("TempAvg", tempAvg_);
}

void CJXWMetaThermalObject::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  type_ = Text(info, "type");
  name_ = Text(info, "name");
  eventData_ = Text(info, "eventdata");
  temperature_ = Text(info, "temperature");
  useData_ = Text(info, "usedata");
  // The statistics in the tree are the sender's; they follow from the list.
  ParseTemperatures();
}

// Rebuilds the list and its statistics from the text: "20,30,25" gives a minimum of 20 at position
// 0, a maximum of 30 at position 1 and an average of 25.
void CJXWMetaThermalObject::ParseTemperatures() {
  temperatures.clear();
  for (const std::string& piece : CStrList(temperature_, kListSeparator)) {
    const double value = ParseDouble(piece);
    // A piece that is no number counts as 0 instead of being dropped, as a missing entry would
    // shift all later ones to the wrong cell.
    temperatures.push_back(std::isnan(value) ? 0.0 : value);
  }
  // Without this case the code below would read through the end iterator and divide by zero.
  if (temperatures.empty()) {
    tempMax_ = kNoMaximum;
    tempMin_ = kNoMinimum;
    tempAvg_ = 0.0;
    return;
  }
  // Ties keep the first position.
  const auto lowest = std::min_element(temperatures.begin(), temperatures.end());
  const auto highest = std::max_element(temperatures.begin(), temperatures.end());
  tempMin_ = *lowest;
  tempMax_ = *highest;
  minIndex_ = static_cast<int32_t>(lowest - temperatures.begin());
  maxIndex_ = static_cast<int32_t>(highest - temperatures.begin());
  double sum = 0.0;
  for (const double value : temperatures) sum += value;
  tempAvg_ = sum / static_cast<double>(temperatures.size());
}

std::vector<int32_t> CJXWMetaThermalObject::GetEventList() const {
  std::vector<int32_t> events;
  for (const std::string& piece : CStrList(eventData_, kListSeparator)) {
    events.push_back(ParseInt(piece));
  }
  return events;
}

bool CJXWMetaThermalObject::HasEvent() const {
  const std::vector<int32_t> events = GetEventList();
  // Compares whole numbers, so "0,1" has an event while "0,10" has none.
  return std::find(events.begin(), events.end(), 1) != events.end();
}

// Needs exactly one temperature for each cell: a region of 4 by 2 units takes 8 values and gives
// 32 bytes. With any other count the image stays as it was.
void CJXWMetaThermalObject::BuildImage(int32_t width, int32_t height) {
  const size_t cells = CellCount(width, height);
  if (cells == 0 || temperatures.size() != cells) return;
  // Sized here because the colouring checks for room but does not make it. If all temperatures are
  // equal it writes nothing, and the picture stays all zero, alpha included.
  image.assign(cells * 4, 0);
  ThermalFalseColour(temperatures, tempMax_, tempMin_, width, height, image);
}

void CJXWMetaThermal::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValueInt("BaseWidth", baseWidth_);
  info.AddValueInt("BaseHeight", baseHeight_);
  ChildWriter children(info);
  // The region goes before the objects because reading follows the order of the children and needs
  // the unit sizes first.
  region_.Serialize(children.Next(region_.GetName()));
  if (!objects_.empty()) meta_tree::WriteList(children.Next("Objects"), objects_);
}

void CJXWMetaThermal::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  baseWidth_ = Integer(info, "basewidth");
  baseHeight_ = Integer(info, "baseheight");
  // In the children's order: a region after the objects comes too late for their images.
  for (const CSerializationInfo* child = info.Child(); child != nullptr; child = child->Next()) {
    if (IsNode(*child, region_.GetName())) {
      region_.Deserialize(*child);
    } else if (IsNode(*child, "objects")) {
      objects_.clear();
      for (const CSerializationInfo* node = child->Child(); node != nullptr; node = node->Next()) {
        CJXWMetaThermalObject object;
        object.Deserialize(*node);
        // Comes after Deserialize, which has filled the list and the range that the picture is
        // built from.
        object.BuildImage(region_.GetUnitWidth(), region_.GetUnitHeight());
        objects_.push_back(std::move(object));
      }
    }
  }
}

void CJXWMetaThermal::CopyTo(CJXWMetaItemDetail* target) const {
  // The objects bring their finished pictures along, so the copy builds none again.
  if (auto* thermal = dynamic_cast<CJXWMetaThermal*>(target)) *thermal = *this;
}

}  // namespace corvana
