// An XML document as a camera's metadata stream carries it: parsed and searched for the configured
// motion and alarm notifications, as the receiver does with each document; and the same text read
// as path/value pairs, the reader's other use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/xml/xml_cfg.h"
#include "streaming/rtp/onvif_events.h"

namespace corvana {
namespace {

OnvifEventConfig MakeConfig() {
  OnvifEventConfig config;
  config.motion.topicA = "tns1:VideoSource/MotionAlarm";
  config.motion.topicB = "tns1:RuleEngine/CellMotionDetector/Motion";
  config.motion.itemName = "State";
  config.motion.valueKind = EventValueKind::Boolean;
  config.alarm.topicA = "tns1:Device/Trigger/DigitalInput";
  config.alarm.itemName = "LogicalState";
  config.alarm.valueKind = EventValueKind::Numeric;
  return config;
}

constexpr std::array<std::string_view, 2> kRepeatNames = {"NotificationMessage", "SimpleItem"};

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvana;
  static const OnvifEventConfig config = MakeConfig();
  const std::string_view text = AsText(ByteView(data, size));
  ParseEventXml(text, config);
  CXmlCfg paths;
  paths.Load(text, kRepeatNames);
  return 0;
}
