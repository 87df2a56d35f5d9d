/*
 * Lets Direct3D 11 rendering code work through abstract COM-style interfaces, with plain structs
 * and enums carrying the arguments. A factory from CreateDXGIFactory1 lists adapters and makes a
 * swap chain for a window, and D3D11CreateDevice yields a device with its context. The device
 * makes buffers, textures, views and shaders, the context binds them and draws, and the swap chain
 * shows the result. Video takes a side path: the video device makes an enumerator first, then the
 * processor and views that refer to it, and the video context sets the stream state that a blit
 * uses.
 */
#pragma once

// The DXGI and Direct3D 11 calls that the Direct3D 11 renderer makes, its video processor's
// included, answered by the graphics layer over the X server that DISPLAY names. Only what the
// renderer uses is declared.

#include "platform/linux/graphics/gdi.h"

using SIZE_T = size_t;
using UINT8 = uint8_t;
using UINT32 = uint32_t;
using WCHAR = char16_t;
using HMODULE = void*;

// B8G8R8A8 names the bytes in memory order, so on a little-endian machine a pixel read as a 32-bit
// number is 0xAARRGGBB. NV12 keeps a full-size luma plane and then a half-height plane of
// interleaved chroma, 12 bits a pixel in all: 640 by 480 takes 307200 + 153600 = 460800 bytes
// without padding.
enum DXGI_FORMAT : uint32_t {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R32G32B32_FLOAT = 6,
  DXGI_FORMAT_R32G32_FLOAT = 16,
  DXGI_FORMAT_R32_UINT = 42,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_NV12 = 103,
};
enum DXGI_SCALING : uint32_t { DXGI_SCALING_STRETCH = 0, DXGI_SCALING_NONE = 1 };
enum DXGI_SWAP_EFFECT : uint32_t {
  DXGI_SWAP_EFFECT_DISCARD = 0,
  DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
  DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};
enum DXGI_ALPHA_MODE : uint32_t { DXGI_ALPHA_MODE_UNSPECIFIED = 0 };
using DXGI_USAGE = UINT;
inline constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

// Failure codes have the top bit set and turn negative once cast to a signed HRESULT.
// DXGI_STATUS_OCCLUDED, 0x087A0001, lacks that bit and counts as success, so a caller that tests
// for failure alone does not notice a hidden window.
#define DXGI_ERROR_INVALID_CALL static_cast<HRESULT>(0x887A0001)
#define DXGI_ERROR_NOT_FOUND static_cast<HRESULT>(0x887A0002)
#define DXGI_ERROR_DEVICE_REMOVED static_cast<HRESULT>(0x887A0005)
#define DXGI_ERROR_DEVICE_HUNG static_cast<HRESULT>(0x887A0006)
#define DXGI_ERROR_DEVICE_RESET static_cast<HRESULT>(0x887A0007)
#define DXGI_STATUS_OCCLUDED static_cast<HRESULT>(0x087A0001)

struct DXGI_SAMPLE_DESC {
  UINT Count, Quality;
};
// A rate is kept as a fraction so that it stays exact: 30000 over 1001 is the 29.97 of broadcast
// video, and 60 over 1 a plain 60.
struct DXGI_RATIONAL {
  UINT Numerator, Denominator;
};
struct DXGI_ADAPTER_DESC1 {
  UINT VendorId, DeviceId;
};
// The flip swap effects go with at least two buffers and a SampleDesc.Count of 1. Multisampled
// drawing needs a texture of its own that is resolved into the back buffer.
struct DXGI_SWAP_CHAIN_DESC1 {
  UINT Width, Height;
  DXGI_FORMAT Format;
  BOOL Stereo;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  DXGI_SCALING Scaling;
  DXGI_SWAP_EFFECT SwapEffect;
  DXGI_ALPHA_MODE AlphaMode;
  UINT Flags;
};
// An incomplete type: its pointer can be passed, null included, but a value cannot be built from
// this declaration alone. The view descriptions, class linkage and depth view further down are
// declared in the same way.
struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC;
// A DirtyRectsCount of 0 with null pointers stands for a wholly new frame. The pointers are
// borrowed, so what they refer to must live until Present1 returns.
struct DXGI_PRESENT_PARAMETERS {
  UINT DirtyRectsCount;
  RECT* pDirtyRects;
  RECT* pScrollRect;
  POINT* pScrollOffset;
};

