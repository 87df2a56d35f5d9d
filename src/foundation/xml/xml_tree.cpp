#include "foundation/xml/xml_tree.h"

namespace corvana {

void XmlTreeBuilder::Open(std::string_view name, std::span<const XmlAttribute> attributes) {
  XmlNode& node = started_ ? arena_.nodes.emplace_back() : root_;
  node.name = name;
  if (!attributes.empty()) {
    node.attributes = arena_.attributeLists.emplace_back(attributes.begin(), attributes.end());
  }
  if (started_) {
    OpenElement& parent = open_.back();
    node.parent = parent.node;
    node.offset = parent.node->text.size();
    LinkChild(parent, node);
  }
  started_ = true;
  open_.push_back({&node});
}

// Children arrive in document order, so a new one always goes at the end of its chains.
void XmlTreeBuilder::LinkChild(OpenElement& parent, XmlNode& node) {
  if (parent.lastChild) {
    parent.lastChild->ordered = &node;
  } else {
    parent.node->child = &node;
  }
  parent.lastChild = &node;

  XmlNode*& groupEnd = groupEnds_[{parent.node, node.name}];
  if (groupEnd) {
    groupEnd->next = &node;
  } else {
    if (parent.lastGroup) parent.lastGroup->sibling = &node;
    parent.lastGroup = &node;
  }
  groupEnd = &node;
}

void XmlTreeBuilder::AppendText(XmlText piece) {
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
