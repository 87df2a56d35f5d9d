#pragma once

// Direct3D 9 with the D3DX 9 helpers that the Direct3D 9 renderer uses: the system's on Windows,
// the graphics layer's own on Linux.

#include "platform/gdi.h"

#ifdef _WIN32
#include <d3d9.h>
#include <d3dx9.h>
#include <versionhelpers.h>
#undef DrawText
#undef LoadImage
#else
#include "platform/linux/graphics/d3d9.h"
#include "platform/linux/graphics/d3dx9.h"
#endif
