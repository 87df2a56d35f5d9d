#include "foundation/xml/xml_decode.h"

#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/xml/xml_scan.h"
#include "foundation/xml/xml_utf.h"

namespace corvana {
namespace {

using xml_scan::ReferenceLength;

constexpr uint32_t kLargestCharacter = 0x7FFFFFFF;  // what the longest UTF-8 form can hold
constexpr int kNoSigil = -2;                        // matches no character and not the end

struct CharacterReference {
  size_t length;  // from the "&" to the ";"
  uint32_t value;
};

int DigitValue(int character, bool hexadecimal) {
  if (character >= '0' && character <= '9') return character - '0';
  if (!hexadecimal) return -1;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

// "&#" and decimal digits, or "&#x" and hexadecimal ones, then ";". A zero value stays as written,
// and so does one too large for UTF-8.
template <typename Peek>
std::optional<CharacterReference> ReadCharacterReference(const Peek& peek) {
  const bool hexadecimal = peek(2) == 'x';
  const uint32_t base = hexadecimal ? 16 : 10;
  const size_t first = hexadecimal ? 3 : 2;
  size_t at = first;
  uint32_t value = 0;
  bool tooLarge = false;
  for (int digit; (digit = DigitValue(peek(at), hexadecimal)) >= 0; ++at) {
    tooLarge = tooLarge || value > (kLargestCharacter - digit) / base;
    if (!tooLarge) value = value * base + digit;
  }
  if (at == first || peek(at) != ';' || value == 0 || tooLarge) return std::nullopt;
  return CharacterReference{at + 1, value};
}

bool IsAttributeSpace(char character) {
  return character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
         character == '\r';
}

// Trims the blanks of a token attribute and makes each run of them one; gives the new length.
size_t CollapseBlanks(char* text, size_t length) {
  size_t kept = 0;
  bool afterBlank = true;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != ' ' || !afterBlank) text[kept++] = text[i];
    afterBlank = text[i] == ' ';
  }
  if (kept > 0 && text[kept - 1] == ' ') --kept;
  return kept;
}

// Gives the name and ";" of every reference with that sigil in the text, character references
// aside.
template <typename Visit>
void ForEachReference(std::string_view text, char sigil, const Visit& visit) {
  for (size_t at = text.find(sigil); at != std::string_view::npos; at = text.find(sigil, at + 1)) {
    const auto peek = [text, at](size_t ahead) -> int {
      return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : -1;
    };
    if (sigil == '&' && peek(1) == '#') continue;
    if (const auto length = ReferenceLength(peek, sigil, text.size())) {
      visit(text.substr(at + 1, *length));
    }
  }
}

}  // namespace

// What decoding still has to read: the rest of the text, behind the replacement texts that entity
// references spliced in. A reference is decoded as if its replacement stood in the text, so one
// that a replacement begins and the text finishes is a reference too.
class XmlDecoder::Source {
 public:
  explicit Source(std::span<char> text) : next_(text.data()), end_(text.data() + text.size()) {}

  bool Empty() const { return pending_.empty() && next_ == end_; }
  bool InText() const { return pending_.empty(); }
  const char* TextPosition() const { return next_; }
  size_t LineFeeds() const { return lineFeeds_; }

  // The character that many places ahead, or -1 past the end.
  int Peek(size_t ahead) const {
    if (ahead < pending_.size()) return Byte(pending_[pending_.size() - 1 - ahead]);
    ahead -= pending_.size();
    return ahead < static_cast<size_t>(end_ - next_) ? Byte(next_[ahead]) : -1;
  }

  char Take() {
    if (!pending_.empty()) {
      const char character = pending_.back();
      pending_.pop_back();
      return character;
    }
    const char character = *next_++;
    if (character == '\n') ++lineFeeds_;
    return character;
  }

  void Skip(size_t count) {
    for (; count > 0; --count) Take();
  }

  // Kept last character first, so that reading it is taking from the back.
  void Splice(std::string_view replacement) {
    pending_.append(replacement.rbegin(), replacement.rend());
  }

 private:
  static int Byte(char character) { return static_cast<unsigned char>(character); }

  char* next_;
  char* const end_;
  std::string pending_;
  size_t lineFeeds_ = 0;
};

// Where decoded text goes: over the text already read, until spliced replacement text would
// overtake the reading; from then on into a copy.
class XmlDecoder::Sink {
 public:
  Sink(char* begin, std::deque<std::string>& copies)
      : begin_(begin), end_(begin), copies_(copies) {}

  void Put(char character, const Source& source) {
    if (!copy_) {
      if (end_ < source.TextPosition()) {
        *end_++ = character;
        return;
      }
      copy_ = &copies_.emplace_back(begin_, end_);
    }
    copy_->push_back(character);
  }

  void CollapseBlanks() {
    if (copy_) {
      copy_->resize(corvana::CollapseBlanks(copy_->data(), copy_->size()));
    } else {
      end_ = begin_ + corvana::CollapseBlanks(begin_, static_cast<size_t>(end_ - begin_));
    }
  }

