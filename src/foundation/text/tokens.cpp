#include "foundation/text/tokens.h"

#include <algorithm>
#include <utility>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

// Takes the next run of characters between separators off the text.
std::string TakeRun(std::string_view& text, std::string_view separators) {
  text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
  const std::string_view run = text.substr(0, text.find_first_of(separators));
  text.remove_prefix(run.size());
  return std::string(run);
}

}  // namespace

size_t CStrList::Split(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    const std::string_view piece = delimiter.empty() ? text : text.substr(0, text.find(delimiter));
    if (!piece.empty()) pieces.emplace_back(piece);
    text.remove_prefix(std::min(piece.size() + delimiter.size(), text.size()));
  }
  pieces_ = std::move(pieces);
  return pieces_.size();
}

CTokenList CTokenList::FromOptions(std::string_view options) {
  return {CStrList(options, "&"), "="};
}

void CTokenList::Parse(const CStrList& entries, std::string_view separators) {
  Clear();
  for (std::string_view entry : entries) {
    std::string name = TakeRun(entry, separators);
    Add(std::move(name), TakeRun(entry, separators));
  }
}

void CTokenList::Add(std::string name, std::string value) {
  values_[name] = value;
  tokens_.push_back({std::move(name), std::move(value)});
}

void CTokenList::Clear() {
  tokens_.clear();
  values_.clear();
}

std::optional<std::string_view> CTokenList::Find(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string_view CTokenList::Value(std::string_view name) const { return Find(name).value_or(""); }

int CTokenList::Number(std::string_view name) const { return ParseInt(Value(name)); }

}  // namespace corvana
