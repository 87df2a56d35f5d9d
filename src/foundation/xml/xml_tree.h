#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/xml/xml_document.h"

namespace corvana {

// A piece of decoded text, and whether it lives in the arena rather than in the parsed buffer.
struct XmlText {
  std::string_view text;
  bool owned = false;
};

// Links elements into a document in the order the parser meets them. Every step takes constant
// time, however many children or name groups an element has. The parsing thread only.
class XmlTreeBuilder {
 public:
  XmlTreeBuilder(XmlNode& root, XmlArena& arena) : root_(root), arena_(arena) {}

  // The root element has been opened.
  bool Started() const { return started_; }
  // An element is open, so text and children go to it.
  bool InElement() const { return !open_.empty(); }
  // Requires InElement.
  const XmlNode& Current() const { return *open_.back().node; }

  // Makes the first element the root, and any later one a child of the current element, and makes
  // it current. Requires InElement or not Started.
  void XmlAddChild(std::string_view name, std::span<const XmlAttribute> attributes);
  // Requires InElement.
  void XmlAppendText(XmlText piece);
  // The parent becomes current; none after the root.
  void XmlCloseElement() { open_.pop_back(); }

 private:
  struct OpenElement {
    XmlNode* node = nullptr;
    XmlNode* lastChild = nullptr;     // the end of the ordered chain of its children
    XmlNode* lastGroup = nullptr;     // the end of the sibling chain of its name groups
    std::string* textCopy = nullptr;  // once its text has been joined from pieces
  };

  // A name under a parent, whose last element is where the next one of that name is chained.
  struct GroupKey {
    const XmlNode* parent;
    std::string_view name;
    bool operator==(const GroupKey&) const = default;
  };
  struct GroupKeyHash {
    size_t operator()(const GroupKey& key) const {
      return std::hash<std::string_view>()(key.name) ^ std::hash<const void*>()(key.parent);
    }
  };

  void XmlInsertNode(OpenElement& parent, XmlNode& node);

  XmlNode& root_;
  XmlArena& arena_;
  bool started_ = false;
  std::vector<OpenElement> open_;
  std::unordered_map<GroupKey, XmlNode*, GroupKeyHash> groupEnds_;
};

}  // namespace corvana