  XmlText Result() const {
    if (copy_) return {*copy_, true};
    return {{begin_, static_cast<size_t>(end_ - begin_)}, false};
  }

 private:
  char* const begin_;
  char* end_;
  std::deque<std::string>& copies_;
  std::string* copy_ = nullptr;
};

XmlDecoder::XmlDecoder(std::span<const XmlEntity> predefined, size_t budget,
                       std::deque<std::string>& copies)
    : copies_(copies), budget_(budget) {
  for (const XmlEntity& entity : predefined) {
    general_.emplace(entity.name, Entity{entity.replacement, false});
    longestName_ = std::max(longestName_, entity.name.size());
  }
}

std::optional<XmlText> XmlDecoder::XmlDecode(std::span<char> text, XmlDecodeMode mode,
                                             size_t& lineFeeds) {
  using enum XmlDecodeMode;
  const bool attribute = mode == Attribute || mode == TokenAttribute;
  const bool references = mode != Cdata;
  const int sigil = mode == EntityValue ? '%' : references ? '&' : kNoSigil;
  const Entities& entities = mode == EntityValue ? parameter_ : general_;

  Source source(text);
  Sink sink(text.data(), copies_);
  const auto peek = [&source](size_t ahead) { return source.Peek(ahead); };
  while (!source.Empty()) {
    const int next = source.Peek(0);
    if (references && next == '&' && source.Peek(1) == '#') {
      if (const auto reference = ReadCharacterReference(peek)) {
        source.Skip(reference->length);
        std::array<char, kXmlLongestUtf8> bytes;
        const size_t count = XmlEncodeUtf8(reference->value, bytes);
        for (size_t i = 0; i < count; ++i) sink.Put(bytes[i], source);
        continue;
      }
    } else if (next == sigil) {
      const Expansion expansion = Expand(source, static_cast<char>(sigil), entities);
      if (expansion == Expansion::TooLarge) {
        lineFeeds = source.LineFeeds();
        return std::nullopt;
      }
      if (expansion == Expansion::Done) continue;
    }

    const bool inText = source.InText();
    char character = source.Take();
    if (character == '\r' && inText) {
      // Line ends of the text itself become LF; a CR that a reference wrote stays.
      if (source.Peek(0) == '\n') source.Take();
      character = '\n';
    }
    if (attribute && IsAttributeSpace(character)) character = ' ';
    sink.Put(character, source);
  }
  if (mode == TokenAttribute) sink.CollapseBlanks();
  return sink.Result();
}

// At a sigil: on a known reference, its replacement takes the place of the reference.
XmlDecoder::Expansion XmlDecoder::Expand(Source& source, char sigil, const Entities& entities) {
  const auto peek = [&source](size_t ahead) { return source.Peek(ahead); };
  const auto length = ReferenceLength(peek, sigil, longestName_);
  if (!length) return Expansion::None;
  std::string name;
  for (size_t i = 1; i <= *length; ++i) name.push_back(static_cast<char>(peek(i)));
  const auto found = entities.find(name);
  if (found == entities.end()) return Expansion::None;
  if (found->second.declared && !Spend(found->second.replacement.size())) {
    return Expansion::TooLarge;
  }
  source.Skip(*length + 1);
  source.Splice(found->second.replacement);
  return Expansion::Done;
}

// Only an entity that was referred to before its declaration can be reached again from its own
// value, so only for such a one are the entities that the value refers to searched.
XmlEntityCheck XmlDecoder::XmlCheckEntity(XmlEntityKind kind, std::string_view name,
                                          std::string_view value) {
  const char sigil = kind == XmlEntityKind::General ? '&' : '%';
  const Entities& entities = Table(kind);
  const bool referredBefore = ReferredBefore(kind).contains(name);
  std::vector<std::string_view> unread{value};
  std::unordered_set<std::string_view> seen;
  while (!unread.empty()) {
    const std::string_view text = unread.back();
    unread.pop_back();
    if (!Spend(text.size())) return XmlEntityCheck::TooLarge;
    bool circular = false;
    ForEachReference(text, sigil, [&](std::string_view reference) {
      circular = circular || reference == name;
      const auto found = referredBefore ? entities.find(reference) : entities.end();
      if (found != entities.end() && seen.insert(reference).second) {
        unread.push_back(found->second.replacement);
      }
    });
    if (circular) return XmlEntityCheck::Circular;
  }
  return XmlEntityCheck::Ok;
}

bool XmlDecoder::Declare(XmlEntityKind kind, std::string_view name, std::string_view value) {
  Entities& entities = Table(kind);
  if (!entities.emplace(name, Entity{value, true}).second) return false;
  longestName_ = std::max(longestName_, name.size());
  ForEachReference(value, kind == XmlEntityKind::General ? '&' : '%',
                   [&](std::string_view reference) {
                     if (!entities.contains(reference)) ReferredBefore(kind).insert(reference);
                   });
  return true;
}

bool XmlDecoder::Spend(size_t bytes) {
  if (bytes > budget_) {
    budget_ = 0;
    return false;
  }
  budget_ -= bytes;
  return true;
}

}  // namespace corvana
