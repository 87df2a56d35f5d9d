/*
 * Moves a channel's metadata between its objects and a serialisation tree, from the root through
 * the items to each item's detail. An item's type text decides which detail class is created, so
 * it has to be known before the detail is read or copied. Reading a node of another name leaves
 * the object unchanged, and lists that are absent from a tree leave the earlier ones in place.
 */
#include "display/metadata/meta.h"

#include <array>

#include "display/metadata/thermal.h"
#include "display/metadata/tree_form.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

using meta_tree::ChildWriter;
using meta_tree::Integer;
using meta_tree::IsNode;
using meta_tree::Text;

struct DetailType {
  std::string_view type;
  MetaDetailKind kind;
};
constexpr std::array<DetailType, 3> kDetailTypes = {{
    {"thermal", MetaDetailKind::Thermal},
    {"textin", MetaDetailKind::TextIn},
    {"object", MetaDetailKind::Object},
}};

// Builds a new detail of the given kind and lets the source fill it, since the source's class is
// known only through its virtual CopyTo. No detail gives null.
std::shared_ptr<CJXWMetaItemDetail> CopyOf(const std::shared_ptr<CJXWMetaItemDetail>& detail,
                                           MetaDetailKind kind) {
  if (!detail) return nullptr;
  std::shared_ptr<CJXWMetaItemDetail> copy = CJXWMetaItem::CreateDetail(kind);
  if (copy) detail->CopyTo(copy.get());
  return copy;
}

}  // namespace

// Matches in any letter case, so "TextIn" and "textin" are one kind; an unknown or empty type
// gives None.
MetaDetailKind DetailKindOf(std::string_view type) {
  for (const DetailType& entry : kDetailTypes) {
    if (EqualsIgnoreCase(type, entry.type)) return entry.kind;
  }
  return MetaDetailKind::None;
}

void CJXWMetaDataPoint::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValueInt("X", x_);
  info.AddValueInt("Y", y_);
}

void CJXWMetaDataPoint::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  x_ = Integer(info, "x");
  y_ = Integer(info, "y");
}

void CJXWMetaTextIn::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("text", text_);
}

void CJXWMetaTextIn::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  text_ = Text(info, "text");
}

void CJXWMetaTextIn::CopyTo(CJXWMetaItemDetail* target) const {
  // The cast gives null for another class and for a null target, and then nothing is copied.
  if (auto* text = dynamic_cast<CJXWMetaTextIn*>(target)) *text = *this;
}

void CJXWMetaObject::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("ObjectType", objectType_);
  info.AddValueInt("BaseWidth", baseWidth_);
  info.AddValueInt("BaseHeight", baseHeight_);
  info.AddColor(color_);
  info.AddValue("Kind", kind_);
  // Any value but 0 is written as "1", so a 5 comes back as 1.
  info.AddValue("HideOnLive", hideOnLive_ != 0 ? "1" : "0");
  info.AddValue("Description", description_);
  ChildWriter children(info);
  if (!points_.empty()) meta_tree::WriteList(children.Next("Points"), points_);
  // This node is written even without an image, with both values empty; reading such a node does
  // not set hasImage_.
  CSerializationInfo& image = children.Next("Image");
  image.AddValue("Format", hasImage_ ? imageFormat_ : std::string());
  image.AddValue("Data", hasImage_ ? imageData_ : std::string());
}

void CJXWMetaObject::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  objectType_ = Text(info, "objecttype");
  baseWidth_ = Integer(info, "basewidth");
  baseHeight_ = Integer(info, "baseheight");
  color_ = meta_tree::Unsigned(info, "color");
  kind_ = Text(info, "kind");
  hideOnLive_ = Integer(info, "hideonlive");
  // Sources send the description in UTF-8.
  description_ = Text(info, "description");
  if (!description_.empty()) description_ = Utf8ToAnsi(description_);
  for (const CSerializationInfo* child = info.Child(); child != nullptr; child = child->Next()) {
    if (IsNode(*child, "points")) {
      // Replaces the whole outline; a tree without this node keeps the points from before.
      points_ = meta_tree::ReadList<CJXWMetaDataPoint>(*child);
    } else if (IsNode(*child, "image")) {
      imageFormat_ = Text(*child, "format");
      imageData_ = Text(*child, "data");
      if (!imageData_.empty()) hasImage_ = true;
    }
  }
}

void CJXWMetaObject::CopyTo(CJXWMetaItemDetail* target) const {
  if (auto* object = dynamic_cast<CJXWMetaObject*>(target)) *object = *this;
}

// Copying the pointer alone would let two items share one detail, and a change to one would show
// in the other.
CJXWMetaItem::CJXWMetaItem(const CJXWMetaItem& other)
    : type_(other.type_), detail_(CopyOf(other.detail_, other.GetDetailKind())) {}

CJXWMetaItem& CJXWMetaItem::operator=(const CJXWMetaItem& other) {
  if (this != &other) {
    type_ = other.type_;
    detail_ = CopyOf(other.detail_, other.GetDetailKind());
  }
  return *this;
}

void CJXWMetaItem::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("Type", type_);
  if (detail_) detail_->Serialize(info.GetChild());
}

void CJXWMetaItem::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  type_ = Text(info, "type");
  // Dropped first, so that a node without a child ends with no detail rather than the one of an
  // earlier type.
  detail_.reset();
  if (const CSerializationInfo* child = info.Child()) {
    // The type read above selects the class, so these steps cannot change places. Only the first
    // child is read as the detail.
    detail_ = CreateDetail(GetDetailKind());
    if (detail_) detail_->Deserialize(*child);
  }
}

void CJXWMetaItem::SetType(std::string_view type) {
  type_ = type;
  const MetaDetailKind kind = GetDetailKind();
  // A detail of the same kind stays with its contents: changing "object" to "Object" loses
  // nothing, while changing it to "textin" starts with an empty text.
  if (!detail_ || detail_->Kind() != kind) detail_ = CreateDetail(kind);
}

std::shared_ptr<CJXWMetaItemDetail> CJXWMetaItem::CreateDetail(MetaDetailKind kind) {
  switch (kind) {
    case MetaDetailKind::Thermal: return std::make_shared<CJXWMetaThermal>();
    case MetaDetailKind::TextIn: return std::make_shared<CJXWMetaTextIn>();
    case MetaDetailKind::Object: return std::make_shared<CJXWMetaObject>();
    case MetaDetailKind::None: break;
  }
  return nullptr;
}

void CJXWMeta::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  info.AddValue("Version", version_);
  info.AddValue("Time", time_);
  info.AddValue("UTCTime", utcTime_);
  // An empty list writes no node at all, so reading that tree into a root that has items keeps
  // them.
  if (!items_.empty()) {
    CSerializationInfo& list = info.GetChild();
    list.SetName("MetaItems");
    meta_tree::WriteList(list, items_);
  }
}

void CJXWMeta::Deserialize(const CSerializationInfo& info) {
  if (!IsNode(info, GetName())) return;
  version_ = Text(info, "version");
  time_ = Text(info, "time");
  utcTime_ = Text(info, "utctime");
  for (const CSerializationInfo* child = info.Child(); child != nullptr; child = child->Next()) {
    // Should a tree hold several lists, the last one read replaces the others.
    if (IsNode(*child, "metaitems")) items_ = meta_tree::ReadList<CJXWMetaItem>(*child);
  }
}

}  // namespace corvana