struct IDXGIOutput;
struct ID3D11Device;

struct IDXGIObject : IUnknown {};
struct IDXGISurface : IDXGIObject {
  // An identifier here is built from the interface's name. A derived interface must declare its
  // own, because C++ lookup would otherwise find the inherited one and a query for the derived
  // type would ask for the base.
  static constexpr IID kInterfaceId{"IDXGISurface"};
};
struct IDXGISurface1 : IDXGISurface {
  static constexpr IID kInterfaceId{"IDXGISurface1"};
  // A context that draws on the surface's pixels until ReleaseDC.
  virtual HRESULT GetDC(BOOL discard, HDC* context) = 0;
  // Pairs with GetDC: the device should not draw on the surface while the context is out, and a
  // texture has to be made with D3D11_RESOURCE_MISC_GDI_COMPATIBLE to give one.
  virtual HRESULT ReleaseDC(RECT* dirty) = 0;
};
struct IDXGIAdapter : IDXGIObject {};
struct IDXGIAdapter1 : IDXGIAdapter {
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) = 0;
};
struct IDXGISwapChain : IDXGIObject {
  // The result comes back through a void**, so the compiler cannot check that the caller's pointer
  // is of the type that id names. The two have to be kept in step by hand, as with
  // CreateDXGIFactory1.
  virtual HRESULT GetBuffer(UINT buffer, REFIID id, void** surface) = 0;
  // References to the old back buffers, views of them included, have to be released before this
  // call. A render target view that is still bound counts as such a reference.
  virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                UINT flags) = 0;
};
struct IDXGISwapChain1 : IDXGISwapChain {
  virtual HRESULT Present1(UINT syncInterval, UINT flags,
                           const DXGI_PRESENT_PARAMETERS* parameters) = 0;
};
struct IDXGIFactory1 : IDXGIObject {
  virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};
struct IDXGIFactory2 : IDXGIFactory1 {
  static constexpr IID kInterfaceId{"IDXGIFactory2"};
  virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window,
                                         const DXGI_SWAP_CHAIN_DESC1* description,
                                         const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullScreen,
                                         IDXGIOutput* output, IDXGISwapChain1** swapChain) = 0;
};

HRESULT CreateDXGIFactory1(REFIID id, void** factory);

enum D3D_DRIVER_TYPE : uint32_t { D3D_DRIVER_TYPE_UNKNOWN = 0, D3D_DRIVER_TYPE_HARDWARE = 1 };
// The values rise with the level, so levels can be compared as numbers: 0xB000 for 11.0 is below
// 0xB100 for 11.1.
enum D3D_FEATURE_LEVEL : uint32_t {
  D3D_FEATURE_LEVEL_11_0 = 0xB000,
  D3D_FEATURE_LEVEL_11_1 = 0xB100
};
enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t { D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4 };
enum D3D11_USAGE : uint32_t {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};
// These are values to choose from, not bits to combine, although READ_WRITE happens to equal READ
// | WRITE. WRITE_DISCARD leaves the old contents undefined, so the writer has to fill everything
// that later draws will read.
enum D3D11_MAP : uint32_t {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
};
enum D3D11_INPUT_CLASSIFICATION : uint32_t { D3D11_INPUT_PER_VERTEX_DATA = 0 };
enum D3D11_FILTER : uint32_t { D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15 };
enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t { D3D11_TEXTURE_ADDRESS_WRAP = 1 };
enum D3D11_COMPARISON_FUNC : uint32_t { D3D11_COMPARISON_ALWAYS = 8 };

