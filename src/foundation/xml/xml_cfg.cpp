/*
 * Turns a parsed XML tree into path/value pairs. Load empties the object, parses a copy of the
 * text and hands the root to Walk, which adds one pair for each named element and asks PathOf for
 * its path. PathOf also counts the repeated names, so it has to run once per element, in document
 * order.
 */
#include "foundation/xml/xml_cfg.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/text/strings.h"
#include "foundation/xml/xml_document.h"

namespace corvana {
namespace {

constexpr std::string_view kTrimmed = "\r\n\t";  // spaces stay

}  // namespace

bool CXmlCfg::Load(std::string_view xmlText, RepeatNames repeatNames) {
  Clear();
  std::string copy(xmlText);  // the parser writes into what it parses
  const XmlDocumentPtr document = XmlParseString(copy);
  const bool loaded = document->Ok() && Walk(&document->Root(), entries_, "", repeatNames);
  // A walk that fails midway has already added pairs and counts.
  if (!loaded) Clear();
  return loaded;
}

// Depth first without recursion, since the document decides the depth.
bool CXmlCfg::Walk(const XmlNode* element, CTokenList& entries, const std::string& parentPath,
                   RepeatNames repeatNames) {
  struct Pending {
    const XmlNode* element;
    std::string parentPath;
  };
  std::vector<Pending> pending;
  if (element) pending.push_back({element, parentPath});
  size_t pathBytes = 0;
  while (!pending.empty()) {
    Pending current = std::move(pending.back());
    pending.pop_back();
    const XmlNode& node = *current.element;
    std::string path;
    if (!node.name.empty()) path = PathOf(node, current.parentPath, repeatNames);
    // The sibling is pushed before the child, so the child comes off first and the entries keep
    // document order. PathOf has run by now, because this moves the parent path away.
    if (node.ordered) pending.push_back({node.ordered, std::move(current.parentPath)});
    if (node.name.empty()) continue;

    pathBytes += path.size();
    if (pathBytes > kMaxPathBytes) return false;
    entries.Add(path, std::string(Trim(node.text, kTrimmed)));
    if (node.child) pending.push_back({node.child, std::move(path)});
  }
  return true;
}

std::string CXmlCfg::PathOf(const XmlNode& element, const std::string& parentPath,
                            RepeatNames repeatNames) {
  const std::string name(element.name);
  std::string path = FormatString("%s$%s$", parentPath.c_str(), name.c_str());
  if (std::find(repeatNames.begin(), repeatNames.end(), element.name) == repeatNames.end()) {
    return path;
  }
  // The key holds the parent's own number, so counting restarts below each parent: the first
  // repeated Item in "$Layouts$$Layout%2$" is counted under "$Layouts$$Layout%2$$Item$" and
  // becomes "$Layouts$$Layout%2$$Item%1$".
  const int occurrence = ++counts_[path];
  return FormatString("%s$%s%%%d$", parentPath.c_str(), name.c_str(), occurrence);
}

void CXmlCfg::Clear() {
  entries_.Clear();
  counts_.clear();
}

int CXmlCfg::Count(std::string_view path) const {
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace corvana
