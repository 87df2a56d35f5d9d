/*
 * Reads a DOCTYPE declaration and records the entities and attribute lists of its internal subset.
 * ReadDoctypeDeclaration first finds both ends of the subset, then XmlReadDoctype goes through it
 * and passes each declaration to its reader. The entity and attribute-list readers move the
 * caller's position only when they succeed; a failure ends the whole reading. Of the declared
 * entities, a default value can use only those above it.
 */
#include <algorithm>
#include <string>

#include "foundation/text/strings.h"
#include "foundation/xml/xml_parser.h"
#include "foundation/xml/xml_scan.h"

namespace corvana {
namespace {

using xml_scan::Find;
using xml_scan::kSpace;
using xml_scan::SkipSpace;
using xml_scan::SkipUntil;
using xml_scan::View;

constexpr std::string_view kNameStops = " \t\r\n>";

char* PastQuoted(char* quote, char* end) {
  char* const close = Find(quote + 1, end, *quote);
  return close ? close + 1 : end;
}

char* PastPattern(char* from, char* end, std::string_view pattern) {
  char* const found = Find(from, end, pattern);
  return found ? found + pattern.size() : end;
}

// From inside "<!" to past its ">", which a quoted literal may hold.
char* PastDeclaration(char* from, char* end) {
  while (from < end && *from != '>') {
    from = *from == '"' || *from == '\'' ? PastQuoted(from, end) : from + 1;
  }
  return std::min(from + 1, end);
}

// The "]" that ends an internal subset, or the end. Literals, comments and instructions may hold
// any character.
char* FindSubsetEnd(char* from, char* end) {
  while (from < end && *from != ']') {
    const std::string_view rest = View(from, end);
    // Comments are tested before quotes, or the apostrophe in a comment such as "don't" would open
    // a literal and could hide the "]". The search starts behind the opening, so "<!-->" does not
    // close itself.
    if (rest.starts_with("<!--")) {
      from = PastPattern(from + 4, end, "-->");
    } else if (rest.starts_with("<?")) {
      from = PastPattern(from + 2, end, "?>");
    } else if (*from == '"' || *from == '\'') {
      from = PastQuoted(from, end);
    } else {
      ++from;
    }
  }
  return from;
}

// The blank keeps pairs apart: element "a" with "bc" gives "a bc", element "ab" with "c" gives "ab
// c". A declared name cannot hold a blank, as kNameStops ends it there.
std::string AttributeKey(std::string_view element, std::string_view attribute) {
  std::string key(element);
  return key.append(1, ' ').append(attribute);
}

}  // namespace

// The declaration ends at the first ">" outside quotes and outside the internal subset.
bool XmlParser::ReadDoctypeDeclaration(char*& at, char* end) {
  char* subsetBegin = nullptr;
  char* subsetEnd = nullptr;
  char* next = at + 9;
  while (next < end && *next != '>') {
    if (*next == '"' || *next == '\'') {
      next = PastQuoted(next, end);
    } else if (*next == '[' && !subsetBegin) {
      subsetBegin = next + 1;
      // The scan goes on behind the "]", so a ">" inside the subset does not end the DOCTYPE. In
      // [<!ENTITY b "]>">]> the quoted "]" is passed over and the last one is the end.
      subsetEnd = FindSubsetEnd(subsetBegin, end);
      next = std::min(subsetEnd + 1, end);
    } else {
      ++next;
    }
  }
  if (next == end) return XmlSetError(at, "unclosed <!DOCTYPE");
  if (subsetBegin && !XmlReadDoctype(subsetBegin, subsetEnd)) return false;
  at = next + 1;
  return true;
}

// Entity and attribute-list declarations count; other declarations and comments are passed over.
bool XmlParser::XmlReadDoctype(char* at, char* end) {
  while ((at = SkipSpace(at, end)) < end) {
    const std::string_view rest = View(at, end);
    if (rest.starts_with("<!ENTITY")) {
      if (!ReadEntityDeclaration(at, end)) return false;
    } else if (rest.starts_with("<!ATTLIST")) {
      if (!ReadAttributeList(at, end)) return false;
    } else if (rest.starts_with("<!--")) {
      at = PastPattern(at + 4, end, "-->");
    } else if (rest.starts_with("<?")) {
      if (!XmlReadInstruction(at, end)) return false;
    } else if (rest.starts_with("<!")) {
      at = PastDeclaration(at + 2, end);
    } else if (*at == '%' && !document_.standalone_) {
      // A parameter entity from outside may declare anything, so what follows cannot be trusted.
      return true;
    } else {
      ++at;
    }
  }
  return true;
}

// "<!ENTITY name 'value'>" or "<!ENTITY % name 'value'>". An external entity, which has no quoted
// value, is passed over.
bool XmlParser::ReadEntityDeclaration(char*& at, char* end) {
  char* next = SkipSpace(at + 8, end);
  const bool parameter = next < end && *next == '%';
  if (parameter) next = SkipSpace(next + 1, end);
  char* const nameBegin = next;
  next = SkipUntil(next, end, kSpace);
  const std::string_view name = View(nameBegin, next);
  next = SkipSpace(next, end);
  if (next == end || (*next != '"' && *next != '\'')) {
    char* const close = Find(next, end, '>');
    at = close ? close + 1 : end;
    return true;
  }
  char* const valueBegin = next + 1;
  char* valueEnd = Find(valueBegin, end, *next);
  if (!valueEnd) valueEnd = end;

  // The line is taken before decoding, which may write over the value and turn CR LF into LF.
  const int line = lines_.LineAt(valueBegin);
  const auto value = DecodeOrFail(valueBegin, valueEnd, XmlDecodeMode::EntityValue);
  if (!value) return false;
  // The decoder keeps a view of the key, so the key needs a place that lasts. The ";" is part of
  // it because references are looked up with theirs.
  const std::string& key = document_.arena_.texts.emplace_back(std::string(name) + ';');
  const XmlEntityKind kind = parameter ? XmlEntityKind::Parameter : XmlEntityKind::General;
  // With a declared first as "&b;", declaring b as "&a;" fails here: the check follows the value
  // of a and meets "b;" again. General references still stand in the value, since EntityValue
  // expands only character and parameter ones.
  switch (decoder_.XmlCheckEntity(kind, key, value->text)) {
    case XmlEntityCheck::Circular:
      return XmlSetError(
          line, FormatString("circular entity declaration &%s", Excerpt(key).c_str()).c_str());
    case XmlEntityCheck::TooLarge: return XmlSetError(line, "entity expansion too large");
    case XmlEntityCheck::Ok: break;
  }
  // Declare must come first in this condition, as parameter entities need it too. A repeated name
  // gets false and is not listed twice.
  if (decoder_.Declare(kind, key, value->text) && !parameter) {
    document_.entities_.push_back({key, value->text});
  }
  at = valueEnd < end ? valueEnd + 1 : end;
  return true;
}

// "<!ATTLIST element" and for each attribute its name, its type, an optional "#FIXED", and a quoted
// default or a keyword such as "#IMPLIED", then ">".
bool XmlParser::ReadAttributeList(char*& at, char* end) {
  char* next = SkipSpace(at + 9, end);
  char* const elementBegin = next;
  next = SkipUntil(next, end, kNameStops);
  const std::string_view element = View(elementBegin, next);
  for (;;) {
    next = SkipSpace(next, end);
    if (next == end) return XmlSetError(next, "unclosed <!ATTLIST");
    if (*next == '>') break;
    char* const nameBegin = next;
    next = SkipUntil(next, end, kNameStops);
    const std::string_view name = View(nameBegin, next);
    next = SkipSpace(next, end);
    const auto type = ReadAttributeType(next, end);
    if (!type) return XmlSetError(next, "malformed <!ATTLIST");
    next = SkipSpace(next, end);
    // Taken before the "#" branch below, which would pass over "#FIXED" as a keyword and leave its
    // default to be read as the next attribute's name.
    if (View(next, end).starts_with("#FIXED")) next = SkipSpace(next + 6, end);
    if (next == end) return XmlSetError(next, "unclosed <!ATTLIST");

    if (*next == '"' || *next == '\'') {
      char* const close = Find(next + 1, end, *next);
      if (!close) return XmlSetError(next, "malformed <!ATTLIST");
      const bool token = *type == XmlAttributeType::Token;
      // The closing quote was found before decoding rewrites the bytes up to it, so it still marks
      // where to go on. A Token default such as " a  b " is stored as "a b".
      const auto value = DecodeOrFail(
          next + 1, close, token ? XmlDecodeMode::TokenAttribute : XmlDecodeMode::Attribute);
      if (!value) return false;
      DeclareAttribute(element, {name, value->text, *type});
      next = close + 1;
    } else if (*next == '#') {
      next = SkipUntil(next, end, kNameStops);
      if (next == end) return XmlSetError(next, "unclosed <!ATTLIST");
      // Without a declared default, only a type other than CDATA changes anything.
      if (*type == XmlAttributeType::Token) DeclareAttribute(element, {name, {}, *type});
    } else {
      return XmlSetError(next, "malformed <!ATTLIST");
    }
  }
  at = next + 1;
  return true;
}

// A keyword, or an enumeration in parentheses, which NOTATION may precede.
std::optional<XmlAttributeType> XmlParser::ReadAttributeType(char*& at, char* end) {
  char* next = SkipUntil(at, end, " \t\r\n>(");
  const std::string_view keyword = View(at, next);
  const XmlAttributeType type =
      keyword == "CDATA" ? XmlAttributeType::Cdata : XmlAttributeType::Token;
  // The "(" stops the keyword, so an enumeration gives an empty one. So does a missing type, as in
  // "<!ATTLIST e a>", which then fails for want of the "(".
  if (keyword.empty() || keyword == "NOTATION") {
    next = SkipSpace(next, end);
    if (next == end || *next != '(') return std::nullopt;
    char* const close = Find(next, end, ')');
    if (!close) return std::nullopt;
    next = close + 1;
  }
  at = next;
  return type;
}

void XmlParser::DeclareAttribute(std::string_view element, XmlAttributeDeclaration declaration) {
  declaredTypes_.emplace(AttributeKey(element, declaration.name), declaration.type);
  // The size is the index that a new element is about to get, so the third element gets 2. A known
  // element keeps its index, and the attribute joins its list.
  const auto [found, added] =
      declarationIndex_.emplace(element, document_.attributeDeclarations_.size());
  if (added) document_.attributeDeclarations_.push_back({element, {}});
  document_.attributeDeclarations_[found->second].attributes.push_back(declaration);
}

XmlAttributeType XmlParser::DeclaredType(std::string_view element,
                                         std::string_view attribute) const {
  // Spares building a key for each lookup when no attribute list declared a type.
  if (declaredTypes_.empty()) return XmlAttributeType::Cdata;
  const auto found = declaredTypes_.find(AttributeKey(element, attribute));
  return found == declaredTypes_.end() ? XmlAttributeType::Cdata : found->second;
}

}  // namespace corvana
