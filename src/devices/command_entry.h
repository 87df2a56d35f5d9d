#pragma once

#include "foundation/records/command_record.h"

namespace corvana {

// One row of a device's table of commands: the code, and what the device does with a command of
// that code. Command is the record as the table's caller hands it over, a CommandRecord or a
// queued one, and Result what the table gives back.
template <typename Device, typename Result, typename Command>
struct DeviceCommandEntry {
  DeviceCommandCode code;
  Result (*run)(Device& device, Command command);
};

}  // namespace corvana
