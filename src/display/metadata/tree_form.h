#pragma once

// How the metadata classes meet the serialisation tree: values read by their lower-case names,
// numbers with a point whatever the host's locale, lists of elements one node each, and children
// hung under a node in their order.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/records/serialization_info.h"
#include "foundation/text/strings.h"

namespace corvana::meta_tree {

// Whether a node is the one a class writes, letter case aside.
inline bool IsNode(const CSerializationInfo& info, std::string_view name) {
  return EqualsIgnoreCase(info.Name(), name);
}

inline std::string Text(const CSerializationInfo& info, std::string_view name) {
  return std::string(info.GetValue(name));
}

inline int32_t Integer(const CSerializationInfo& info, std::string_view name) {
  return ParseInt(info.GetValue(name));
}

// Written with "%u", so read back over the whole unsigned range.
uint32_t Unsigned(const CSerializationInfo& info, std::string_view name);

inline double Number(const CSerializationInfo& info, std::string_view name) {
  return ParseDouble(info.GetValue(name));
}

// The next child of a node being written: the first one, then a sibling of the newest.
class ChildWriter {
 public:
  explicit ChildWriter(CSerializationInfo& parent) : parent_(parent) {}

  CSerializationInfo& Next(std::string_view name) {
    newest_ = newest_ == nullptr ? &parent_.GetChild() : &newest_->AddSibling();
    newest_->SetName(name);
    return *newest_;
  }

 private:
  CSerializationInfo& parent_;
  CSerializationInfo* newest_ = nullptr;
};

// The elements as children of the list's node, one node each.
template <typename Element>
void WriteList(CSerializationInfo& list, const std::vector<Element>& elements) {
  ChildWriter children(list);
  for (const Element& element : elements) element.Serialize(children.Next(element.GetName()));
}

// One element per child of the list's node, each made new and read from its node.
template <typename Element>
std::vector<Element> ReadList(const CSerializationInfo& list) {
  std::vector<Element> elements;
  for (const CSerializationInfo* node = list.Child(); node != nullptr; node = node->Next()) {
    Element element;
    element.Deserialize(*node);
    elements.push_back(std::move(element));
  }
  return elements;
}

}  // namespace corvana::meta_tree
