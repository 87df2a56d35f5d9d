#include "streaming/rtp/onvif_events.h"

#include <cctype>
#include <string>
#include <vector>

#include "foundation/text/strings.h"
#include "foundation/xml/xml_document.h"

namespace corvana {
namespace {

constexpr std::string_view kTopic = "wsnt:Topic";
constexpr std::string_view kData = "tt:Data";
constexpr std::string_view kSimpleItem = "tt:SimpleItem";
constexpr std::string_view kNameAttribute = "Name";
constexpr std::string_view kValueAttribute = "Value";
constexpr std::string_view kTypeAttribute = "Type";

enum class EventKind { None, Motion, Alarm };

// The decimal integer that the text starts with, after any blanks; none when it starts with none.
std::optional<int32_t> LeadingNumber(std::string_view text) {
  std::string_view digits = Trim(text, " \t\r\n");
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front()))) {
    return std::nullopt;
  }
  return ParseInt(text);
}

bool TopicMatches(std::string_view text, const OnvifEventGroup& group) {
  for (const auto* topic : {&group.topicA, &group.topicB}) {
    if (!topic->Empty() && EqualsIgnoreCase(text, topic->View())) return true;
  }
  return false;
}

// Walks one document depth first. A topic that matches makes its kind pending, and the next
// data item of that kind that gives a state settles it.
class EventWalk {
 public:
  explicit EventWalk(const OnvifEventConfig& config) : config_(config) {}

  void Visit(const XmlNode* node) {
    // The tree is walked with a stack of its own, so that deep documents cannot exhaust ours.
    std::vector<const XmlNode*> pending{node};
    while (!pending.empty()) {
      const XmlNode* current = pending.back();
      pending.pop_back();
      if (current->name.empty()) {
        pendingKind_ = EventKind::None;
        return;
      }
      MatchEventNode(*current);
      // First child, then the next of the same name, then the next group: pushed in reverse.
      for (const XmlNode* next : {current->sibling, current->next, current->child}) {
        if (next) pending.push_back(next);
      }
    }
  }

  const OnvifEvents& Events() const { return events_; }

 private:
  void MatchEventNode(const XmlNode& node) {
    if (pendingKind_ != EventKind::None) {
      const OnvifEventGroup& group =
          pendingKind_ == EventKind::Motion ? config_.motion : config_.alarm;
      if (const std::optional<uint32_t> state = MatchSimpleItem(node, group)) {
        std::optional<uint32_t>& event =
            pendingKind_ == EventKind::Motion ? events_.motion : events_.alarm;
        // A state of 1 found earlier in the same document stays.
        if (!event || *event == 0) event = *state;
        pendingKind_ = EventKind::None;
      }
      return;
    }
    if (!EqualsIgnoreCase(node.name, kTopic)) return;
    if (TopicMatches(node.text, config_.motion)) {
      pendingKind_ = EventKind::Motion;
    } else if (TopicMatches(node.text, config_.alarm)) {
      pendingKind_ = EventKind::Alarm;
    }
  }

  static std::optional<uint32_t> MatchSimpleItem(const XmlNode& node,
                                                 const OnvifEventGroup& group) {
    if (!EqualsIgnoreCase(node.name, kData) || !node.child ||
        !EqualsIgnoreCase(node.child->name, kSimpleItem)) {
      return std::nullopt;
    }
    const std::span<const XmlAttribute> attributes = node.child->attributes;
    if (attributes.size() < 2) return std::nullopt;
    if (!EqualsIgnoreCase(attributes[0].name, kNameAttribute) ||
        attributes[0].value != group.itemName.View()) {
      return std::nullopt;
    }
    if (!EqualsIgnoreCase(attributes[1].name, kValueAttribute) &&
        !EqualsIgnoreCase(attributes[1].name, kTypeAttribute)) {
      return std::nullopt;
    }
    return EventValueToState(attributes[1].value, group.valueKind);
  }

  const OnvifEventConfig& config_;
  EventKind pendingKind_ = EventKind::None;
  OnvifEvents events_;
};

}  // namespace

std::optional<uint32_t> EventValueToState(std::string_view value, EventValueKind kind) {
  const bool isTrue = EqualsIgnoreCase(value, "true");
  const std::optional<int32_t> number = LeadingNumber(value);
  switch (kind) {
    case EventValueKind::Numeric:
      if (isTrue || (number && *number > 0)) return 1;
      // Whatever does not start with a number, false included, reads as off.
      if (!number || *number == 0) return 0;
      return std::nullopt;
    case EventValueKind::Boolean:
      if (isTrue || (number && *number > 0)) return 1;
      if (EqualsIgnoreCase(value, "false") || (number && *number == 0)) return 0;
      return std::nullopt;
    case EventValueKind::None: break;
  }
  return std::nullopt;
}

std::optional<OnvifEvents> ParseEventXml(std::string_view document,
                                         const OnvifEventConfig& config) {
  // The parser decodes in place, so it works on a copy that ends with a zero.
  std::string text(document.substr(0, document.find('\0')));
  text.push_back('\0');
  const XmlDocumentPtr tree = XmlParseString(text);
  if (!tree->Ok() || tree->Root().name.empty()) return std::nullopt;
  EventWalk walk(config);
  walk.Visit(&tree->Root());
  return walk.Events();
}

}  // namespace corvana
