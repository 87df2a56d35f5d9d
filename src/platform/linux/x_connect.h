#pragma once

#include <xcb/xcb.h>

namespace corvana::platform {

// A new connection to the X server that DISPLAY names; null, with nothing left open, when none is
// made. Connections are made one at a time in the process: xcb asks libXau for the name of the
// authority file, which libXau writes into a single buffer of its own.
xcb_connection_t* ConnectToXServer();

}  // namespace corvana::platform
