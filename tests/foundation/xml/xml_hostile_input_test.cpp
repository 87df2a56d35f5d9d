#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "foundation/xml/xml_cfg.h"
#include "foundation/xml/xml_document.h"
#include "parsed_xml.h"
#include "support/stack_thread.h"

// Documents as a camera on the network might send them to do harm.
namespace corvana {
namespace {

using test::ParsedXml;

constexpr int kExtent = 200'000;
constexpr int kNameGroups = 1'000;

TEST(XmlHostileInput, StopsEntitiesThatExpandWithoutBound) {
  std::string general = "<!DOCTYPE a [\n<!ENTITY l0 'lol'>\n";
  std::string parameter = "<!DOCTYPE a [\n<!ENTITY % l0 'lol'>\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string previous = "l" + std::to_string(level - 1) + ";";
    general += "<!ENTITY l" + std::to_string(level) + " '";
    parameter += "<!ENTITY % l" + std::to_string(level) + " '";
    for (int copy = 0; copy < 10; ++copy) {
      general += "&" + previous;
      parameter += "%" + previous;
    }
    general += "'>\n";
    parameter += "'>\n";
  }
  // Declaring the general ones costs nothing; using one is what expands.
  const ParsedXml used(general + "]>\n<a>\n&l9;</a>");
  EXPECT_EQ(used.document->Error(), "[error near line 14]: entity expansion too large");
  // A parameter entity's value is expanded when it is declared.
  const ParsedXml declared(parameter + "]><a/>");
  EXPECT_EQ(declared.document->Error(), "[error near line 8]: entity expansion too large");
}

// Searching every value again at each declaration would take time quadratic in the chain.
TEST(XmlHostileInput, ChecksALongChainOfEntitiesOnce) {
  constexpr int kChain = 20'000;
  std::string text = "<!DOCTYPE a [<!ENTITY e0 'x'>";
  for (int i = 1; i < kChain; ++i) {
    text += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";x'>";
  }
  text += "]><a>&e" + std::to_string(kChain - 1) + ";</a>";
  const ParsedXml xml(text);
  ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
  EXPECT_EQ(xml.Root().text, std::string(kChain, 'x'));
}

size_t Count(const XmlNode* node, const XmlNode* XmlNode::*link) {
  size_t count = 0;
  for (; node; node = node->*link) ++count;
  return count;
}

TEST(XmlHostileInput, NestsAndSpreadsFarOnASmallStack) {
  std::string deep;
  for (int level = 0; level < kExtent; ++level) deep += "<a>";
  const std::string unclosed = deep;
  deep += "x";
  for (int level = 0; level < kExtent; ++level) deep += "</a>";
  std::string wide = "<r>";
  for (int i = 0; i < kExtent; ++i) {
    const std::string name = "c" + std::to_string(i % kNameGroups);
    wide.append("<").append(name).append(">-</").append(name).append(">");
  }
  wide += "</r>";

  const bool ran = test::RunWithStack(test::kSmallStack, [&] {
    {
      const ParsedXml xml(deep);
      ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
      const XmlNode* innermost = &xml.Root();
      while (innermost->child) innermost = innermost->child;
      EXPECT_EQ(Count(innermost, &XmlNode::parent), size_t{kExtent});
      EXPECT_EQ(innermost->text, "x");
    }
    {
      const ParsedXml xml(unclosed);
      EXPECT_EQ(xml.document->Error(), "[error near line 1]: unclosed tag <a>");
    }
    {
      const ParsedXml xml(wide);
      ASSERT_TRUE(xml.document->Ok()) << xml.document->Error();
      EXPECT_EQ(Count(xml.Root().child, &XmlNode::ordered), size_t{kExtent});
      EXPECT_EQ(Count(xml.Root().child, &XmlNode::sibling), size_t{kNameGroups});
      EXPECT_EQ(Count(xml.Root().child, &XmlNode::next), size_t{kExtent / kNameGroups});
    }
    CXmlCfg config;
    constexpr std::string_view kRepeated[] = {"c7"};
    EXPECT_TRUE(config.Load(wide, kRepeated));
    EXPECT_EQ(config.Entries().Tokens().size(), size_t{kExtent + 1});
    EXPECT_EQ(config.Count("$r$$c7$"), kExtent / kNameGroups);
    EXPECT_EQ(config.Value("$r$$c7%200$"), "-");
    // Each element repeats the path of its parent, so a deep enough document is refused.
    EXPECT_FALSE(config.Load(deep));
    EXPECT_TRUE(config.Entries().Tokens().empty());
  });
  EXPECT_TRUE(ran);
}

// Every cut and many a changed byte of documents that use each kind of markup: whatever the
// parser makes of them, it ends with a whole document or an error.
TEST(XmlHostileInput, SurvivesCutAndChangedDocuments) {
  const std::string documents[] = {
      "<?xml version='1.0' standalone='yes'?>\n<!DOCTYPE r [\n"
      "<!ENTITY % p 'q'><!ENTITY e \"&#x41;%p;&lt;\"><!ATTLIST r t NMTOKEN 'x'>\n"
      "<!-- c --><?pi i?>]>\n<r t=' a ' u=\"&e;\">&e;&#233;<![CDATA[<&>]]><s/>\r\n</r>",
      "<a><b x='1'>t&amp;u</b><!-- c --><b/><c>&#x1F600;</c></a><?end?>",
      std::string("\xFF\xFE<\0a\0>\0&\0l\0t\0;\0<\0/\0a\0>\0", 22),
  };
  const char replacements[] = {'<', '>', '&', ';', '"', '\'', ']', '%', '\0', '\r', '\xFE'};
  const auto parse = [](const std::string& text) {
    const ParsedXml xml(text);
    if (xml.document->Ok()) {
      EXPECT_FALSE(xml.Root().name.empty()) << text;
    } else {
      EXPECT_TRUE(xml.document->Error().starts_with("[error near line ")) << text;
    }
  };
  for (const std::string& document : documents) {
    for (size_t length = 0; length <= document.size(); ++length) parse(document.substr(0, length));
    for (size_t at = 0; at < document.size(); ++at) {
      for (const char replacement : replacements) {
        std::string changed = document;
        changed[at] = replacement;
        parse(changed);
      }
    }
  }
}

}  // namespace
}  // namespace corvana
