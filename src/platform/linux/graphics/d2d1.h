/*
 * These abstract interfaces carry a drawing from factory to pixels. An ID2D1Factory wraps a DXGI
 * surface in a render target and makes geometries; the target makes the brushes and bitmaps that
 * its own drawing calls take. Text comes from an IDWriteFactory, either as a format that DrawText
 * applies to a string or as a layout made beforehand for DrawTextLayout. Drawing belongs between
 * BeginDraw and EndDraw, and the objects are reference counted through IUnknown.
 */
#pragma once

// The Direct2D and DirectWrite calls that the Direct3D 11 renderer makes for its 2-D drawing and
// texts, answered by the graphics layer over Cairo and Pango. Only what the renderer uses is
// declared.

#include "platform/linux/graphics/d3d11.h"

enum D2D1_FACTORY_TYPE : uint32_t {
  D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
  D2D1_FACTORY_TYPE_MULTI_THREADED = 1,
};
enum D2D1_DEBUG_LEVEL : uint32_t { D2D1_DEBUG_LEVEL_NONE = 0 };
enum D2D1_ALPHA_MODE : uint32_t { D2D1_ALPHA_MODE_UNKNOWN = 0, D2D1_ALPHA_MODE_PREMULTIPLIED = 1 };
enum D2D1_RENDER_TARGET_TYPE : uint32_t { D2D1_RENDER_TARGET_TYPE_DEFAULT = 0 };
enum D2D1_RENDER_TARGET_USAGE : uint32_t { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL : uint32_t { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
enum D2D1_TEXT_ANTIALIAS_MODE : uint32_t { D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE = 2 };
enum D2D1_ANTIALIAS_MODE : uint32_t { D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0 };
enum D2D1_BITMAP_INTERPOLATION_MODE : uint32_t { D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1 };
enum D2D1_DRAW_TEXT_OPTIONS : uint32_t { D2D1_DRAW_TEXT_OPTIONS_CLIP = 2 };
enum D2D1_FILL_MODE : uint32_t { D2D1_FILL_MODE_ALTERNATE = 0, D2D1_FILL_MODE_WINDING = 1 };
enum D2D1_FIGURE_BEGIN : uint32_t { D2D1_FIGURE_BEGIN_FILLED = 0 };
enum D2D1_FIGURE_END : uint32_t { D2D1_FIGURE_END_OPEN = 0, D2D1_FIGURE_END_CLOSED = 1 };
enum D2D1_COMBINE_MODE : uint32_t { D2D1_COMBINE_MODE_EXCLUDE = 2 };
enum DWRITE_MEASURING_MODE : uint32_t { DWRITE_MEASURING_MODE_NATURAL = 0 };

// The literals exceed a signed 32-bit integer, hence the casts; their set top bit is what makes an
// HRESULT a failure.
#define D2DERR_WRONG_STATE static_cast<HRESULT>(0x88990001)
// In Direct2D this tells the caller to drop the target with the brushes and bitmaps made from it,
// and to make them anew.
#define D2DERR_RECREATE_TARGET static_cast<HRESULT>(0x8899000C)
#define D2DERR_WRONG_RESOURCE_DOMAIN static_cast<HRESULT>(0x88990015)

using D2D1_TAG = uint64_t;

struct D2D1_FACTORY_OPTIONS {
  D2D1_DEBUG_LEVEL debugLevel;
};
struct D2D1_PIXEL_FORMAT {
  DXGI_FORMAT format;
  D2D1_ALPHA_MODE alphaMode;
};
struct D2D1_RENDER_TARGET_PROPERTIES {
  D2D1_RENDER_TARGET_TYPE type;
  D2D1_PIXEL_FORMAT pixelFormat;
  FLOAT dpiX, dpiY;
  D2D1_RENDER_TARGET_USAGE usage;
  D2D1_FEATURE_LEVEL minLevel;
};
struct D2D1_BITMAP_PROPERTIES {
  D2D1_PIXEL_FORMAT pixelFormat;
  FLOAT dpiX, dpiY;
};
struct D2D1_COLOR_F {
  FLOAT r, g, b, a;
};
struct D2D1_POINT_2F {
  FLOAT x, y;
};
// Holds edges, not a size: left 10 and right 30 make a rectangle 20 wide.
struct D2D1_RECT_F {
  FLOAT left, top, right, bottom;
};
struct D2D1_RECT_U {
  UINT32 left, top, right, bottom;
};
struct D2D1_SIZE_U {
  UINT32 width, height;
};
struct D2D1_ROUNDED_RECT {
  D2D1_RECT_F rect;
  FLOAT radiusX, radiusY;
};
struct D2D1_ELLIPSE {
  D2D1_POINT_2F point;
  FLOAT radiusX, radiusY;
};
// Points are row vectors: x' = x * _11 + y * _21 + _31 and y' = x * _12 + y * _22 + _32. With _11
// = _22 = 2, _31 = 10 and the rest 0, the point (3, 4) lands on (16, 8).
struct D2D1_MATRIX_3X2_F {
  FLOAT _11, _12, _21, _22, _31, _32;
};
// Left incomplete here, so this header lets a caller pass a pointer, null included, but not build
// the properties.
struct D2D1_BRUSH_PROPERTIES;

struct ID2D1StrokeStyle;
// The render target names both text interfaces before the DirectWrite part below defines them.
struct IDWriteTextFormat;
struct IDWriteTextLayout;

struct ID2D1Resource : IUnknown {};
struct ID2D1Brush : ID2D1Resource {};
struct ID2D1SolidColorBrush : ID2D1Brush {};
struct ID2D1Bitmap : ID2D1Resource {
  // `pitch` is the distance in bytes between row starts, which may exceed the pixels' width: a
  // mapped BGRA texture 100 pixels wide needs 400 bytes a row but comes with a RowPitch of 512.
  virtual HRESULT CopyFromMemory(const D2D1_RECT_U* rect, const void* bytes, UINT32 pitch) = 0;
};

// The part of a sink that CombineWithGeometry needs. Since ID2D1GeometrySink derives from it, the
// sink that a path geometry opens can take a combined outline directly.
struct ID2D1SimplifiedGeometrySink : IUnknown {
  virtual void SetFillMode(D2D1_FILL_MODE mode) = 0;
  virtual void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN begin) = 0;
  virtual void EndFigure(D2D1_FIGURE_END end) = 0;
  // The figure calls return nothing, so an error in them can only be reported here.
  virtual HRESULT Close() = 0;
};
struct ID2D1GeometrySink : ID2D1SimplifiedGeometrySink {
  // Runs from the figure's current point, so a triangle takes BeginFigure, two AddLine calls and
  // EndFigure with D2D1_FIGURE_END_CLOSED, which adds the third side.
  virtual void AddLine(D2D1_POINT_2F point) = 0;
};

struct ID2D1Geometry : ID2D1Resource {
  // The result goes into `sink`, not into either geometry; closing the sink afterwards is left to
  // the caller, as in Direct2D.
  virtual HRESULT CombineWithGeometry(ID2D1Geometry* input, D2D1_COMBINE_MODE mode,
                                      const D2D1_MATRIX_3X2_F* transform, FLOAT tolerance,
                                      ID2D1SimplifiedGeometrySink* sink) = 0;
};
struct ID2D1PathGeometry : ID2D1Geometry {
  virtual HRESULT Open(ID2D1GeometrySink** sink) = 0;
};
struct ID2D1GeometryGroup : ID2D1Geometry {};

struct ID2D1RenderTarget : ID2D1Resource {
  virtual HRESULT CreateBitmap(D2D1_SIZE_U size, const void* bytes, UINT32 pitch,
                               const D2D1_BITMAP_PROPERTIES* properties, ID2D1Bitmap** bitmap) = 0;
  virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* colour,
                                        const D2D1_BRUSH_PROPERTIES* properties,
                                        ID2D1SolidColorBrush** brush) = 0;
  // Like the other drawing calls, this returns void; a failure while drawing comes to light in the
  // result of EndDraw.
  virtual void DrawLine(D2D1_POINT_2F from, D2D1_POINT_2F to, ID2D1Brush* brush, FLOAT width,
                        ID2D1StrokeStyle* style) = 0;
  virtual void DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT width,
                             ID2D1StrokeStyle* style) = 0;
  virtual void FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) = 0;
  virtual void DrawRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush, FLOAT width,
                                    ID2D1StrokeStyle* style) = 0;
  virtual void FillRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush) = 0;
  virtual void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT width,
                           ID2D1StrokeStyle* style) = 0;
  virtual void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) = 0;
  virtual void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT width,
                            ID2D1StrokeStyle* style) = 0;
  virtual void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                            ID2D1Brush* opacityBrush) = 0;
  virtual void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, FLOAT opacity,
                          D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) = 0;
  virtual void DrawText(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                        const D2D1_RECT_F* rect, ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options,
                        DWRITE_MEASURING_MODE measuring) = 0;
  // Takes an origin and no rectangle, because the layout already holds its width and height.
  virtual void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout, ID2D1Brush* brush,
                              D2D1_DRAW_TEXT_OPTIONS options) = 0;
  // The transform is state of the target: it applies to the drawing calls that follow until
  // another is set.
  virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
  virtual void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) = 0;
  virtual void SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) = 0;
  virtual void BeginDraw() = 0;
  virtual HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) = 0;
};

