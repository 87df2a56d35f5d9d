#pragma once

// The faults that a test has asked the layer for, as its device families read them.

#include "platform/linux/graphics/com.h"
#include "platform/linux/graphics/control.h"

namespace corvana::graphics {

// True, once for each creation asked to fail, when the next device creation is to fail.
bool TakeFailingCreation();
bool IsInterfaceHidden(REFIID id);

// The Direct3D 11 side of LoseDevices and LiveDevices.
void LoseDevices11(DeviceLoss loss);
int LiveDevices11();

}  // namespace corvana::graphics
