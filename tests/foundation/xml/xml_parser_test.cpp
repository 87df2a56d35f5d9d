#include "foundation/xml/xml_document.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "parsed_xml.h"

namespace corvana {
namespace {

using test::ParsedXml;
using testing::ElementsAre;
using testing::Field;

// The tree in one line: name, attributes in brackets, text in quotes, children in braces.
std::string Dump(const XmlNode& node) {
  std::string text(node.name);
  for (const XmlAttribute& attribute : node.attributes) {
    text += "[" + std::string(attribute.name) + "=" + std::string(attribute.value) + "]";
  }
  if (!node.text.empty()) text += "'" + std::string(node.text) + "'";
  if (node.child) {
    text += "{";
    for (const XmlNode* child = node.child; child; child = child->ordered) {
      text += Dump(*child) + (child->ordered ? " " : "");
    }
    text += "}";
  }
  return text;
}

std::vector<std::string_view> Names(const XmlNode* node, const XmlNode* XmlNode::*link) {
  std::vector<std::string_view> names;
  for (; node; node = node->*link) names.push_back(node->name);
  return names;
}

bool InBuffer(std::string_view text, const std::string& buffer) {
  return text.data() >= buffer.data() && text.data() + text.size() <= buffer.data() + buffer.size();
}

TEST(XmlParser, ChainsChildrenByNameGroupAndInDocumentOrder) {
  const ParsedXml xml("<r><a>1</a><b>2</b><a>3</a><c/><b>4</b></r>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  const XmlNode& root = xml.Root();
  EXPECT_EQ(root.parent, nullptr);
  EXPECT_THAT(Names(root.child, &XmlNode::ordered), ElementsAre("a", "b", "a", "c", "b"));
  EXPECT_THAT(Names(root.child, &XmlNode::sibling), ElementsAre("a", "b", "c"));

  const XmlNode& firstB = *root.child->sibling;
  EXPECT_EQ(root.child->next->text, "3");
  EXPECT_EQ(firstB.next->text, "4");
  EXPECT_EQ(firstB.next->next, nullptr);
  for (const XmlNode* child = root.child; child; child = child->ordered) {
    EXPECT_EQ(child->parent, &root);
  }
}

TEST(XmlParser, GathersMixedContentAndRecordsWhereChildrenStood) {
  const ParsedXml xml("<a>x<b/>y<c>z</c>w</a>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  const XmlNode& a = xml.Root();
  const XmlNode& b = *a.child;
  const XmlNode& c = *b.ordered;
  EXPECT_EQ(a.text, "xyw");
  EXPECT_EQ(b.offset, 1u);
  EXPECT_EQ(c.offset, 2u);
  EXPECT_EQ(b.text, "");

  // A text of one piece stays in the buffer; a joined one is a copy.
  EXPECT_TRUE(InBuffer(c.text, xml.buffer));
  EXPECT_TRUE(InBuffer(c.name, xml.buffer));
  EXPECT_EQ(c.flags, 0);
  EXPECT_EQ(a.flags, kXmlTextOwned);
}

TEST(XmlParser, DecodesReferencesAndLineEndsInTextAndAttributes) {
  struct Case {
    std::string_view raw, text, attribute;
  };
  const Case cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'", "<>&\"'"},
      {"&#65;&#233;&#x20AC;&#x1F600;", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#x7FFFFFFF;", "\xFD\xBF\xBF\xBF\xBF\xBF", "\xFD\xBF\xBF\xBF\xBF\xBF"},
      // Unknown, zero, unfinished, too large and empty references stay as written.
      {"&nope; & &#0; &#60 &#x; &#x80000000; &;", "&nope; & &#0; &#60 &#x; &#x80000000; &;",
       "&nope; & &#0; &#60 &#x; &#x80000000; &;"},
      {"&amp;lt; &#38;#60;", "&lt; &#60;", "&lt; &#60;"},
      {"a\r\nb\rc\n", "a\nb\nc\n", "a b c "},
      {"\t1\f&#10;", "\t1\f\n", " 1 \n"},
  };
  for (const auto& [raw, text, attribute] : cases) {
    const ParsedXml xml("<a v=\"" + std::string(raw) + "\">" + std::string(raw) + "</a>");
    ASSERT_TRUE(xml.document->Ok()) << raw << ": " << xml.document->Error();
    EXPECT_EQ(xml.Root().text, text) << raw;
    ASSERT_EQ(xml.Root().attributes.size(), 1u);
    EXPECT_EQ(xml.Root().attributes[0].value, attribute) << raw;
  }
}

TEST(XmlParser, ReadsAttributesInTheirOrderWithAnyQuote) {
  const ParsedXml xml("<a x = '1' flag y=\"it's\" x=\"2\"/>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  EXPECT_EQ(Dump(xml.Root()), "a[x=1][flag=][y=it's][x=2]");
}

TEST(XmlParser, TakesCdataAsWrittenButForLineEnds) {
  const ParsedXml xml("<a>1<![CDATA[<b>&lt;\r\n]]>2</a>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  EXPECT_EQ(xml.Root().text, "1<b>&lt;\n2");
}

TEST(XmlParser, ExpandsDeclaredEntitiesAgainInTheirReplacement) {
  const ParsedXml xml(
      "<!DOCTYPE a [\n"
      "  <!ENTITY % part 'ar'>\n"
      "  <!ENTITY who \"W&me;\">\n"
      "  <!ENTITY me '&#38;M[%part;]'>\n"
      "  <!ENTITY who 'ignored, the first declaration holds'>\n"
      "  <!ENTITY ext SYSTEM \"outside.ent\">\n"
      "  <!ENTITY cr 'x&#13;\r\ny'>\n"
      "]><a v='&who;&cr;'>&who;&ext;&cr;</a>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  // A CR that a character reference wrote is no line end, but is white space in an attribute.
  EXPECT_EQ(xml.Root().text, "W&M[ar]&ext;x\r\ny");
  EXPECT_EQ(xml.Root().attributes[0].value, "W&M[ar]x  y");
  EXPECT_EQ(xml.Root().flags, kXmlTextOwned);
  EXPECT_EQ(xml.Root().attributes[0].flags, kXmlAttributeValueOwned);
  EXPECT_THAT(xml.document->Entities(),
              ElementsAre(Field(&XmlEntity::name, "lt;"), Field(&XmlEntity::name, "gt;"),
                          Field(&XmlEntity::name, "quot;"), Field(&XmlEntity::name, "apos;"),
                          Field(&XmlEntity::name, "amp;"), Field(&XmlEntity::name, "who;"),
                          Field(&XmlEntity::name, "me;"), Field(&XmlEntity::name, "cr;")));
}

TEST(XmlParser, StopsReadingTheSubsetAtAParameterReferenceUnlessStandalone) {
  const std::string subset = "<!DOCTYPE a [%outside;<!ENTITY e 'declared'>]><a>&e;</a>";
  const ParsedXml open(subset);
  const ParsedXml standalone("<?xml version='1.0' standalone = \"yes\"?>" + subset);
  EXPECT_FALSE(open.document->Standalone());
  EXPECT_EQ(open.Root().text, "&e;");
  EXPECT_TRUE(standalone.document->Standalone());
  EXPECT_EQ(standalone.Root().text, "declared");
}

TEST(XmlParser, RecordsAttributeDeclarationsAndNormalisesTokenValues) {
  const ParsedXml xml(
      "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED c CDATA ' d ' n (x|y) 'x'\n"
      "  f CDATA #FIXED '1' m NOTATION (p) #REQUIRED i CDATA #IMPLIED>]>"
      "<a t='  p   q  ' c='  p  ' i=' i '/>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  EXPECT_EQ(Dump(xml.Root()), "a[t=p q][c=  p  ][i= i ]");

  const auto declarations = xml.document->AttributeDeclarations();
  ASSERT_EQ(declarations.size(), 1u);
  EXPECT_EQ(declarations[0].element, "a");
  std::vector<std::string> seen;
  for (const XmlAttributeDeclaration& declaration : declarations[0].attributes) {
    seen.push_back(std::string(declaration.name) + static_cast<char>(declaration.type) +
                   std::string(declaration.defaultValue.value_or("(none)")));
  }
  EXPECT_THAT(seen, ElementsAre("t*(none)", "c  d ", "n*x", "f 1", "m*(none)"));
}

TEST(XmlParser, KeepsProcessingInstructionsByTargetAndPlace) {
  const ParsedXml xml("<?xml version='1.0'?><?pi one?><a><?pi  two ?><?other?></a><?pi three?>");
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  const auto targets = xml.document->Instructions();
  ASSERT_EQ(targets.size(), 2u);
  using enum XmlInstructionPlace;
  const auto instruction = [](std::string_view text, XmlInstructionPlace place) {
    return testing::AllOf(Field(&XmlInstruction::text, text), Field(&XmlInstruction::place, place));
  };
  EXPECT_EQ(targets[0].target, "pi");
  EXPECT_THAT(targets[0].instructions,
              ElementsAre(instruction("one", BeforeRoot), instruction("two ", AfterRoot),
                          instruction("three", AfterRoot)));
  EXPECT_EQ(targets[1].target, "other");
  EXPECT_THAT(targets[1].instructions, ElementsAre(instruction("", AfterRoot)));
}

TEST(XmlParser, ParsesMarkupThatEndsTheText) {
  for (const std::string_view text : {"<a>x</a>", "<a/>", "<a/><!--c-->", "<a/><?pi end?>"}) {
    const ParsedXml xml(text);
    EXPECT_TRUE(xml.document->Ok()) << text << ": " << xml.document->Error();
    EXPECT_EQ(xml.Root().name, "a");
  }
}

TEST(XmlParser, NamesTheFirstErrorAndItsLine) {
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {"", "[error near line 1]: root tag missing"},
      {"no markup", "[error near line 1]: root tag missing"},
      {"<!-- c -->\n", "[error near line 2]: root tag missing"},
      {"<a>\n<1/></a>", "[error near line 2]: unexpected <"},
      {"<a><!ELEMENT a ANY></a>", "[error near line 1]: unexpected <"},
      {"<a><?pi </a>", "[error near line 1]: unclosed <?"},
      {"<a><!-- c </a>", "[error near line 1]: unclosed <!--"},
      {"<a><!-- c -- d --></a>", "[error near line 1]: unclosed <!--"},
      {"<a><![CDATA[ c </a>", "[error near line 1]: unclosed <![CDATA["},
      {"<!DOCTYPE a [<!ENTITY e 'x'>", "[error near line 1]: unclosed <!DOCTYPE"},
      {"<a/>\n<b/>", "[error near line 2]: markup outside of root element"},
      {"<a x=\"1></a>", "[error near line 1]: missing \""},
      {"<a x='1></a>", "[error near line 1]: missing '"},
      {"<a x=1></a>", "[error near line 1]: missing \""},
      {"<a x='1'", "[error near line 1]: missing >"},
      {"<a / >", "[error near line 1]: missing >"},
      {"<a></a", "[error near line 1]: missing >"},
      {"<a>\n<b>\n</c></a>", "[error near line 3]: unexpected closing tag </c>"},
      {"</a>", "[error near line 1]: unexpected closing tag </a>"},
      {"<a><b></b>\n", "[error near line 2]: unclosed tag <a>"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA]><a/>", "[error near line 1]: unclosed <!ATTLIST"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED]><a/>",
       "[error near line 1]: unclosed <!ATTLIST"},
      {"<!DOCTYPE a [<!ATTLIST a b>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
      {"<!DOCTYPE a [<!ATTLIST a b (x|y 'x'>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
      // A literal may hold "]" and ">", so one left open runs to the end.
      {"<!DOCTYPE a [<!ATTLIST a b CDATA 'x>]><a/>", "[error near line 1]: unclosed <!DOCTYPE"},
      {"<!DOCTYPE a [<!ENTITY e 'x]>'>]><a>&e;</a", "[error near line 1]: missing >"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA x>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
      {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a/>",
       "[error near line 1]: circular entity declaration &e;"},
      {"<!DOCTYPE a [\n<!ENTITY e1 '&e2;'>\n<!ENTITY e2 'x&e1;'>]><a/>",
       "[error near line 3]: circular entity declaration &e2;"},
      {"<!DOCTYPE a [<!ENTITY % p '%q;'><!ENTITY % q '%p;'>]><a/>",
       "[error near line 1]: circular entity declaration &q;"},
  };
  for (const auto& [text, error] : cases) {
    const ParsedXml xml(text);
    EXPECT_FALSE(xml.document->Ok()) << text;
    EXPECT_EQ(xml.document->Error(), error) << text;
  }
}

TEST(XmlParser, FailsAWholeLookingTreeWithAnErrorAndKeepsWhatWasBuilt) {
  const ParsedXml xml("<a><b>kept</b></c>");
  EXPECT_FALSE(xml.document->Ok());
  EXPECT_EQ(xml.Root().name, "a");
  EXPECT_EQ(Dump(xml.Root()), "a{b'kept'}");
}

TEST(XmlParser, CutsTheErrorText) {
  const ParsedXml xml("<a></" + std::string(300, 'x') + ">");
  const std::string expected =
      "[error near line 1]: unexpected closing tag </" + std::string(300, 'x');
  EXPECT_EQ(xml.document->Error(), expected.substr(0, kXmlErrorSize - 1));
}

// UTF-16 behind its byte-order mark, in the order the mark says.
std::string ToUtf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(XmlParser, ReadsUtf16AsItsUtf8Form) {
  const std::u16string_view wide = u"<a v='\u00E9'>\r\n\u20AC\U0001F600<b/>&lt;</a>";
  const ParsedXml utf8("<a v='\xC3\xA9'>\r\n\xE2\x82\xAC\xF0\x9F\x98\x80<b/>&lt;</a>");
  ASSERT_TRUE(utf8.document->Ok()) << utf8.document->Error();
  for (const bool bigEndian : {false, true}) {
    const ParsedXml xml(ToUtf16(wide, bigEndian));
    ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
    EXPECT_EQ(Dump(xml.Root()), Dump(utf8.Root()));
  }
  const ParsedXml lone(ToUtf16(u"<a>\xD800x\xDC00</a>", false));
  EXPECT_EQ(lone.Root().text, "\xEF\xBF\xBDx\xEF\xBF\xBD");
  // A surrogate that ends the text, and an odd byte after it.
  const ParsedXml cut(ToUtf16(u"<a>\xD800", true) + "z");
  EXPECT_EQ(cut.Root().text, "\xEF\xBF\xBD");
  EXPECT_EQ(cut.document->Error(), "[error near line 1]: unclosed tag <a>");
}

}  // namespace
}  // namespace corvana
