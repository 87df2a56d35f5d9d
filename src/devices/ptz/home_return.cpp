/*
 * Builds the replayed home command from the host's query and decides when it is due. That takes an
 * armed return, a rest that has begun and a dwell that has passed. The command outlasts Suspend,
 * so that Resume can read the dwell back from it.
 */
#include "devices/ptz/home_return.h"

#include <algorithm>
#include <utility>

#include "devices/ptz/ptz_query.h"
#include "foundation/text/strings.h"

namespace corvana {

DeviceResult CHomeReturn::Configure(bool on, const char* query, Port port, std::time_t now) {
  if (!on) {
    Forget();
    return DeviceResult::Done;
  }
  if (!query) return DeviceResult::Failed;
  const PtzQuery tokens = ReadPtzQuery(query);
  // A dwell below 3 seconds is raised to 3.
  const int32_t dwell = std::max(tokens.Number("HomeDwell"), kShortestDwell);
  std::string command = FormatString(
      "Protocol=%s&Command=PresetMove&UseSoftwarePreset=%d&PresetNo=%s&Stop=0&Speed=5",
      std::string(tokens.Value("Protocol")).c_str(), tokens.Number("UseSoftwarePreset"),
      std::string(tokens.Value("PresetNo")).c_str());
  if (port == Port::Kept) command.append("&Port=").append(tokens.Value("Port"));
  // The dwell travels inside the command because Resume takes it from there, not from the field.
  Set(command.append(FormatString("&HomeDwell=%d", dwell)), dwell, now);
  return DeviceResult::Done;
}

void CHomeReturn::Switch(bool off, std::time_t now) {
  if (off) {
    Suspend();
  } else {
    Resume(now);
  }
}

void CHomeReturn::Set(std::string command, int32_t dwell, std::time_t now) {
  command_ = std::move(command);
  dwell_ = dwell;
  restSince_ = now;
  armed_ = true;
}

void CHomeReturn::Forget() {
  command_.clear();
  armed_ = false;
}

void CHomeReturn::Resume(std::time_t now) {
  if (command_.empty()) return;
  dwell_ = ReadPtzQuery(command_).Number("HomeDwell");
  if (dwell_ < 1) return;
  restSince_ = now - dwell_ - 1;
  armed_ = true;
}

// With a dwell of 3 and a rest since 100, the return is due from 105 on: 104 - 100 is not yet more
// than 4.
bool CHomeReturn::IsDue(std::time_t now) const {
  if (!armed_ || restSince_ == 0) return false;
  // A clock that went back makes the return due as well.
  return now < restSince_ || now - restSince_ > dwell_ + 1;
}

}  // namespace corvana
