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

// Why the layer refused a call that the system would refuse, or report through its debug layer, or
// carry out in another order than the caller meant.
enum class Refusal {
  Draw,                     // a Direct3D 11 draw with the pipeline incomplete or mapped
  Unmap,                    // an unmap of what is not mapped
  Copy,                     // a copy between resources that do not match, or past its target
  Clear,                    // a clear of a view that is not the device's
  WriteAfterUnmap,          // a write through a mapping kept past its unmap
  DeviceFlags,              // a use that the device was not made for: Direct2D without BGRA
  SecondSwapChain,          // a flip-model swap chain on a window that has one already
  DrawOutsideBeginDraw,     // a Direct2D draw, BeginDraw or EndDraw out of turn
  ResourceOfAnotherTarget,  // a Direct2D draw with a brush or bitmap of another target
  DrawingArgument,          // a Direct2D draw with an argument that it does not take
  SamplerState,             // a Direct3D 9 sampler state, or value, that it does not take
};
inline constexpr int kRefusalKinds = static_cast<int>(Refusal::SamplerState) + 1;
const char* NameOf(Refusal why);

// Calls that the layer refused since the program started, of every kind or of one. A lost device
// refuses nothing: what it drops is no fault of its caller.
int RefusedCalls();
int RefusedCalls(Refusal why);

}  // namespace corvana::graphics

// A program that loads the library cannot call the copy of the layer inside it; it sees that
// copy's refusals by defining this function and exporting it from its executable. Every copy of the
// layer in the process calls it with the refusal's name, on the thread of the refused call.
extern "C" void corvana_graphics_refused(const char* why);
