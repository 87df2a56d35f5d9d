#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/xml/xml_node.h"
#include "foundation/xml/xml_tree.h"

namespace corvana {

enum class XmlDecodeMode {
  Text,            // line ends, character and entity references
  Cdata,           // line ends only
  Attribute,       // as Text, and every TAB, LF, VT, FF and CR becomes a blank
  TokenAttribute,  // as Attribute, and blanks are trimmed and runs of them made one
  EntityValue,     // line ends, character and parameter-entity references
};

enum class XmlEntityKind { General, Parameter };

enum class XmlEntityCheck { Ok, Circular, TooLarge };

// Decodes references and line ends with the entities a document declares. Declared entities may
// expand to no more than a budget of bytes in all, so that entities nested in entities cannot
// make a small document enormous. The parsing thread only.
class XmlDecoder {
 public:
  // Copies go to the arena's texts; the predefined entities are never counted against the budget.
  XmlDecoder(std::span<const XmlEntity> predefined, size_t budget, std::deque<std::string>& copies);

  // Decodes the text in place, or into a copy once expansions outgrow it. Empty once the budget
  // is spent; lineFeeds then counts those of the text that had been read.
  std::optional<XmlText> XmlDecode(std::span<char> text, XmlDecodeMode mode, size_t& lineFeeds);

  // Whether the value of an entity about to be declared (name with its ";") refers back to it,
  // directly or through other entities. The search draws on the budget too.
  XmlEntityCheck XmlCheckEntity(XmlEntityKind kind, std::string_view name, std::string_view value);
  // The first declaration of a name holds; false for a later one. The views must outlive this.
  bool Declare(XmlEntityKind kind, std::string_view name, std::string_view value);

 private:
  struct Entity {
    std::string_view replacement;
    bool declared = false;
  };
  using Entities = std::unordered_map<std::string_view, Entity>;
  using Names = std::unordered_set<std::string_view>;
  class Source;
  class Sink;
  enum class Expansion { None, Done, TooLarge };

  Expansion Expand(Source& source, char sigil, const Entities& entities);
  bool Spend(size_t bytes);
  Entities& Table(XmlEntityKind kind) {
    return kind == XmlEntityKind::General ? general_ : parameter_;
  }
  Names& ReferredBefore(XmlEntityKind kind) {
    return kind == XmlEntityKind::General ? generalReferredBefore_ : parameterReferredBefore_;
  }

  std::deque<std::string>& copies_;
  Entities general_;
  Entities parameter_;
  Names generalReferredBefore_;  // by declared values, before their own declaration
  Names parameterReferredBefore_;
  size_t longestName_ = 0;
  size_t budget_;
};

}  // namespace corvana
