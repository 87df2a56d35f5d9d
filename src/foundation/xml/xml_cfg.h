#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/text/tokens.h"
#include "foundation/xml/xml_node.h"

namespace corvana {

// An XML text read as a flat list of path/value pairs, one for every element. A path frames the
// element names from the root down with "$", as in "$Layouts$$Name$"; an element whose name the
// caller says may repeat is numbered from 1 under each parent, as in "$Layouts$$Layout%2$", and
// their number is kept under the un-numbered path, "$Layouts$$Layout$". A value is the element's
// text without the line breaks and tabs around it. Loaded on one thread, then read from any.
class CXmlCfg {
 public:
  using RepeatNames = std::span<const std::string_view>;
  using Counts = std::map<std::string, int, std::less<>>;

  // The paths of one walk may take this much in all, which only a document nested thousands of
  // elements deep reaches: below that every element repeats the path of its parent.
  static constexpr size_t kMaxPathBytes = size_t{16} << 20;

  CXmlCfg() = default;
  CXmlCfg(const CXmlCfg&) = default;
  CXmlCfg& operator=(const CXmlCfg&) = default;
  virtual ~CXmlCfg() = default;

  // Replaces what was loaded; false, and empty, unless the text parses without an error.
  bool Load(std::string_view xmlText, RepeatNames repeatNames = {});
  // Adds the pairs of the element, of the siblings that follow it and of all their descendants,
  // below the parent path, and counts the repeated ones. False when the paths grow too long.
  bool Walk(const XmlNode* element, CTokenList& entries, const std::string& parentPath,
            RepeatNames repeatNames);
  void Assign(const CXmlCfg& other) { *this = other; }
  void Clear();

  // Nothing for a path that the text does not have.
  std::optional<std::string_view> Value(std::string_view path) const { return entries_.Find(path); }
  // The number of repeated elements at an un-numbered path; 0 for none.
  int Count(std::string_view path) const;

  const CTokenList& Entries() const { return entries_; }
  const Counts& AllCounts() const { return counts_; }

 private:
  std::string PathOf(const XmlNode& element, const std::string& parentPath,
                     RepeatNames repeatNames);

  CTokenList entries_;
  Counts counts_;
};

}  // namespace corvana
