#pragma once

// GDI: fonts, device contexts, bitmaps and the monitor list. The system's on Windows, the graphics
// layer's own on Linux.

#include "platform/types.h"

#ifndef _WIN32
#include "platform/linux/graphics/gdi.h"
#endif
