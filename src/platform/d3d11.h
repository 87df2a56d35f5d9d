#pragma once

// Direct3D 11 with DXGI and its video processor, Direct2D, DirectWrite, the D3DX 11 texture loader
// and the D3DX 9 matrix helpers that the Direct3D 11 renderer uses: the system's on Windows, the
// graphics layer's own on Linux.

#include <string>

#include "platform/gdi.h"

#ifdef _WIN32
#include <d2d1.h>
#include <d3d11_4.h>
#include <d3dx9math.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#undef DrawText
#undef LoadImage

// The cross-compiler's headers lack D3DX 11; its import library has the loader.
struct D3DX11_IMAGE_LOAD_INFO;
struct ID3DX11ThreadPump;
extern "C" HRESULT WINAPI D3DX11CreateTextureFromFileA(ID3D11Device* device, LPCSTR file,
                                                       D3DX11_IMAGE_LOAD_INFO* information,
                                                       ID3DX11ThreadPump* pump,
                                                       ID3D11Resource** texture, HRESULT* result);
#else
#include "platform/linux/graphics/d2d1.h"
#include "platform/linux/graphics/d3d11.h"
#include "platform/linux/graphics/d3dx11.h"
#include "platform/linux/graphics/d3dx9.h"
#endif

namespace corvana::platform {

template <typename Interface>
REFIID InterfaceId() {
#ifdef _WIN32
  return __uuidof(Interface);
#else
  return Interface::kInterfaceId;
#endif
}

// UTF-16 text as the system's wide-character calls take it.
inline const WCHAR* WideText(const std::u16string& text) {
  return reinterpret_cast<const WCHAR*>(text.c_str());
}

}  // namespace corvana::platform
