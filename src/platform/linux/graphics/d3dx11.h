#pragma once

// The D3DX 11 texture loader that the Direct3D 11 renderer uses for its image files.

#include "platform/linux/graphics/d3d11.h"

struct D3DX11_IMAGE_LOAD_INFO;
struct ID3DX11ThreadPump;

// Loads a PNG, JPEG or BMP file as a B8G8R8A8 texture of its size that shaders may read.
HRESULT D3DX11CreateTextureFromFileA(ID3D11Device* device, LPCSTR file,
                                     D3DX11_IMAGE_LOAD_INFO* information, ID3DX11ThreadPump* pump,
                                     ID3D11Resource** texture, HRESULT* result);
