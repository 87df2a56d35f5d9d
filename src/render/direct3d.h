#pragma once

// The one interface through which the display draws into the host's window. The display makes one
// renderer per window and calls it from the host's thread and from its display thread; frames and
// resizes never overlap, and a channel's uploads are serialised by that channel's lock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/colour_space.h"
#include "platform/gdi.h"
#include "platform/types.h"

struct ID3D11Device;

namespace corvana {

// 0xAARRGGBB.
using Argb = uint32_t;

enum class RendererKind : uint32_t { Direct3D9 = 0, Direct3D11 = 1 };

// The renderer's record of one channel's picture; each renderer derives its own. The picture
// object comes first.
struct CellObject {};
using CellHandle = CellObject*;

// A loaded image, for DrawImage and ReleaseImage only.
struct ImageObject {};
using ImageHandle = ImageObject*;

// What GetCellOptions gives for a cell index, handed back to SetCellViewport and DrawImage.
struct CellOptionsObject {};
using CellOptions = CellOptionsObject*;

inline constexpr int kCellCount = 100;
inline constexpr int kCellPolygonCount = 10;
inline constexpr int kPolylineMaxPoints = 100;

// The text-format flags that both renderers read.
inline constexpr uint32_t kTextCenter = 0x1;
inline constexpr uint32_t kTextRight = 0x2;
inline constexpr uint32_t kTextVCenter = 0x4;
inline constexpr uint32_t kTextBottom = 0x8;
// Where an outlined text is drawn in the outline colour before it is drawn itself.
inline constexpr std::array<POINT, 4> kOutlineOffsets = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

// Font indices of the text operations: 0 and 1 the main font, 2 to 6 fixed ones.
inline constexpr int kMainFont = 0;
inline constexpr int kLastFont = 6;

inline constexpr int kMinFontSize = 5;
inline constexpr int kMaxFontSize = 100;
inline constexpr Argb kOpaque = 0xFF000000;
inline constexpr Argb kDefaultTextColour = 0xFFFFFFFF;
inline constexpr Argb kDefaultOutlineColour = 0xFF000000;

// Weight style 1, 2 and 3 give 600, 700 and 900; any other 400.
uint32_t FontWeightOf(int weightStyle);

class IDirect3D {
 public:
  virtual RendererKind GetKind() const = 0;
  // Non-zero on success. The folder holds the shader files of the renderers that need them; an
  // adapter index of -1 means any.
  virtual int Create(HWND window, Argb background, const std::string& folder, int adapter) = 0;
  virtual void Destroy() = 0;
  virtual void RecoverDevice(HRESULT result, HWND window, Argb background) = 0;
  virtual void Resize(HWND window, const RECT& client, Argb background) = 0;
  // Usable when not negative.
  virtual HRESULT TestDevice() = 0;
  virtual int IsCreated() const = 0;
  virtual int HasThinLines() const = 0;
  virtual ID3D11Device* GetD3D11Device() const = 0;

  virtual void CreateFonts(std::string_view face, int size) = 0;
  virtual void ReleaseFonts() = 0;
  virtual void SetFont(std::string_view face, int size, Argb text, Argb outline,
                       int weightStyle) = 0;

  // With hardware 0 the data is a packed YV12 picture: Y, then V, then U. Rotation is 0, 90, 180
  // or 270 degrees clockwise. The colour space says how the picture's samples become RGB; the
  // cell shows its later redraws by it too.
  virtual int UploadFrame(CellHandle cell, int hardware, const void* data, uint32_t width,
                          uint32_t height, int rotation, ColourSpace colour = {}) = 0;
  virtual int RedrawCell(CellHandle cell) = 0;

  virtual void DrawRenderTarget() = 0;
  // Null fills the whole picture layer.
  virtual void ClearTarget(const RECT* rect, Argb colour) = 0;
  virtual void Clear(Argb colour) = 0;
  virtual void FillCellBackground(const RECT* rect, Argb colour) = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual int Begin2D() = 0;
  virtual HRESULT End2D() = 0;
  // Negative asks for a recovery.
  virtual HRESULT Present(const RECT* client) = 0;

