/*
 * Turns a character buffer into a document in one forward pass that alternates between a piece of
 * markup and the character data behind it. Markup readers take the position by reference, move it
 * past what they consumed, and return false once an error is recorded, which ends the parse.
 * Elements go to the tree builder. Text and attribute values go through the decoder, which
 * rewrites the buffer, so delimiters are located and line feeds counted before a piece is decoded.
 */
#include "foundation/xml/xml_parser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

#include "foundation/text/strings.h"
#include "foundation/xml/xml_scan.h"
#include "foundation/xml/xml_utf.h"

namespace corvana {
namespace {

using xml_scan::Find;
using xml_scan::kSpace;
using xml_scan::SkipSpace;
using xml_scan::SkipUntil;
using xml_scan::View;

constexpr XmlEntity kPredefinedEntities[] = {
    {"lt;", "&#60;"}, {"gt;", "&#62;"}, {"quot;", "&#34;"}, {"apos;", "&#39;"}, {"amp;", "&#38;"},
};

// Declared entities may expand to this much, and this much more for each byte of the document.
constexpr size_t kEntityBudget = size_t{1} << 20;
// An input of 1,000 bytes gets 1,048,576 + 8,000 = 1,056,576 bytes for its whole parse. For UTF-16
// the size of the converted copy counts.
constexpr size_t kEntityBudgetPerByte = 8;

// Compares as unsigned char because char may be signed, which would make bytes from 0x80 up
// negative. Those bytes all pass, so a name may begin with a non-ASCII UTF-8 character, while
// "<1a" is refused.
bool IsNameStart(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' ||
         byte == ':' || byte >= 0x80;
}

bool SaysStandalone(std::string_view declaration) {
  const size_t at = declaration.find("standalone");
  if (at == std::string_view::npos) return false;
  std::string_view rest = declaration.substr(at + std::string_view("standalone").size());
  // Leaves yes" of = "yes". The min is needed when nothing else follows: the search then gives
  // npos, which is more than the view can drop.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r\n=\"'"), rest.size()));
  return rest.starts_with("yes");
}

}  // namespace

XmlDocumentPtr XmlParseString(std::span<char> text) {
  XmlDocumentPtr document = XmlParser::XmlNewDocument();
  XmlParser::Run(*document, text);
  return document;
}

void XmlFree(XmlDocumentPtr document) { document.reset(); }

// Counts only the stretch since the last place, so all calls together read the text once. With two
// line feeds before the place the answer is 3; the cap comes before the addition so that the int
// cannot overflow.
int XmlLineCounter::LineAt(const char* place) {
  if (place > counted_) {
    lineFeeds_ += static_cast<size_t>(std::count(counted_, place, '\n'));
    counted_ = place;
  }
  return static_cast<int>(std::min<size_t>(lineFeeds_, INT_MAX - 1) + 1);
}

XmlDocumentPtr XmlParser::XmlNewDocument() {
  // Plain new, because the constructor is private: this class is a friend of XmlDocument,
  // std::make_unique is not.
  XmlDocumentPtr document(new XmlDocument);
  document->entities_.assign(std::begin(kPredefinedEntities), std::end(kPredefinedEntities));
  return document;
}

void XmlParser::Run(XmlDocument& document, std::span<char> text) {
  try {
    if (XmlIsUtf16(text)) {
      // The document holds the copy before the span is taken, since names and texts in the tree
      // will point into it.
      document.utf8_ = XmlUtf16ToUtf8(text);
      text = document.utf8_;
    }
    XmlParser parser(document, text);
    try {
      parser.Parse();
    } catch (const std::bad_alloc&) {
      // This overload formats into a fixed array, so reporting the failure builds no std::string
      // while memory is short.
      parser.XmlSetError(parser.lines_.LineAt(parser.at_), "out of memory");
    }
  } catch (const std::bad_alloc&) {
    // The conversion or the parser's construction ran out, so there is no parser to ask for a
    // line.
    document.error_ = "[error near line 1]: out of memory";
  }
}

XmlParser::XmlParser(XmlDocument& document, std::span<char> text)
    : document_(document),
      begin_(text.data()),
      end_(text.data() + text.size()),
      at_(begin_),
      lines_(begin_),
      tree_(document.root_, document.arena_),
      decoder_(document.entities_, kEntityBudget + kEntityBudgetPerByte * text.size(),
               document.arena_.texts) {}

void XmlParser::Parse() {
  at_ = Find(begin_, end_, '<');
  if (!at_) {
    at_ = end_;
    XmlSetError(end_, "root tag missing");
    return;
  }
  while (at_ < end_) {
    if (!ReadMarkup(at_)) return;
    // Found before the text is decoded: "&lt;b" may become "<b" in the buffer, and that "<" must
    // not be taken for markup.
    char* markup = Find(at_, end_, '<');
    if (!markup) markup = end_;
    if (!ReadCharacterData(at_, markup)) return;
    at_ = markup;
  }
  if (tree_.InElement()) {
    XmlSetError(end_, FormatString("unclosed tag <%s>", Excerpt(tree_.Current().name).c_str()));
  } else if (!tree_.Started()) {
    XmlSetError(end_, "root tag missing");
  }
}

bool XmlParser::ReadMarkup(char*& at) {
  struct Markup {
    std::string_view opening;
    bool (XmlParser::*read)(char*& at, char* end);
  };
  static constexpr Markup kMarkups[] = {
      {"</", &XmlParser::ReadEndTag},         {"<!--", &XmlParser::ReadComment},
      {"<![CDATA[", &XmlParser::ReadCdata},   {"<!DOCTYPE", &XmlParser::ReadDoctypeDeclaration},
      {"<?", &XmlParser::XmlReadInstruction},
  };
  const std::string_view rest = View(at, end_);
  // No opening is the beginning of another, so the order of the table does not matter.
  for (const Markup& markup : kMarkups) {
    if (rest.starts_with(markup.opening)) return (this->*markup.read)(at, end_);
  }
  if (rest.size() > 1 && IsNameStart(rest[1])) return ReadStartTag(at);
  return XmlSetError(at, "unexpected <");
}

bool XmlParser::ReadStartTag(char*& at) {
  // Also keeps the builder's precondition: without an open element, XmlAddChild may only make the
  // root.
  if (tree_.Started() && !tree_.InElement()) {
    return XmlSetError(at, "markup outside of root element");
  }
  char* const nameBegin = at + 1;
  char* next = SkipUntil(nameBegin, end_, " \t\r\n/>");
  const std::string_view name = View(nameBegin, next);
  // Those of the previous start tag, whose element holds its own copy.
  XmlFreeAttributes();
  for (;;) {
    next = SkipSpace(next, end_);
    if (next == end_) return XmlSetError(next, "missing >");
    if (*next == '>') {
      // The builder copies the list, so the element is added only once its attributes are
      // complete; a tag that fails earlier leaves no node.
      tree_.XmlAddChild(name, attributes_);
      at = next + 1;
      return true;
    }
    if (*next == '/') {
      if (next + 1 == end_ || next[1] != '>') return XmlSetError(next, "missing >");
      tree_.XmlAddChild(name, attributes_);
      tree_.XmlCloseElement();
      at = next + 2;
      return true;
    }
    if (!ReadAttribute(name, next)) return false;
  }
}

// A name, then "=" and a quoted value or nothing, which is the empty value.
bool XmlParser::ReadAttribute(std::string_view element, char*& at) {
  char* const nameBegin = at;
  char* next = SkipUntil(at, end_, " \t\r\n=/>");
  const std::string_view name = View(nameBegin, next);
  next = SkipSpace(next, end_);
  if (next == end_ || *next != '=') {
    attributes_.push_back({name, {}});
    at = next;
    return true;
  }
  next = SkipSpace(next + 1, end_);
  if (next == end_ || (*next != '"' && *next != '\'')) return XmlSetError(next, "missing \"");
  const char quote = *next;
  // Only the kind of quote that opened the value ends it, so the other kind may stand inside, as
  // in 'say "hi"'.
  char* const valueEnd = Find(next + 1, end_, quote);
  if (!valueEnd) return XmlSetError(next, FormatString("missing %c", quote));
  const bool token = DeclaredType(element, name) == XmlAttributeType::Token;
  const auto value = DecodeOrFail(next + 1, valueEnd,
                                  token ? XmlDecodeMode::TokenAttribute : XmlDecodeMode::Attribute);
  if (!value) return false;
  attributes_.push_back({name, value->text, value->owned ? kXmlAttributeValueOwned : uint8_t{0}});
  at = valueEnd + 1;
  return true;
}

bool XmlParser::ReadEndTag(char*& at, char* end) {
  char* const nameBegin = at + 2;
  char* const nameEnd = SkipUntil(nameBegin, end, " \t\r\n>");
  char* const close = Find(nameEnd, end, '>');
  if (!close) return XmlSetError(nameEnd, "missing >");
  const std::string_view name = View(nameBegin, nameEnd);
  // InElement comes first because Current needs an open element. Only the innermost element can be
  // closed: "</a>" while b is open inside a is an error.
  if (!tree_.InElement() || tree_.Current().name != name) {
    return XmlSetError(at, FormatString("unexpected closing tag </%s>", Excerpt(name).c_str()));
  }
  tree_.XmlCloseElement();
  at = close + 1;
  return true;
}

// "--" may appear only where the comment ends.
bool XmlParser::ReadComment(char*& at, char* end) {
  // The search starts behind the opening's own dashes, so "<!-->" is unclosed. "<!-- a --->" fails
  // too, as its first "--" is followed by "-".
  char* const dashes = Find(at + 4, end, "--");
  if (!dashes || dashes + 2 == end || dashes[2] != '>') return XmlSetError(at, "unclosed <!--");
  at = dashes + 3;
  return true;
}

bool XmlParser::ReadCdata(char*& at, char* end) {
  char* const begin = at + 9;
  char* const close = Find(begin, end, "]]>");
  if (!close) return XmlSetError(at, "unclosed <![CDATA[");
  // Outside the root the section is passed over without decoding; XmlAppendText needs an open
  // element.
  if (tree_.InElement()) {
    const auto text = DecodeOrFail(begin, close, XmlDecodeMode::Cdata);
    if (!text) return false;
    tree_.XmlAppendText(*text);
  }
  at = close + 3;
  return true;
}

// The XML declaration only tells whether the document stands alone; other instructions are kept
// by target.
bool XmlParser::XmlReadInstruction(char*& at, char* end) {
  char* const close = Find(at + 2, end, "?>");
  if (!close) return XmlSetError(at, "unclosed <?");
  char* const begin = at + 2;
  at = close + 2;
  char* const targetEnd = SkipUntil(begin, close, kSpace);
  const std::string_view target = View(begin, targetEnd);
  const std::string_view text = View(SkipSpace(targetEnd, close), close);
  if (target == "xml") {
    if (SaysStandalone(text)) document_.standalone_ = true;
    return true;
  }
  // The index offered is the one the push_back below fills, so the two must stay together. For a
  // known target emplace changes nothing and found gives its earlier index, so "<?a 1?>" and "<?a
  // 2?>" share one entry.
  const auto [found, added] = instructionIndex_.emplace(target, document_.instructions_.size());
  if (added) document_.instructions_.push_back({target, {}});
  document_.instructions_[found->second].instructions.push_back(
      {text, tree_.Started() ? XmlInstructionPlace::AfterRoot : XmlInstructionPlace::BeforeRoot});
  return true;
}

// Character data outside the root element is dropped.
bool XmlParser::ReadCharacterData(char* begin, char* end) {
  if (!tree_.InElement() || begin == end) return true;
  const auto text = DecodeOrFail(begin, end, XmlDecodeMode::Text);
  if (!text) return false;
  tree_.XmlAppendText(*text);
  return true;
}

std::optional<XmlText> XmlParser::DecodeOrFail(char* begin, char* end, XmlDecodeMode mode) {
  const int line = lines_.LineAt(begin);
  // Called for its counting alone: decoding may overwrite line feeds up to end, and later places
  // build on this count.
  lines_.LineAt(end);
  size_t lineFeeds = 0;
  auto text = decoder_.XmlDecode({begin, end}, mode, lineFeeds);
  if (!text) {
    XmlSetError(static_cast<int>(std::min<size_t>(line + lineFeeds, INT_MAX)),
                "entity expansion too large");
  }
  return text;
}

std::string XmlParser::Excerpt(std::string_view name) {
  // The copy also gives "%s" the terminator that a view lacks.
  return std::string(name.substr(0, kXmlErrorSize));
}

bool XmlParser::XmlSetError(const char* place, const std::string& message) {
  return XmlSetError(lines_.LineAt(place), message.c_str());
}

bool XmlParser::XmlSetError(int line, const char* message) {
  // The first error stays. The result is false either way, so that readers can report and stop in
  // one return statement.
  if (!document_.error_.Empty()) return false;
  std::array<char, kXmlErrorSize> text;
  std::snprintf(text.data(), text.size(), "[error near line %d]: %s", line, message);
  document_.error_ = text.data();
  return false;
}

}  // namespace corvana
