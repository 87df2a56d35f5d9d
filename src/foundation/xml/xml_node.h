#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvana {

// Whether a name, text or value lives in a copy that the document owns rather than in the parsed
// buffer.
inline constexpr uint16_t kXmlNameOwned = 0x80;
inline constexpr uint16_t kXmlTextOwned = 0x40;
inline constexpr uint8_t kXmlAttributeNameOwned = 0x80;
inline constexpr uint8_t kXmlAttributeValueOwned = 0x40;

struct XmlAttribute {
  std::string_view name;
  std::string_view value;  // references decoded
  uint8_t flags = 0;
};

// One element of a parsed document. Callers walk the fields; the document owns every node.
//
// The children of an element form name groups: the first element of each name heads a group, the
// groups are chained by sibling in the order they began, and each group's elements by next. The
// ordered chain holds all the children in document order.
struct XmlNode {
  std::string_view name;
  std::span<const XmlAttribute> attributes;  // in their order, duplicates included
  // Every piece of character data of the element, also those between its children, decoded.
  std::string_view text;
  // The length of the parent's text when this element began, so that mixed content can be
  // interleaved again.
  size_t offset = 0;
  const XmlNode* next = nullptr;
  const XmlNode* sibling = nullptr;
  const XmlNode* ordered = nullptr;
  const XmlNode* child = nullptr;
  const XmlNode* parent = nullptr;
  uint16_t flags = 0;
};

// A general entity: the name with its ";" and the replacement text.
struct XmlEntity {
  std::string_view name;
  std::string_view replacement;
};

enum class XmlAttributeType : char { Cdata = ' ', Token = '*' };

struct XmlAttributeDeclaration {
  std::string_view name;
  std::optional<std::string_view> defaultValue;
  XmlAttributeType type = XmlAttributeType::Cdata;
};

// The declared attributes of one element name, in the order of the declarations.
struct XmlElementAttributes {
  std::string_view element;
  std::vector<XmlAttributeDeclaration> attributes;
};

enum class XmlInstructionPlace : char { BeforeRoot = '<', AfterRoot = '>' };

struct XmlInstruction {
  std::string_view text;
  XmlInstructionPlace place = XmlInstructionPlace::BeforeRoot;
};

// The processing instructions of one target, in document order.
struct XmlInstructionTarget {
  std::string_view target;
  std::vector<XmlInstruction> instructions;
};

}  // namespace corvana