  virtual int LoadImage(const std::string& path, ImageHandle* image) = 0;
  virtual void ReleaseImage(ImageHandle image) = 0;
  // The cell's picture with two captions as a whole BMP file.
  virtual int Snapshot(CellHandle cell, int width, int height, int fontHeight, std::string_view top,
                       std::string_view bottom, std::vector<uint8_t>& bmp) = 0;
  virtual int Reserved() = 0;

  virtual int DrawCellZoomed(CellHandle cell, const RECT* source, const RECT* inset,
                             const RECT* destination) = 0;
  virtual int DrawImage(CellOptions options, ImageHandle image, const RECT* destination) = 0;
  // The lock flag asks a renderer that holds its lock only on request to hold it for the call.
  virtual void DrawCellText(CellHandle cell, int font, const RECT* rect, std::string_view text,
                            uint32_t format, int outline, int lock) = 0;
  virtual void DrawText(int font, const RECT* rect, std::string_view text, uint32_t format,
                        int outline, int lock) = 0;
  virtual void DrawLine(POINT from, POINT to, Argb colour, float width) = 0;
  virtual void DrawPolyline(int count, const POINT* points, Argb colour, float width) = 0;
  virtual void FillCellPolygon(CellHandle cell, int index, int count, const POINT* points,
                               Argb outline, Argb fill, float width) = 0;
  virtual void DrawRect(const RECT* rect, Argb colour, float width) = 0;
  virtual void DrawRectThin(const RECT* rect, Argb colour) = 0;
  virtual void FillRect(const RECT* rect, Argb colour) = 0;
  virtual void DrawRoundRect(const RECT* rect, float radius, Argb colour, float width) = 0;
  virtual void FillRoundRect(const RECT* rect, float radius, Argb colour) = 0;
  // A triangle of lines with its tip at (x, y); direction 0 points left (up), else right (down).
  virtual void DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) = 0;
  virtual void DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) = 0;
  virtual void FillCircle(POINT centre, float radius, Argb colour) = 0;
  virtual void SetCellPolygon(CellHandle cell, int index, int count, const POINT* points) = 0;
  virtual void DrawPolygon(CellHandle cell, const RECT* rect, Argb outline, Argb mask,
                           float width) = 0;
  // Rows of width 32-bit premultiplied pixels.
  virtual void DrawBitmapEx(const RECT* source, const RECT* destination, int width, int height,
                            const uint32_t* pixels, float opacity) = 0;
  virtual void DrawBitmap(const RECT* destination, int width, int height, const uint32_t* pixels,
                          float opacity) = 0;
  virtual void DrawHBitmap(HBITMAP bitmap, const RECT* source, const RECT* destination) = 0;

  virtual uint32_t GetTextureFilter() const = 0;
  virtual void SetTextureFilter(uint32_t filter) = 0;

  virtual CellHandle CreateCellHandle(int index) = 0;
  virtual void ReleaseCellHandle(CellHandle cell) = 0;
  virtual void SetBrightnessContrast(CellHandle cell, int brightness, int contrast) = 0;
  virtual int HasSurface(CellHandle cell) const = 0;
  virtual void ReleaseCellSurface(CellHandle cell) = 0;
  virtual int BlitCell(CellHandle cell, const RECT* destination) = 0;
  virtual int IsHardwareFrame(CellHandle cell) const = 0;
  // Null above index 99.
  virtual CellOptions GetCellOptions(int index) = 0;
  virtual void SetCellViewport(CellOptions options, const RECT* rect) = 0;
  virtual void BindCellRect(CellHandle cell, const RECT* rect) = 0;
  // A YV12 copy of a hardware picture; empty when there is none.
  virtual std::vector<uint8_t> ReadBackHardwareFrame(CellHandle cell, uint32_t width,
                                                     uint32_t height, const void* texture) = 0;
  virtual uint32_t FontWeight(int weightStyle) const = 0;

  virtual ~IDirect3D() = default;
};

}  // namespace corvana
