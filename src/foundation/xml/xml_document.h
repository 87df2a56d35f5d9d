#pragma once

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/fixed_text.h"
#include "foundation/xml/xml_node.h"

namespace corvana {

inline constexpr size_t kXmlErrorSize = 128;

// What a document owns besides its root. Nothing here moves once made, so the tree's pointers and
// views stay valid, and it is all freed at once, however deep or wide the tree.
struct XmlArena {
  std::deque<XmlNode> nodes;
  std::deque<std::string> texts;
  std::deque<std::vector<XmlAttribute>> attributeLists;
};

// A parsed document: the tree of elements and what its prolog declared. Names and texts that
// decoding left as they were point into the parsed buffer, which must therefore outlive the
// document unchanged; those of a UTF-16 input point into the document's UTF-8 copy of it. Made on
// one thread; read-only afterwards, so any thread may read it.
class XmlDocument {
 public:
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Without a name when no element was opened.
  const XmlNode& Root() const { return root_; }
  // "[error near line %d]: %s" naming the first problem; empty after a successful parse.
  std::string_view Error() const { return error_.View(); }
  // Only a parse without an error is whole; a failed one keeps what was built before the error.
  bool Ok() const { return error_.Empty(); }

  // The five predefined entities first, then those of the internal subset.
  std::span<const XmlEntity> Entities() const { return entities_; }
  std::span<const XmlElementAttributes> AttributeDeclarations() const {
    return attributeDeclarations_;
  }
  std::span<const XmlInstructionTarget> Instructions() const { return instructions_; }
  // The XML declaration says standalone="yes".
  bool Standalone() const { return standalone_; }

 private:
  friend class XmlParser;
  XmlDocument() = default;

  XmlNode root_;
  std::string utf8_;  // the text of a UTF-16 input, converted
  std::vector<XmlEntity> entities_;
  std::vector<XmlElementAttributes> attributeDeclarations_;
  std::vector<XmlInstructionTarget> instructions_;
  bool standalone_ = false;
  FixedText<kXmlErrorSize> error_;
  XmlArena arena_;
};

using XmlDocumentPtr = std::unique_ptr<XmlDocument>;

// Parses the buffer in place: decoding writes into it, and the tree points into it. Input whose
// first byte is 0xFE or 0xFF is UTF-16 (big- or little-endian) behind its byte-order mark and is
// parsed from a UTF-8 copy instead; any other is taken as 8-bit text or UTF-8. Declared entities
// may expand to about 1 MiB and 8 bytes per byte of input in all. Never null: a failed parse has
// its error.
XmlDocumentPtr XmlParseString(std::span<char> text);

// Frees the document with its whole tree; the parsed buffer stays the caller's.
void XmlFree(XmlDocumentPtr document);

}  // namespace corvana