struct ID2D1Factory : IUnknown {
  static constexpr IID kInterfaceId{"ID2D1Factory"};
  virtual void GetDesktopDpi(FLOAT* dpiX, FLOAT* dpiY) = 0;
  virtual HRESULT CreatePathGeometry(ID2D1PathGeometry** geometry) = 0;
  virtual HRESULT CreateGeometryGroup(D2D1_FILL_MODE mode, ID2D1Geometry** geometries, UINT32 count,
                                      ID2D1GeometryGroup** group) = 0;
  // The surface comes from a texture's QueryInterface, which in the Direct3D layer answers for
  // B8G8R8A8 textures and refuses NV12.
  virtual HRESULT CreateDxgiSurfaceRenderTarget(IDXGISurface* surface,
                                                const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                                ID2D1RenderTarget** target) = 0;
};

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID id, const D2D1_FACTORY_OPTIONS* options,
                          void** factory);
// Takes the interface id from the pointer's type, so that the two cannot disagree: an
// ID2D1Factory** asks for ID2D1Factory::kInterfaceId. The cast adjusts no pointer, so the function
// called must store one already converted to that interface.
template <typename Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, const D2D1_FACTORY_OPTIONS& options,
                          Factory** factory) {
  return D2D1CreateFactory(type, Factory::kInterfaceId, &options,
                           reinterpret_cast<void**>(factory));
}

