/*
 * Checks how ONVIF event documents become motion and alarm states. Notification and Document build
 * the XML, Config says which topic, item name and value kind belong to each state, and
 * ParseEventXml puts the two together. Its result has two levels: no result at all for text that
 * is not well formed, and a result with empty states when nothing matches. EventValueToState,
 * tested last, turns one value text into on, off or no state.
 */
#include "streaming/rtp/onvif_events.h"

#include <gtest/gtest.h>

#include <string>

namespace corvana {
namespace {

// One notification of the topic whose data item has the name and the value.
std::string Notification(std::string_view topic, std::string_view name, std::string_view value) {
  // The source item is there to be passed over: its value 1 would read as on if item names were
  // not compared.
  return std::string("<wsnt:NotificationMessage><wsnt:Topic Dialect=\"d\">")
      .append(topic)
      .append(
          "</wsnt:Topic><wsnt:Message><tt:Message UtcTime=\"t\"><tt:Source>"
          "<tt:SimpleItem Name=\"VideoSourceConfigurationToken\" Value=\"1\"/></tt:Source>"
          "<tt:Data><tt:SimpleItem Name=\"")
      .append(name)
      .append("\" Value=\"")
      .append(value)
      .append("\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>");
}

std::string Document(std::initializer_list<std::string> notifications) {
  std::string text = "<tt:MetadataStream xmlns:tt=\"t\" xmlns:wsnt=\"w\"><tt:Event>";
  for (const std::string& notification : notifications) text += notification;
  return text + "</tt:Event></tt:MetadataStream>";
}

OnvifEventConfig Config() {
  // Motion is looked up through topicA and alarm through topicB, with different item names and
  // value kinds, so that mixing up the two shows.
  OnvifEventConfig config;
  config.motion.topicA = "tns1:VideoSource/MotionAlarm";
  config.motion.itemName = "State";
  config.motion.valueKind = EventValueKind::Boolean;
  config.alarm.topicB = "tns1:Device/Trigger/DigitalInput";
  config.alarm.itemName = "LogicalState";
  config.alarm.valueKind = EventValueKind::Numeric;
  return config;
}

constexpr std::string_view kMotion = "tns1:VideoSource/MotionAlarm";
constexpr std::string_view kInput = "tns1:Device/Trigger/DigitalInput";

TEST(OnvifEvents, NotificationsMatchTheConfiguredTopicsAndItems) {
  using State = std::optional<uint32_t>;
  const struct {
    const char* what;
    std::string document;
    State motion;
    State alarm;
  } cases[] = {
      {"motion on", Document({Notification(kMotion, "State", "true")}), 1, {}},
      {"motion off is sent too", Document({Notification(kMotion, "State", "false")}), 0, {}},
      {"topic in capitals",
       Document({Notification("TNS1:VIDEOSOURCE/MOTIONALARM", "State", "1")}),
       1,
       {}},
      {"item name in another case", Document({Notification(kMotion, "state", "true")}), {}, {}},
      {"another topic",
       Document({Notification("tns1:RuleEngine/Tamper", "State", "true")}),
       {},
       {}},
      {"both kinds",
       Document(
           {Notification(kMotion, "State", "true"), Notification(kInput, "LogicalState", "1")}),
       1, 1},
      {"a negative number reads no state, a later item still can",
       Document({Notification(kInput, "LogicalState", "-1") +
                 "<tt:Data><tt:SimpleItem "
                 "Name=\"LogicalState\" Value=\"7\"/></tt:Data>"}),
       {},
       1},
      {"an earlier on stays",
       Document({Notification(kMotion, "State", "true"), Notification(kMotion, "State", "false")}),
       1,
       {}},
  };
  // Topics match without regard to letter case, item names only exactly. An empty state means
  // nothing was read, which is not the same as 0, the state off.
  for (const auto& c : cases) {
    // In the case of the negative number, the later item stands behind the closed notification and
    // is still expected to count under its topic. Its 7 is reported as 1.
    const std::optional<OnvifEvents> events = ParseEventXml(c.document, Config());
    ASSERT_TRUE(events) << c.what;
    EXPECT_EQ(events->motion, c.motion) << c.what;
    EXPECT_EQ(events->alarm, c.alarm) << c.what;
  }
}

TEST(OnvifEvents, NothingMatchesWithoutConfigurationOrWellFormedXml) {
  const std::string motion = Document({Notification(kMotion, "State", "true")});
  // An empty configuration still parses the document, so there is a result, but one without
  // states.
  const std::optional<OnvifEvents> unconfigured = ParseEventXml(motion, {});
  ASSERT_TRUE(unconfigured);
  EXPECT_FALSE(unconfigured->Any());
  // Half a document leaves tags open, so there is no result, not even the states read before the
  // cut.
  EXPECT_FALSE(ParseEventXml(motion.substr(0, motion.size() / 2), Config()));
  EXPECT_FALSE(ParseEventXml("", Config()));
}

TEST(OnvifEvents, ValueTextsReadByTheirKind) {
  using enum EventValueKind;
  using State = std::optional<uint32_t>;
  const struct {
    std::string_view value;
    EventValueKind kind;
    State state;
  } cases[] = {
      {"true", Numeric, 1}, {"TRUE", Boolean, 1},  {"3", Numeric, 1},     {"3", Boolean, 1},
      {"0", Numeric, 0},    {"0", Boolean, 0},     {"false", Numeric, 0}, {"False", Boolean, 0},
      {"idle", Numeric, 0}, {"idle", Boolean, {}}, {"-1", Numeric, {}},   {"-1", Boolean, {}},
      {"true", None, {}},
  };
  // The kinds part ways on text that is neither a number nor a truth value: "idle" is 0 as Numeric
  // and no state as Boolean. Any positive number shown becomes 1, and a negative one gives no
  // state under either kind.
  for (const auto& c : cases) {
    EXPECT_EQ(EventValueToState(c.value, c.kind), c.state)
        << c.value << " as " << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace corvana
