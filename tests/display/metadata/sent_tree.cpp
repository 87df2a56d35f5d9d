/*
 * Builds, copies and prints the serialization trees that the metadata tests compare. Each job is a
 * recursive walk that handles a node's name and values first and then its children, from the first
 * along the sibling links. A node keeps its values by position and their names in a separate
 * index, so the walks that read a tree first put the names back in order.
 */
#include "display/metadata/sent_tree.h"

#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

// The value names by position.
std::vector<std::string> NamesOf(const CSerializationInfo& node) {
  // The index maps a name to a list of positions, so a name used twice fills two places.
  std::vector<std::string> names(node.Values().size());
  for (const auto& [name, positions] : node.Index()) {
    for (const int32_t position : positions) names[static_cast<size_t>(position)] = name;
  }
  return names;
}

void CopyLowered(const CSerializationInfo& from, CSerializationInfo& to) {
  to.SetName(from.Name());
  const std::vector<std::string> names = NamesOf(from);
  // Adding by position keeps the values in their order; node names and the values themselves keep
  // their letter case.
  for (size_t i = 0; i < names.size(); ++i) to.AddValue(ToLower(names[i]), from.Values()[i]);
  CSerializationInfo* previous = nullptr;
  for (const CSerializationInfo* child = from.Child(); child != nullptr; child = child->Next()) {
    // Only the first child hangs from the parent; each later one is linked to the child before it,
    // which keeps the order.
    previous = previous == nullptr ? &to.GetChild() : &previous->AddSibling();
    CopyLowered(*child, *previous);
  }
}

void Fill(const NodeShape& shape, CSerializationInfo& node) {
  node.SetName(shape.name);
  for (const auto& [name, value] : shape.values) node.AddValue(name, value);
  CSerializationInfo* previous = nullptr;
  for (const NodeShape& child : shape.children) {
    previous = previous == nullptr ? &node.GetChild() : &previous->AddSibling();
    Fill(child, *previous);
  }
}

}  // namespace

// Gives, for example, "Points()[Point(X=1 Y=2) Point(X=3 Y=4)]"; a node without children ends at
// the round bracket.
std::string Outline(const CSerializationInfo& node) {
  std::string text = node.Name() + "(";
  const std::vector<std::string> names = NamesOf(node);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += " ";
    text += names[i] + "=" + node.Values()[i];
  }
  text += ")";
  if (node.Child() != nullptr) {
    text += "[";
    for (const CSerializationInfo* child = node.Child(); child != nullptr; child = child->Next()) {
      if (child != node.Child()) text += " ";
      text += Outline(*child);
    }
    text += "]";
  }
  return text;
}

// The caller owns the result, a separate tree; the written one is left as it was.
std::unique_ptr<CSerializationInfo> AsSent(const CSerializationInfo& written) {
  auto sent = std::make_unique<CSerializationInfo>();
  CopyLowered(written, *sent);
  return sent;
}

std::unique_ptr<CSerializationInfo> Build(const NodeShape& shape) {
  auto node = std::make_unique<CSerializationInfo>();
  Fill(shape, *node);
  return node;
}

}  // namespace corvana::test