inline constexpr UINT D3D11_SDK_VERSION = 7;
// This flag, D3D11_BIND_RENDER_TARGET and DXGI_USAGE_RENDER_TARGET_OUTPUT are all 0x20 and all of
// type UINT. One used in place of another compiles without complaint, so check which argument or
// field a flag belongs to.
inline constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
// The bind flags are separate bits joined with |. A texture that is drawn to and later sampled
// takes 0x8 | 0x20 = 0x28.
inline constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
inline constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
inline constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
inline constexpr UINT D3D11_RESOURCE_MISC_SHARED = 0x2;
inline constexpr UINT D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200;
// Places an element right after the one before it in its slot. After a three-float position at
// offset 0 a two-float coordinate lands at byte 12, which makes the vertex 20 bytes long.
inline constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFF;
inline constexpr FLOAT D3D11_FLOAT32_MAX = 3.402823466e+38F;

struct D3D11_TEXTURE2D_DESC {
  UINT Width, Height, MipLevels, ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags, CPUAccessFlags, MiscFlags;
};
// ByteWidth is in bytes, not elements, and for a constant buffer it must be a multiple of 16.
// Twenty bytes of constants therefore need a buffer of 32.
struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags, CPUAccessFlags, MiscFlags, StructureByteStride;
};
struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch, SysMemSlicePitch;
};
// Rows may be padded, so row y starts at pData + y * RowPitch and not at y times the pixel width.
// For NV12 the chroma plane starts at RowPitch times the height: with a pitch of 704 and 480 rows
// that is byte 337920.
struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch, DepthPitch;
};
// The far edges are exclusive, and the order is left, top, front, then right, bottom, back. A
// whole 640 by 480 picture is {0, 0, 0, 640, 480, 1}; a back of 0 would make the box empty.
struct D3D11_BOX {
  UINT left, top, front, right, bottom, back;
};
struct D3D11_VIEWPORT {
  FLOAT TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth;
};
struct D3D11_INPUT_ELEMENT_DESC {
  LPCSTR SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot, AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};
struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU, AddressV, AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD, MaxLOD;
};
struct D3D11_SHADER_RESOURCE_VIEW_DESC;
struct D3D11_RENDER_TARGET_VIEW_DESC;

struct ID3D11DeviceChild : IUnknown {};
struct ID3D11Resource : ID3D11DeviceChild {};
struct ID3D11Buffer : ID3D11Resource {};
struct ID3D11Texture2D : ID3D11Resource {
  static constexpr IID kInterfaceId{"ID3D11Texture2D"};
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* description) = 0;
};
struct ID3D11View : ID3D11DeviceChild {};
struct ID3D11RenderTargetView : ID3D11View {};
struct ID3D11ShaderResourceView : ID3D11View {};
struct ID3D11DepthStencilView;
struct ID3D11VertexShader : ID3D11DeviceChild {};
struct ID3D11PixelShader : ID3D11DeviceChild {};
struct ID3D11InputLayout : ID3D11DeviceChild {};
struct ID3D11SamplerState : ID3D11DeviceChild {};
struct ID3D11ClassLinkage;
struct ID3D11ClassInstance;

struct ID3D11Multithread : IUnknown {
  static constexpr IID kInterfaceId{"ID3D11Multithread"};
  // The protection before the call.
  virtual BOOL SetMultithreadProtected(BOOL protect) = 0;
};

// The video processor: conversion from NV12, scaling and rotation.
enum D3D11_VIDEO_FRAME_FORMAT : uint32_t { D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE = 0 };
enum D3D11_VIDEO_USAGE : uint32_t { D3D11_VIDEO_USAGE_OPTIMAL_QUALITY = 2 };
// A quarter turn swaps the sides, so with 90 or 270 a 1920 by 1080 picture needs a 1080 by 1920
// destination to keep its shape.
enum D3D11_VIDEO_PROCESSOR_ROTATION : uint32_t {
  D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY = 0,
  D3D11_VIDEO_PROCESSOR_ROTATION_90 = 1,
  D3D11_VIDEO_PROCESSOR_ROTATION_180 = 2,
  D3D11_VIDEO_PROCESSOR_ROTATION_270 = 3,
};
enum D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE : uint32_t {
  D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_UNDEFINED = 0,
  D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235 = 1,
  D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255 = 2,
};
enum D3D11_VPIV_DIMENSION : uint32_t { D3D11_VPIV_DIMENSION_TEXTURE2D = 1 };
enum D3D11_VPOV_DIMENSION : uint32_t { D3D11_VPOV_DIMENSION_TEXTURE2D = 1 };

