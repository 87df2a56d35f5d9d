#pragma once

// The Direct3D 11 side of the renderer choice on this system: the adapters that DXGI lists, and
// the Direct3D 11 renderer.

#include "render/renderer_choice.h"

namespace corvana {

Direct3D11Side SystemDirect3D11();

}  // namespace corvana