// DirectWrite.
enum DWRITE_FACTORY_TYPE : uint32_t { DWRITE_FACTORY_TYPE_SHARED = 0 };
enum DWRITE_FONT_WEIGHT : uint32_t { DWRITE_FONT_WEIGHT_NORMAL = 400 };
enum DWRITE_FONT_STYLE : uint32_t { DWRITE_FONT_STYLE_NORMAL = 0 };
enum DWRITE_FONT_STRETCH : uint32_t {
  DWRITE_FONT_STRETCH_NORMAL = 5,
  DWRITE_FONT_STRETCH_EXPANDED = 7,
};
enum DWRITE_TEXT_ALIGNMENT : uint32_t {
  DWRITE_TEXT_ALIGNMENT_LEADING = 0,
  DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
  DWRITE_TEXT_ALIGNMENT_CENTER = 2,
};
enum DWRITE_PARAGRAPH_ALIGNMENT : uint32_t {
  DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
  DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
  DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2,
};
enum DWRITE_WORD_WRAPPING : uint32_t {
  DWRITE_WORD_WRAPPING_WRAP = 0,
  DWRITE_WORD_WRAPPING_NO_WRAP = 1,
};

// Counts characters with the terminating null, so a WCHAR array of this length holds any locale
// name.
inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;

struct IDWriteFontCollection;

struct IDWriteTextFormat : IUnknown {
  virtual HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT alignment) = 0;
  virtual HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT alignment) = 0;
  virtual HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) = 0;
};
// Being a format too, a layout takes the same setters, which then act on that one text.
struct IDWriteTextLayout : IDWriteTextFormat {};

struct IDWriteFactory : IUnknown {
  static constexpr IID kInterfaceId{"IDWriteFactory"};
  // `size` is in device-independent pixels of 1/96 inch, not in points: 12 points are 16.
  virtual HRESULT CreateTextFormat(const WCHAR* family, IDWriteFontCollection* collection,
                                   DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style,
                                   DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* locale,
                                   IDWriteTextFormat** format) = 0;
  // The maximum width and height form the box within which the text is wrapped and aligned.
  virtual HRESULT CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                                   FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** layout) = 0;
};

// Unlike D2D1CreateFactory it has no typed overload, so the caller must pass the id that matches
// its pointer and cast that to IUnknown**.
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID id, IUnknown** factory);
// `length` counts characters, not bytes; as on Windows, a result of 0 means failure.
int GetUserDefaultLocaleName(WCHAR* name, int length);
