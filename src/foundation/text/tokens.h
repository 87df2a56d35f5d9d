#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// The non-empty pieces of a text between its delimiters.
class CStrList {
 public:
  CStrList() = default;
  CStrList(std::string_view text, std::string_view delimiter) { Split(text, delimiter); }

  // Replaces the pieces and gives their count. An empty delimiter leaves the text whole.
  size_t Split(std::string_view text, std::string_view delimiter);

  size_t size() const { return pieces_.size(); }
  bool empty() const { return pieces_.empty(); }
  const std::string& operator[](size_t index) const { return pieces_[index]; }
  auto begin() const { return pieces_.begin(); }
  auto end() const { return pieces_.end(); }

 private:
  std::vector<std::string> pieces_;
};

struct CToken {
  std::string name;
  std::string value;

  bool operator==(const CToken&) const = default;
};

// Name and value pairs in their order. Names are matched exactly; of a name that occurs twice the
// list holds both pairs and a lookup gives the last value.
class CTokenList {
 public:
  CTokenList() = default;
  CTokenList(const CStrList& entries, std::string_view separators) { Parse(entries, separators); }

  // Reads "name=value&name=value".
  static CTokenList FromOptions(std::string_view options);

  // An entry's name and value are its first two runs of characters between separators.
  void Parse(const CStrList& entries, std::string_view separators);
  void Add(std::string name, std::string value);
  void Assign(const CTokenList& other) { *this = other; }
  void Clear();

  std::optional<std::string_view> Find(std::string_view name) const;
  // Empty, and 0, for a name that is absent.
  std::string_view Value(std::string_view name) const;
  int Number(std::string_view name) const;

  const std::vector<CToken>& Tokens() const { return tokens_; }

 private:
  std::vector<CToken> tokens_;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace corvana
