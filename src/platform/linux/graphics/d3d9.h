/*
 * Declares abstract COM-style interfaces, plain structs and constants that let Direct3D 9 drawing
 * code compile on Linux; the implementations live behind the virtual calls. An IDirect3D9 object
 * turns a D3DPRESENT_PARAMETERS into a device, and the device hands out textures, surfaces and
 * vertex buffers through out pointers. Drawing goes between BeginScene and EndScene, after which a
 * present call shows the result. Results come back as HRESULT, so an out pointer is meaningful
 * only once its call has succeeded.
 */
#pragma once

// The Direct3D 9 calls that the Direct3D 9 renderer makes, answered by the graphics layer over the
// X server that DISPLAY names. Only what the renderer uses is declared.

#include "platform/linux/graphics/gdi.h"

using D3DCOLOR = DWORD;

// The first character lands in the lowest byte: 'Y','U','Y','2' gives 0x32595559. Going through
// BYTE first stops a negative char from sign-extending over its neighbours, and widening to DWORD
// before the shift keeps the shift by 24 out of signed int.
#define MAKEFOURCC(a, b, c, d)                                                                  \
  (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) | \
   (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |                                           \
   (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))

// The fixed uint32_t base lets a MAKEFOURCC value be cast to this type although no enumerator
// matches it. Without the base, the enumerators up to 22 would guarantee only the range 0 to 31.
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  // Alpha is the top byte of a 32-bit value, so on a little-endian machine the bytes in memory run
  // blue, green, red, alpha.
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
};
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_COPY = 3, D3DSWAPEFFECT_FLIPEX = 5 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3 };
enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
  D3DTEXF_PYRAMIDALQUAD = 6,
  D3DTEXF_GAUSSIANQUAD = 7,
};
enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  D3DSAMP_DMAPOFFSET = 13,
};
enum D3DPRIMITIVETYPE : uint32_t { D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6 };

inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
inline constexpr DWORD D3DDMAPSAMPLER = 256;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER3 = 260;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
// Direct3D 9 expects exactly one of the three vertex processing flags at device creation, combined
// with the others by OR: 0x40 with 0x4 gives 0x44.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr DWORD D3DCREATE_ENABLE_PRESENTSTATS = 0x4000;
inline constexpr DWORD D3DPRESENTFLAG_VIDEO = 0x10;
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
// The FVF flags fix the vertex layout and so the stride. Position with RHW is four floats already
// in screen space, diffuse adds a DWORD and one texture set adds two floats: 0x4 | 0x40 | 0x100 =
// 0x144 means 16 + 4 + 8 = 28 bytes, in that order.
inline constexpr DWORD D3DFVF_XYZRHW = 0x4;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x40;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;

// A lost device cannot be reset yet, whereas D3DERR_DEVICENOTRESET says that it now can, so
// callers need to tell the two apart.
#define D3DERR_DEVICELOST static_cast<HRESULT>(0x88760868)
#define D3DERR_DEVICENOTRESET static_cast<HRESULT>(0x88760869)
#define D3DERR_INVALIDCALL static_cast<HRESULT>(0x8876086C)
#define D3DERR_DEVICEREMOVED static_cast<HRESULT>(0x88760870)
#define D3DERR_DEVICEHUNG static_cast<HRESULT>(0x88760874)
#define D3DERR_NOTAVAILABLE static_cast<HRESULT>(0x8876086A)

struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};
// The methods below take only pointers to these two types, so an incomplete type is enough.
struct D3DDISPLAYMODEEX;
struct RGNDATA;

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width, Height;
};

// Pitch is the distance in bytes between rows and can exceed the width times the pixel size. Row y
// starts y * Pitch bytes after pBits, so copy row by row unless the two are equal.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

// LockRect pairs with UnlockRect, and GetDC with ReleaseDC; the pixel pointer or context must not
// be used after its closing call.
struct IDirect3DSurface9 : IUnknown {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* description) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
  virtual HRESULT GetDC(HDC* context) = 0;
  virtual HRESULT ReleaseDC(HDC context) = 0;
};

// Adds no methods; it is the common base that lets SetTexture accept a texture without knowing its
// kind.
struct IDirect3DBaseTexture9 : IUnknown {};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
};

struct IDirect3DVertexBuffer9 : IUnknown {
  virtual HRESULT Lock(UINT offset, UINT size, void** bytes, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
};

// Methods omitted here shift the vtable slots away from those of the Windows interface, so callers
// and implementations must both be built against this declaration.
struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window,
                          const RGNDATA* dirty) = 0;
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* destination, const RECT* destinationRect,
                              D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  // The count is in primitives, not vertices: a strip or fan of n triangles reads n + 2 vertices,
  // so a quad passes 2 and reads 4.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) = 0;
  // Reads vertices straight from the caller's memory, stride bytes apart. In Direct3D 9 this also
  // clears stream 0, so call SetStreamSource again before the next DrawPrimitive.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                                  UINT stride) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) = 0;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9 {
  virtual HRESULT PresentEx(const RECT* source, const RECT* destination, HWND window,
                            const RGNDATA* dirty, DWORD flags) = 0;
  virtual HRESULT CheckDeviceState(HWND window) = 0;
  virtual HRESULT ResetEx(D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

struct IDirect3D9Ex : IDirect3D9 {
  virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                 D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode,
                                 IDirect3DDevice9Ex** device) = 0;
};

// True on every system that the layer serves.
inline bool IsWindows7OrGreater() { return true; }
