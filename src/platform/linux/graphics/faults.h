#pragma once

// The faults that a test has asked the layer for, as its device families read them, and the
// refusals that they count.

#include "platform/linux/graphics/com.h"
#include "platform/linux/graphics/control.h"

namespace corvana::graphics {

// True, once for each creation asked to fail, when the next device creation is to fail.
bool TakeFailingCreation();
bool IsInterfaceHidden(REFIID id);

// Counts a call refused, for RefusedCalls and for a test program that watches the library it
// loaded (control.h).
void CountRefusal(Refusal why);

// Each family's side of LoseDevices and LiveDevices.
void LoseDevices9(DeviceLoss loss);
int LiveDevices9();
void LoseDevices11(DeviceLoss loss);
int LiveDevices11();

}  // namespace corvana::graphics
