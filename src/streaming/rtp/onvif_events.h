#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/records/fixed_text.h"

namespace corvana {

// How a simple item's value text reads as an on or off state.
enum class EventValueKind : uint32_t {
  None = 0,     // reads no state
  Numeric = 1,  // a number first: above 0 on, 0 or no number off
  Boolean = 2,  // true or false first, then a number
};

// Which notifications of an ONVIF metadata stream carry one kind of event, and how its state reads.
struct OnvifEventGroup {
  static constexpr size_t kTopicSize = 256;
  static constexpr size_t kItemNameSize = 64;

  FixedText<kTopicSize> topicA;  // an empty topic matches nothing
  FixedText<kTopicSize> topicB;
  FixedText<kItemNameSize> itemName;  // the Name of the simple item that carries the state
  EventValueKind valueKind = EventValueKind::None;
};

struct OnvifEventConfig {
  OnvifEventGroup motion;
  OnvifEventGroup alarm;
};

// What one document said of each kind; none where no matching notification gave a state.
struct OnvifEvents {
  std::optional<uint32_t> motion;
  std::optional<uint32_t> alarm;

  bool Any() const { return motion || alarm; }
};

// The state that a value text gives: 1 on, 0 off, none when it gives no state.
std::optional<uint32_t> EventValueToState(std::string_view value, EventValueKind kind);

// Looks through one ONVIF metadata document for notifications whose topic is one of the
// configured texts, and reads the configured item's state. None when the text is not well-formed
// XML.
std::optional<OnvifEvents> ParseEventXml(std::string_view document, const OnvifEventConfig& config);

}  // namespace corvana
