#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/xml/xml_decode.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tree.h"

namespace corvana {

// Line numbers of places in a text that is being rewritten. Each place is counted before the bytes
// up to it are rewritten, so places must come in ascending order; an earlier one gets the line of
// the last place counted.
class XmlLineCounter {
 public:
  explicit XmlLineCounter(const char* begin) : counted_(begin) {}
  int LineAt(const char* place);

 private:
  const char* counted_;
  size_t lineFeeds_ = 0;
};

// Parses one buffer into one document, for one call of XmlParseString on its thread. The first
// error ends the parse.
class XmlParser {
 public:
  // An empty root and the predefined entities.
  static XmlDocumentPtr XmlNewDocument();
  static void Run(XmlDocument& document, std::span<char> text);

 private:
  XmlParser(XmlDocument& document, std::span<char> text);

  void Parse();
  bool ReadMarkup(char*& at);
  bool ReadStartTag(char*& at);
  bool ReadAttribute(std::string_view element, char*& at);
  void XmlFreeAttributes() { attributes_.clear(); }
  bool ReadEndTag(char*& at, char* end);
  bool ReadComment(char*& at, char* end);
  bool ReadCdata(char*& at, char* end);
  // In the document and in its internal subset alike.
  bool XmlReadInstruction(char*& at, char* end);
  bool ReadCharacterData(char* begin, char* end);

  // The document type declaration, and the declarations of its internal subset.
  bool ReadDoctypeDeclaration(char*& at, char* end);
  bool XmlReadDoctype(char* at, char* end);
  bool ReadEntityDeclaration(char*& at, char* end);
  bool ReadAttributeList(char*& at, char* end);
  static std::optional<XmlAttributeType> ReadAttributeType(char*& at, char* end);
  void DeclareAttribute(std::string_view element, XmlAttributeDeclaration declaration);
  XmlAttributeType DeclaredType(std::string_view element, std::string_view attribute) const;

  std::optional<XmlText> DecodeOrFail(char* begin, char* end, XmlDecodeMode mode);
  // A name for an error text, cut so that a long one costs nothing.
  static std::string Excerpt(std::string_view name);
  bool XmlSetError(const char* place, const std::string& message);
  bool XmlSetError(int line, const char* message);

  XmlDocument& document_;
  char* const begin_;
  char* const end_;
  char* at_;  // the markup being read
  XmlLineCounter lines_;
  XmlTreeBuilder tree_;
  XmlDecoder decoder_;
  std::vector<XmlAttribute> attributes_;                             // of the start tag being read
  std::unordered_map<std::string, XmlAttributeType> declaredTypes_;  // by "element attribute"
  std::unordered_map<std::string_view, size_t> declarationIndex_;    // by element name
  std::unordered_map<std::string_view, size_t> instructionIndex_;    // by target
};

}  // namespace corvana
