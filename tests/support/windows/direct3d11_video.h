#pragma once

namespace corvana::test {

// Whether the system's hardware Direct3D 11 device of level 11_1 comes with the video device that
// the Direct3D 11 renderer converts its cell pictures with. Wine's makes the device without it.
bool SystemHasDirect3D11Video();

}  // namespace corvana::test
