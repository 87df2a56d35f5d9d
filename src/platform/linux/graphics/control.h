#pragma once

// What a test can do to the graphics layer: make its devices lost, make device creation fail, or
// take an entry away from the Direct3D 9 library.

#include <string>

namespace corvana::graphics {

enum class DeviceLoss {
  Resettable,  // as when the display changes: a reset, or a new device, brings it back
  Removed,     // as when the adapter goes: only a new device does
};

void LoseDevices(DeviceLoss loss);
// The next that many device creations fail.
void FailDeviceCreations(int count);
void HideLibraryEntry(const std::string& name, bool hidden);
// Devices that exist now.
int LiveDevices();

}  // namespace corvana::graphics
