#pragma once

// What a camera's video analysis found in a picture: texts, objects with their outlines, and
// thermal measurements, as one channel's metadata root holds them. Each class writes itself into a
// serialisation tree with its value names in mixed case, and reads itself from a tree whose value
// names are in lower case (a source lower-cases them as it fills the tree); node names match in
// any letter case.
//
// The classes take no lock: a channel guards its root with its text lock, and the drawing works on
// a copy.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/serialization_info.h"

namespace corvana {

// The kind of detail that an item's type names; 2 names none.
enum class MetaDetailKind : uint32_t { None = 0, Thermal = 1, TextIn = 3, Object = 4 };

MetaDetailKind DetailKindOf(std::string_view type);

class CJXWMetaDataPoint : public CSerializable {
 public:
  CJXWMetaDataPoint() = default;
  CJXWMetaDataPoint(int32_t x, int32_t y) : x_(x), y_(y) {}

  std::string GetName() const override { return "Point"; }
  void Serialize(CSerializationInfo& info) const override;
  void Deserialize(const CSerializationInfo& info) override;

  int32_t GetX() const { return x_; }
  void SetX(int32_t x) { x_ = x; }
  int32_t GetY() const { return y_; }
  void SetY(int32_t y) { y_ = y; }

 private:
  int32_t x_ = 0;
  int32_t y_ = 0;
};

using MetaPoints = std::vector<CJXWMetaDataPoint>;

// What an item holds, by its kind. Every kind writes and reads the node "Detail".
class CJXWMetaItemDetail : public CSerializable {
 public:
  std::string GetName() const override { return "Detail"; }
  void Serialize(CSerializationInfo& /*info*/) const override {}
  void Deserialize(const CSerializationInfo& /*info*/) override {}

  virtual MetaDetailKind Kind() const = 0;
  // Copies into a detail of the same class; a target of another class is left alone.
  virtual void CopyTo(CJXWMetaItemDetail* target) const = 0;
};

class CJXWMetaTextIn final : public CJXWMetaItemDetail {
 public:
  void Serialize(CSerializationInfo& info) const override;
  void Deserialize(const CSerializationInfo& info) override;
  MetaDetailKind Kind() const override { return MetaDetailKind::TextIn; }
  void CopyTo(CJXWMetaItemDetail* target) const override;

  const std::string& GetText() const { return text_; }
  void SetText(std::string_view text) { text_ = text; }

 private:
  std::string text_;
};

// A detected object: an outline ("rect" from two corners, or "polygon") in a space of
// BaseWidth x BaseHeight, its colour as 0x00BBGGRR, a label and an optional image.
class CJXWMetaObject final : public CJXWMetaItemDetail {
 public:
  void Serialize(CSerializationInfo& info) const override;
  void Deserialize(const CSerializationInfo& info) override;
  MetaDetailKind Kind() const override { return MetaDetailKind::Object; }
  void CopyTo(CJXWMetaItemDetail* target) const override;

  const std::string& GetObjectType() const { return objectType_; }
  void SetObjectType(std::string_view type) { objectType_ = type; }
  int32_t GetBaseWidth() const { return baseWidth_; }
  void SetBaseWidth(int32_t width) { baseWidth_ = width; }
  int32_t GetBaseHeight() const { return baseHeight_; }
  void SetBaseHeight(int32_t height) { baseHeight_ = height; }
  uint32_t GetColor() const { return color_; }
  void SetColor(uint32_t color) { color_ = color; }
  const std::string& GetKind() const { return kind_; }
  void SetKind(std::string_view kind) { kind_ = kind; }
  int32_t GetHideOnLive() const { return hideOnLive_; }
  void SetHideOnLive(int32_t hide) { hideOnLive_ = hide; }
  // In the multibyte code page.
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string_view description) { description_ = description; }
  const std::string& GetImageFormat() const { return imageFormat_; }
  void SetImageFormat(std::string_view format) { imageFormat_ = format; }
  const std::string& GetImageData() const { return imageData_; }
  void SetImageData(std::string_view data) { imageData_ = data; }
  MetaPoints& GetPoints() { return points_; }
  const MetaPoints& GetPoints() const { return points_; }
  void SetPoints(const MetaPoints& points) { points_ = points; }

 private:
  std::string objectType_;
  int32_t baseWidth_ = 0;
  int32_t baseHeight_ = 0;
  uint32_t color_ = 0;
  std::string kind_;
  int32_t hideOnLive_ = 0;
  std::string description_;
  MetaPoints points_;
  std::string imageFormat_;
  std::string imageData_;
  // Set when an image was read; only then is the image written again.
  bool hasImage_ = false;
};

// One finding: its type and the detail of the kind that the type names. Copies get a detail of
// their own.
class CJXWMetaItem final : public CSerializable {
 public:
  CJXWMetaItem() = default;
  // With an empty detail of the kind that the type names.
  explicit CJXWMetaItem(std::string_view type) { SetType(type); }
  CJXWMetaItem(const CJXWMetaItem& other);
  CJXWMetaItem& operator=(const CJXWMetaItem& other);
  CJXWMetaItem(CJXWMetaItem&&) noexcept = default;
  CJXWMetaItem& operator=(CJXWMetaItem&&) noexcept = default;
  ~CJXWMetaItem() override = default;

  std::string GetName() const override { return "MetaItem"; }
  void Serialize(CSerializationInfo& info) const override;
  void Deserialize(const CSerializationInfo& info) override;

  const std::string& GetType() const { return type_; }
  // A type of another kind replaces the detail with an empty one of that kind (or none), so the
  // detail is always of the class its type names.
  void SetType(std::string_view type);
  std::shared_ptr<CJXWMetaItemDetail> GetDetail() const { return detail_; }
  MetaDetailKind GetDetailKind() const { return DetailKindOf(type_); }

  // None for a kind that names no detail.
  static std::shared_ptr<CJXWMetaItemDetail> CreateDetail(MetaDetailKind kind);

 private:
  std::string type_;
  std::shared_ptr<CJXWMetaItemDetail> detail_;
};

using MetaItems = std::vector<CJXWMetaItem>;

// A channel's metadata: the source's version and time texts, which the library does not read,
// and the items.
class CJXWMeta final : public CSerializable {
 public:
  std::string GetName() const override { return "Meta"; }
  void Serialize(CSerializationInfo& info) const override;
  // Replaces the items only when the tree has a list of them.
  void Deserialize(const CSerializationInfo& info) override;

  const std::string& GetVersion() const { return version_; }
  void SetVersion(std::string_view version) { version_ = version; }
  const std::string& GetTime() const { return time_; }
  void SetTime(std::string_view time) { time_ = time; }
  const std::string& GetUTCTime() const { return utcTime_; }
  void SetUTCTime(std::string_view time) { utcTime_ = time; }
  MetaItems& GetItems() { return items_; }
  const MetaItems& GetItems() const { return items_; }
  void SetItems(const MetaItems& items) { items_ = items; }

 private:
  std::string version_;
  std::string time_;
  std::string utcTime_;
  MetaItems items_;
};

}  // namespace corvana
