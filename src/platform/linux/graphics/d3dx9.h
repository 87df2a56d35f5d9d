/*
 * Lets a renderer draw text and lines through a Direct3D 9 device, load images into its surfaces
 * and build matrices without any device. The two create functions hand out COM-style objects that
 * keep their device, and these draw only while a scene is open on it. Failures come back as an
 * HRESULT, or as a height of 0 for text.
 */
#pragma once

// The D3DX 9 fonts, lines and image loading that the Direct3D 9 renderer uses.

#include "platform/linux/graphics/d3d9.h"

struct D3DXVECTOR2 {
  FLOAT x, y;
};

// The values are D3DX's own, which is why they are not consecutive.
enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_PNG = 3 };

struct D3DXIMAGE_INFO {
  UINT Width, Height, Depth, MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

inline constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;

// Declared but not defined here, so callers can only pass pointers to these.
struct ID3DXSprite;
struct PALETTEENTRY;

struct ID3DXFont : IUnknown {
  // The height of the text drawn, 0 on failure.
  virtual INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                        D3DCOLOR colour) = 0;
};

struct ID3DXLine : IUnknown {
  virtual HRESULT Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) = 0;
  virtual HRESULT SetWidth(FLOAT width) = 0;
  virtual FLOAT GetWidth() = 0;
  // After this call, Draw fails until OnResetDevice is called.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charset, DWORD precision, DWORD quality,
                        DWORD pitchAndFamily, const char* face, ID3DXFont** font);
HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line);
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info);
// Either rectangle may be null for the whole area. The palette, filter and colour key do not
// change the result.
HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                                 const RECT* destinationRect, const char* file,
                                 const RECT* sourceRect, DWORD filter, D3DCOLOR colourKey,
                                 D3DXIMAGE_INFO* info);

// The matrix helpers, which the Direct3D 11 renderer uses too: row vectors, left-handed.
struct D3DXVECTOR3 {
  FLOAT x, y, z;
};
// Indexed by row, then column; a translation sits in the last row.
struct D3DXMATRIX {
  FLOAT m[4][4];
};

// Like the other matrix helpers, returns out, so that a call can be nested in another.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fieldOfView, FLOAT aspect,
                                       FLOAT nearPlane, FLOAT farPlane);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* matrix);