struct D3D11_VIDEO_PROCESSOR_CONTENT_DESC {
  D3D11_VIDEO_FRAME_FORMAT InputFrameFormat;
  DXGI_RATIONAL InputFrameRate;
  UINT InputWidth, InputHeight;
  DXGI_RATIONAL OutputFrameRate;
  UINT OutputWidth, OutputHeight;
  D3D11_VIDEO_USAGE Usage;
};
// How a stream's YCbCr samples become RGB: YCbCr_Matrix 0 is BT.601, 1 BT.709; the nominal range
// is luma's. All zero, the state of a new processor, is BT.601 at studio range.
struct D3D11_VIDEO_PROCESSOR_COLOR_SPACE {
  // The widths add up to 32 bits: four single bits, 2 and 26. Nominal_Range has two bits because
  // its enumerators go up to 2.
  UINT Usage : 1;
  UINT RGB_Range : 1;
  UINT YCbCr_Matrix : 1;
  UINT YCbCr_xvYCC : 1;
  UINT Nominal_Range : 2;
  UINT Reserved : 26;
};
struct D3D11_TEX2D_VPIV {
  UINT MipSlice, ArraySlice;
};
struct D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC {
  UINT FourCC;
  D3D11_VPIV_DIMENSION ViewDimension;
  D3D11_TEX2D_VPIV Texture2D;
};
struct D3D11_TEX2D_VPOV {
  UINT MipSlice;
};
struct D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC {
  D3D11_VPOV_DIMENSION ViewDimension;
  D3D11_TEX2D_VPOV Texture2D;
};

struct ID3D11VideoProcessorEnumerator : ID3D11DeviceChild {};
struct ID3D11VideoProcessor : ID3D11DeviceChild {};
struct ID3D11VideoProcessorInputView : ID3D11View {};
struct ID3D11VideoProcessorOutputView : ID3D11View {};

// The struct borrows its views, so the caller must keep them referenced until VideoProcessorBlt
// returns. Value-initialising it clears Enable along with the frame counts, so Enable has to be
// set explicitly.
struct D3D11_VIDEO_PROCESSOR_STREAM {
  BOOL Enable;
  UINT OutputIndex, InputFrameOrField, PastFrames, FutureFrames;
  ID3D11VideoProcessorInputView** ppPastSurfaces;
  ID3D11VideoProcessorInputView* pInputSurface;
  ID3D11VideoProcessorInputView** ppFutureSurfaces;
  ID3D11VideoProcessorInputView** ppPastSurfacesRight;
  ID3D11VideoProcessorInputView* pInputSurfaceRight;
  ID3D11VideoProcessorInputView** ppFutureSurfacesRight;
};

struct ID3D11VideoDevice : IUnknown {
  static constexpr IID kInterfaceId{"ID3D11VideoDevice"};
  // Needs an enumerator from CreateVideoProcessorEnumerator, as the two view calls do. The content
  // description, with its input and output sizes, belongs to the enumerator, so new sizes mean a
  // new enumerator and whatever was made from it.
  virtual HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT rateIndex,
                                       ID3D11VideoProcessor** processor) = 0;
  virtual HRESULT CreateVideoProcessorInputView(
      ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
      const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* description,
      ID3D11VideoProcessorInputView** view) = 0;
  virtual HRESULT CreateVideoProcessorOutputView(
      ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
      const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* description,
      ID3D11VideoProcessorOutputView** view) = 0;
  virtual HRESULT CreateVideoProcessorEnumerator(
      const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* description,
      ID3D11VideoProcessorEnumerator** enumerator) = 0;
};

