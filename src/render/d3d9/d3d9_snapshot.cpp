// A cell's picture with two captions, as a BMP file in memory.

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"

namespace corvana {
namespace {

constexpr int kCaptionMargin = 7;
constexpr int kBottomCaptionRise = 60;
constexpr UINT kLargePictureHeight = 1000;
constexpr uint32_t kCaptionFormat = 0;

struct ContextDeleter {
  void operator()(HDC context) const { DeleteDC(context); }
};
struct ScreenDeleter {
  void operator()(HDC context) const { ReleaseDC(nullptr, context); }
};
struct ObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Context = std::unique_ptr<std::remove_pointer_t<HDC>, ContextDeleter>;
using ScreenContext = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDeleter>;
using Object = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter>;

COLORREF ToColorRef(Argb colour) {
  return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The text four times in the outline colour around its place, then in its own colour.
void DrawOutlinedCaption(HDC context, std::string_view text, const RECT& rect, UINT format,
                         Argb textColour, Argb outlineColour) {
  if (text.empty()) return;
  const auto length =
      static_cast<int>(std::min<size_t>(text.size(), std::numeric_limits<int>::max()));
  constexpr std::array<POINT, 4> kOffsets = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  SetTextColor(context, ToColorRef(outlineColour));
  for (const POINT offset : kOffsets) {
    RECT moved{rect.left + offset.x, rect.top + offset.y, rect.right + offset.x,
               rect.bottom + offset.y};
    DrawTextA(context, text.data(), length, &moved, format);
  }
  SetTextColor(context, ToColorRef(textColour));
  RECT place = rect;
  DrawTextA(context, text.data(), length, &place, format);
}

// The bitmap's pixels as a BMP file: 24 bits for any depth above 8, else its palette.
bool WriteBmp(HDC context, HBITMAP bitmap, std::vector<uint8_t>& bmp) {
  BITMAP description{};
  if (GetObjectA(bitmap, sizeof(description), &description) == 0) return false;
  const WORD bits = description.bmBitsPixel > 8 ? 24 : description.bmBitsPixel;
  const size_t paletteBytes = bits <= 8 ? 4 * (size_t{1} << bits) : 0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + paletteBytes);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = description.bmWidth;
  header->biHeight = description.bmHeight;
  header->biPlanes = 1;
  header->biBitCount = bits;
  header->biCompression = BI_RGB;
  auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(info.data());
  if (GetDIBits(context, bitmap, 0, static_cast<UINT>(description.bmHeight), nullptr, bitmapInfo,
                DIB_RGB_COLORS) == 0) {
    return false;
  }
  if (header->biSizeImage == 0) {
    header->biSizeImage =
        static_cast<DWORD>((description.bmWidth * bits + 31) / 32 * 4 * description.bmHeight);
  }
  std::vector<uint8_t> pixels(header->biSizeImage);
  if (GetDIBits(context, bitmap, 0, static_cast<UINT>(description.bmHeight), pixels.data(),
                bitmapInfo, DIB_RGB_COLORS) == 0) {
    return false;
  }
  const size_t headers = sizeof(BITMAPFILEHEADER) + info.size();
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = static_cast<DWORD>(headers + pixels.size());
  file.bfOffBits = static_cast<DWORD>(headers);
  bmp.resize(file.bfSize);
  std::memcpy(bmp.data(), &file, sizeof(file));
  std::memcpy(bmp.data() + sizeof(file), info.data(), info.size());
  std::memcpy(bmp.data() + headers, pixels.data(), pixels.size());
  return true;
}

}  // namespace

int CD3D9Adapter::Snapshot(CellHandle handle, int width, int height, int fontHeight,
                           std::string_view top, std::string_view bottom,
                           std::vector<uint8_t>& bmp) {
  if (!created_ || !layerSurface_ || width < 1 || height < 1) return 0;
  // The font lock comes before the resource lock, so what the captions need is read first.
  int fontSize = 0;
  Argb textColour = 0;
  Argb outlineColour = 0;
  {
    const Guard fonts(fontLock_);
    fontSize = fontSize_;
    textColour = textColour_;
    outlineColour = outlineColour_;
  }
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  if (!cell || !cell->surface) return 0;
  D3DSURFACE_DESC picture{};
  if (FAILED(cell->surface->GetDesc(&picture))) return 0;

  ComPtr<IDirect3DSurface9> copy;
  const RECT area{0, 0, width, height};
  if (FAILED(device_->CreateOffscreenPlainSurface(static_cast<UINT>(width),
                                                  static_cast<UINT>(height), D3DFMT_X8R8G8B8,
                                                  D3DPOOL_DEFAULT, copy.Put(), nullptr)) ||
      FAILED(device_->StretchRect(cell->surface.Get(), &area, copy.Get(), &area, D3DTEXF_NONE))) {
    return 0;
  }
  HDC surfaceContext = nullptr;
  if (FAILED(copy->GetDC(&surfaceContext))) return 0;

  const ScreenContext screen(GetDC(nullptr));
  const Context memory(CreateCompatibleDC(screen.get()));
  const Object bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  bool written = false;
  if (memory && bitmap) {
    int captionHeight = fontHeight;
    if (fontHeight < 0) {
      captionHeight = fontSize;
    } else if (picture.Height < kLargePictureHeight) {
      captionHeight = fontHeight / 2;
    }
    const Object font(CreateFontA(captionHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
    HGDIOBJ previousFont = SelectObject(surfaceContext, font.get());
    SetBkMode(surfaceContext, TRANSPARENT);
    const auto right = static_cast<LONG>(picture.Width);
    const auto bottomEdge = static_cast<LONG>(picture.Height);
    DrawOutlinedCaption(surfaceContext, top, {kCaptionMargin, kCaptionMargin, right, bottomEdge},
                        kCaptionFormat, textColour, outlineColour);
    DrawOutlinedCaption(surfaceContext, bottom,
                        {kCaptionMargin, bottomEdge - kBottomCaptionRise, right, bottomEdge},
                        kTextBottom, textColour, outlineColour);
    SelectObject(surfaceContext, previousFont);

    HGDIOBJ previousBitmap = SelectObject(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, surfaceContext, 0, 0, SRCCOPY);
    // GDI reads a bitmap's bits only while no context holds it.
    SelectObject(memory.get(), previousBitmap);
    written = WriteBmp(memory.get(), static_cast<HBITMAP>(bitmap.get()), bmp);
  }
  copy->ReleaseDC(surfaceContext);
  return written ? 1 : 0;
}

}  // namespace corvana
