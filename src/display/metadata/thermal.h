#pragma once

// A thermal camera's measurements: a region laid over the picture as a grid of UnitWidth x
// UnitHeight cells, and objects that each carry a temperature and an event flag per cell. Reading
// an object computes its statistics from its temperatures and paints the grid in false colour.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/metadata/meta.h"

namespace corvana {

struct PaletteColour {
  uint8_t red, green, blue;
};
inline constexpr size_t kThermalPaletteSize = 256;
// From dark blue through blue, cyan and green to yellow, orange and red, ending in pink and
// near-white.
extern const std::array<PaletteColour, kThermalPaletteSize> kThermalPalette;

// Paints width x height values, row by row, as pixels of the bytes B, G, R, 255: min is the
// palette's first row and max its last. False, and nothing written, when max is not above min or
// there are fewer values or bytes than the grid needs.
bool ThermalFalseColour(std::span<const double> values, double max, double min, int width,
                        int height, std::span<uint8_t> out);

class CJXWMetaDataRegion final : public CSerializable {
 public:
  std::string GetName() const override { return "Region"; }
  void Serialize(CSerializationInfo& info) const override;
  void Deserialize(const CSerializationInfo& info) override;

  const std::string& GetKind() const { return kind_; }
  void SetKind(std::string_view kind) { kind_ = kind; }
  const std::string& GetRegionName() const { return name_; }
  void SetRegionName(std::string_view name) { name_ = name; }
  // The outline's kind; the drawing knows "rect".
  const std::string& GetType() const { return type_; }
  void SetType(std::string_view type) { type_ = type; }
  MetaPoints& GetPoints() { return points_; }
  const MetaPoints& GetPoints() const { return points_; }
  void SetPoints(const MetaPoints& points) { points_ = points; }
  int32_t GetUnitWidth() const { return unitWidth_; }
  void SetUnitWidth(int32_t columns) { unitWidth_ = columns; }
  int32_t GetUnitHeight() const { return unitHeight_; }
  void SetUnitHeight(int32_t rows) { unitHeight_ = rows; }
  double GetThreshold() const { return threshold_; }
  void SetThreshold(double threshold) { threshold_ = threshold; }
  double GetThreshold2() const { return threshold_; }
  void SetThreshold2(double threshold) { threshold_ = threshold; }
  double GetThresholdLow() const { return thresholdLow_; }
  void SetThresholdLow(double threshold) { thresholdLow_ = threshold; }
  const std::string& GetParam() const { return param_; }
  void SetParam(std::string_view param) { param_ = param; }

 private:
  std::string kind_;
  std::string name_;
  std::string type_;
  MetaPoints points_;
  int32_t unitWidth_ = 0;
  int32_t unitHeight_ = 0;
  double threshold_ = 0.0;
  double thresholdLow_ = 0.0;
  std::string param_;
};

class CJXWMetaThermalObject final : public CSerializable {
 public:
  // What UseData holds, exactly, when the temperatures are shown; anything else shows the events.
  static constexpr std::string_view kShowTemperatures = "Temperature";
  // The statistics of an empty temperature list.
  static constexpr double kNoMaximum = -1000.0;
  static constexpr double kNoMinimum = 1000.0;

  std::string GetName() const override { return "Object"; }
  void Serialize(CSerializationInfo& info) const override;
  // Also parses the temperatures.
  void Deserialize(const CSerializationInfo& info) override;

  const std::string& GetType() const { return type_; }
  void SetType(std::string_view type) { type_ = type; }
  const std::string& GetObjectName() const { return name_; }
  void SetObjectName(std::string_view name) { name_ = name; }
  // Decimal integers joined by ","; 1 marks an event in that cell.
  const std::string& GetEventData() const { return eventData_; }
  void SetEventData(std::string_view data) { eventData_ = data; }
  // Decimal numbers with a point joined by ",", row by row.
  const std::string& GetTemperature() const { return temperature_; }
  void SetTemperature(std::string_view temperature) { temperature_ = temperature; }
  const std::string& GetUseData() const { return useData_; }
  void SetUseData(std::string_view useData) { useData_ = useData; }
  double GetTempMin() const { return tempMin_; }
  void SetTempMin(double value) { tempMin_ = value; }
  double GetTempMax() const { return tempMax_; }
  void SetTempMax(double value) { tempMax_ = value; }
  double GetTempAvg() const { return tempAvg_; }
  void SetTempAvg(double value) { tempAvg_ = value; }
  int32_t GetMaxIndex() const { return maxIndex_; }
  void SetMaxIndex(int32_t index) { maxIndex_ = index; }
  int32_t GetMinIndex() const { return minIndex_; }
  void SetMinIndex(int32_t index) { minIndex_ = index; }

  // Whether the statistics describe at least one temperature.
  bool HasMeasurement() const { return tempMin_ <= tempMax_; }

  // Fills the parsed temperatures and their statistics from the Temperature text. An empty list
  // gives a maximum of kNoMaximum, a minimum of kNoMinimum and an average of 0, and keeps the two
  // positions.
  void ParseTemperatures();
  std::vector<int32_t> GetEventList() const;
  bool HasEvent() const;
  // Paints the image of a grid of width x height cells; an empty grid, or a temperature count of
  // another size, leaves it as it is.
  void BuildImage(int32_t width, int32_t height);

  // Parsed by ParseTemperatures; painted by BuildImage, 4 bytes (B, G, R, A) a cell.
  std::vector<double> temperatures;
  std::vector<uint8_t> image;

 private:
  std::string type_;
  std::string name_;
  std::string eventData_;
  std::string temperature_;
  std::string useData_;
  double tempMin_ = 0.0;
  double tempMax_ = 0.0;
  double tempAvg_ = 0.0;
  int32_t maxIndex_ = 0;
  int32_t minIndex_ = 0;
};

using ThermalObjects = std::vector<CJXWMetaThermalObject>;

// The thermal detail of an item: the region's points lie in a space of BaseWidth x BaseHeight.
class CJXWMetaThermal final : public CJXWMetaItemDetail {
 public:
  void Serialize(CSerializationInfo& info) const override;
  // The objects' images are painted with the region's grid as read so far.
  void Deserialize(const CSerializationInfo& info) override;
  MetaDetailKind Kind() const override { return MetaDetailKind::Thermal; }
  void CopyTo(CJXWMetaItemDetail* target) const override;

  int32_t GetBaseWidth() const { return baseWidth_; }
  void SetBaseWidth(int32_t width) { baseWidth_ = width; }
  int32_t GetBaseHeight() const { return baseHeight_; }
  void SetBaseHeight(int32_t height) { baseHeight_ = height; }
  CJXWMetaDataRegion& GetRegion() { return region_; }
  const CJXWMetaDataRegion& GetRegion() const { return region_; }
  void SetRegion(const CJXWMetaDataRegion& region) { region_ = region; }
  ThermalObjects& GetObjects() { return objects_; }
  const ThermalObjects& GetObjects() const { return objects_; }
  void SetObjects(const ThermalObjects& objects) { objects_ = objects; }

 private:
  int32_t baseWidth_ = 0;
  int32_t baseHeight_ = 0;
  CJXWMetaDataRegion region_;
  ThermalObjects objects_;
};

}  // namespace corvana
