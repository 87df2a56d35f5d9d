#include "foundation/xml/xml_tree.h"

namespace corvana {

void XmlTreeBuilder::XmlAddChild(std::string_view name, std::span<const XmlAttribute> attributes) {
  XmlNode& node = started_ ? arena_.nodes.emplace_back() : root_;
  node.name = name;
  if (!attributes.empty()) {
    node.attributes = arena_.attributeLists.emplace_back(attributes.begin(), attributes.end());
  }
  if (started_) {
    OpenElement& parent = open_.back();
    node.parent = parent.node;
    node.offset = parent.node->text.size();
    XmlInsertNode(parent, node);
  }
  started_ = true;
  open_.push_back({&node});
}

// Children arrive in document order, so a new one always goes at the end of its chains. The last
// child ends the chain of its name; the map remembers the ends of the other names, and is needed
// only where names alternate.
void XmlTreeBuilder::XmlInsertNode(OpenElement& parent, XmlNode& node) {
  XmlNode* groupEnd = nullptr;
  if (!parent.lastChild) {
    parent.node->child = &node;
  } else {
    parent.lastChild->ordered = &node;
    if (parent.lastChild->name == node.name) {
      groupEnd = parent.lastChild;
    } else {
      groupEnds_[{parent.node, parent.lastChild->name}] = parent.lastChild;
      const auto found = groupEnds_.find({parent.node, node.name});
      if (found != groupEnds_.end()) groupEnd = found->second;
    }
  }
  parent.lastChild = &node;

  if (groupEnd) {
    groupEnd->next = &node;
  } else {
    if (parent.lastGroup) parent.lastGroup->sibling = &node;
    parent.lastGroup = &node;
  }
}

void XmlTreeBuilder::XmlAppendText(XmlText piece) {
  if (piece.text.empty()) return;
  OpenElement& element = open_.back();
  XmlNode& node = *element.node;
  if (node.text.empty()) {
    node.text = piece.text;
    if (piece.owned) node.flags |= kXmlTextOwned;
    return;
  }
  if (!element.textCopy) element.textCopy = &arena_.texts.emplace_back(node.text);
  element.textCopy->append(piece.text);
  node.text = *element.textCopy;
  node.flags |= kXmlTextOwned;
}

}  // namespace corvana
