#pragma once

// The records behind the layer's GDI handles.

#include <memory>

#include "platform/linux/graphics/gdi.h"
#include "platform/linux/graphics/surface.h"

namespace corvana::graphics {

// A context that draws on the surface until it is freed.
HDC MakeSurfaceContext(std::shared_ptr<Surface> surface);
void FreeSurfaceContext(HDC context);

}  // namespace corvana::graphics