struct ID3D11VideoContext : ID3D11DeviceChild {
  static constexpr IID kInterfaceId{"ID3D11VideoContext"};
  // The setters return nothing, so a caller learns of trouble from the blit's HRESULT at the
  // earliest. What they set stays with the processor from one blit to the next.
  virtual void VideoProcessorSetStreamFrameFormat(ID3D11VideoProcessor* processor, UINT stream,
                                                  D3D11_VIDEO_FRAME_FORMAT format) = 0;
  virtual void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* processor, UINT stream,
                                                 BOOL enable, const RECT* rect) = 0;
  virtual void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* processor, UINT stream,
                                               BOOL enable, const RECT* rect) = 0;
  virtual void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* processor,
                                                         UINT stream, BOOL enable) = 0;
  virtual void VideoProcessorSetStreamRotation(ID3D11VideoProcessor* processor, UINT stream,
                                               BOOL enable,
                                               D3D11_VIDEO_PROCESSOR_ROTATION rotation) = 0;
  virtual void VideoProcessorSetStreamColorSpace(
      ID3D11VideoProcessor* processor, UINT stream,
      const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) = 0;
  virtual HRESULT VideoProcessorBlt(ID3D11VideoProcessor* processor,
                                    ID3D11VideoProcessorOutputView* view, UINT outputFrame,
                                    UINT streamCount,
                                    const D3D11_VIDEO_PROCESSOR_STREAM* streams) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
  virtual void PSSetShaderResources(UINT start, UINT count,
                                    ID3D11ShaderResourceView* const* views) = 0;
  virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances,
                           UINT count) = 0;
  virtual void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) = 0;
  virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances,
                           UINT count) = 0;
  // Counts indices, not triangles: a rectangle drawn as a list of two triangles takes 6, or 24
  // bytes of R32_UINT. baseVertex is signed and is added to each index.
  virtual void DrawIndexed(UINT count, UINT start, INT baseVertex) = 0;
  virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  // Each successful Map needs its Unmap before the device uses the resource, and pData must not be
  // used afterwards.
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
  virtual void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
  virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
  virtual void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers,
                                  const UINT* strides, const UINT* offsets) = 0;
  virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
  virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
  virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                  ID3D11DepthStencilView* depth) = 0;
  virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
  // The destination comes first. x, y and z say where the copy lands in it, while box picks the
  // part of the source and, when null, takes the whole subresource.
  virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource,
                                     UINT x, UINT y, UINT z, ID3D11Resource* source,
                                     UINT sourceSubresource, const D3D11_BOX* box) = 0;
  virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
  virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) = 0;
};

// What the Create calls hand out carries a reference that the caller releases.
struct ID3D11Device : IUnknown {
  virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* description,
                               const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) = 0;
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description,
                                  const D3D11_SUBRESOURCE_DATA* data,
                                  ID3D11Texture2D** texture) = 0;
  virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                           const D3D11_SHADER_RESOURCE_VIEW_DESC* description,
                                           ID3D11ShaderResourceView** view) = 0;
  virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                         const D3D11_RENDER_TARGET_VIEW_DESC* description,
                                         ID3D11RenderTargetView** view) = 0;
  virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                    const void* byteCode, SIZE_T length,
                                    ID3D11InputLayout** layout) = 0;
  virtual HRESULT CreateVertexShader(const void* byteCode, SIZE_T length,
                                     ID3D11ClassLinkage* linkage, ID3D11VertexShader** shader) = 0;
  virtual HRESULT CreatePixelShader(const void* byteCode, SIZE_T length,
                                    ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) = 0;
  virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* description,
                                     ID3D11SamplerState** sampler) = 0;
};

// A given adapter goes with D3D_DRIVER_TYPE_UNKNOWN, and D3D_DRIVER_TYPE_HARDWARE with a null
// adapter. Levels are tried in array order, so the highest wanted one comes first.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context);
