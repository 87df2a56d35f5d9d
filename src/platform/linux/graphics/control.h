#pragma once

// What a test can do to the graphics layer: make its devices lost, make device creation fail, take
// an entry away from the Direct3D 9 library or an interface away from the objects.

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
// Makes the objects of the layer answer that they lack the interface of that name, as Wine's
// Direct3D 11 device lacks "ID3D11VideoDevice".
void HideInterface(const std::string& name, bool hidden);
// Devices that exist now, of both families.
int LiveDevices();
// Objects of the layer that exist now: devices, resources, views, brushes and the rest.
int LiveObjects();
// Objects of the layer made since the program started.
int ObjectsMade();
// Direct3D 11 calls that a device dropped since the program started, as the system's debug layer
// would report them: a draw with nothing bound, an unmap of what is not mapped, a bad copy.
int RefusedCalls();

}  // namespace corvana::graphics
