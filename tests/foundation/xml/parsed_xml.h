#pragma once

#include <string>
#include <string_view>

#include "foundation/xml/xml_document.h"

namespace corvana::test {

// A text and the document parsed from it, which points into it.
struct ParsedXml {
  explicit ParsedXml(std::string_view text) : buffer(text), document(XmlParseString(buffer)) {}
  ParsedXml(const ParsedXml&) = delete;
  ParsedXml& operator=(const ParsedXml&) = delete;

  const XmlNode& Root() const { return document->Root(); }

  std::string buffer;
  XmlDocumentPtr document;
};

}  // namespace corvana::test
