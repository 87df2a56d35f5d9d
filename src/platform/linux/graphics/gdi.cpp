// The layer's GDI: fonts, device contexts over its surfaces, bitmaps and the monitor list.

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/graphics/gdi_objects.h"
#include "platform/linux/graphics/x_window.h"

// The virtual destructor lets DeleteObject free either kind through this base, and lets
// dynamic_cast tell a font from a bitmap.
struct GdiObjectTag {
  virtual ~GdiObjectTag() = default;
};

// The context shares its target's pixels but only borrows the font and bitmap handles: freeing it
// frees neither, and a selected font must outlive the drawing done with it. A context without a
// target draws nothing until a bitmap is selected.
struct DeviceContextTag {
  std::shared_ptr<corvana::graphics::Surface> target;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF textColour = 0;
  int backgroundMode = 2;
};

namespace corvana::graphics {
namespace {

struct FontObject final : GdiObjectTag {
  explicit FontObject(const TextStyle& style) : font(style) {}
  TextFont font;
};

// The pixels are shared with any context the bitmap is selected into, so they outlive the bitmap
// while such a context holds them. They are not null, as CreateCompatibleBitmap makes the record
// only once it has them.
struct BitmapObject final : GdiObjectTag {
  std::shared_ptr<Surface> pixels;
};

// Asks the X server anew on each call; without a connection the list is empty and there are no
// monitors.
std::vector<RECT> ScreenAreas() {
  const auto link = XConnection::Open();
  return link ? link->Screens() : std::vector<RECT>{};
}

// Swaps red and blue, as a COLORREF keeps red in its lowest byte, and makes the colour opaque:
// 0x00332211 becomes 0xFF112233.
uint32_t ArgbOf(COLORREF colour) {
  return 0xFF000000 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

// The context keeps the surface alive until FreeSurfaceContext. No bitmap handle stands behind it,
// so the first bitmap selected returns null.
HDC MakeSurfaceContext(std::shared_ptr<Surface> surface) {
  auto* context = new DeviceContextTag;
  context->target = std::move(surface);
  return context;
}

void FreeSurfaceContext(HDC context) { delete context; }

}  // namespace corvana::graphics

using corvana::graphics::BitmapObject;
using corvana::graphics::FontObject;
using corvana::graphics::PixelFormat;
using corvana::graphics::Surface;

int GetSystemMetrics(int index) {
  return index == SM_CMONITORS ? static_cast<int>(corvana::graphics::ScreenAreas().size()) : 0;
}

// A monitor handle is its screen's number, counted from 1.
BOOL EnumDisplayMonitors(HDC /*context*/, const RECT* /*clip*/, MONITORENUMPROC callback,
                         LPARAM data) {
  if (!callback) return FALSE;
  auto screens = corvana::graphics::ScreenAreas();
  for (size_t index = 0; index < screens.size(); ++index) {
    // The rectangle handed over lies in the local list, so it is valid only during the callback.
    if (!callback(reinterpret_cast<HMONITOR>(index + 1), nullptr, &screens[index], data)) break;
  }
  return TRUE;
}

// The caller must set cbSize beforehand, or the call is refused.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  if (!info || info->cbSize != sizeof(MONITORINFO)) return FALSE;
  const auto screens = corvana::graphics::ScreenAreas();
  const auto index = reinterpret_cast<uintptr_t>(monitor);
  // Handle 0 must be turned away before 1 is subtracted, as the unsigned index would wrap. Handle
  // 2 reads screens[1].
  if (index == 0 || index > screens.size()) return FALSE;
  info->rcMonitor = screens[index - 1];
  info->rcWork = screens[index - 1];
  info->dwFlags = index == 1 ? 1 : 0;
  return TRUE;
}

HDC GetDC(HWND window) { return window ? nullptr : new DeviceContextTag; }

int ReleaseDC(HWND /*window*/, HDC context) {
  delete context;
  return context ? 1 : 0;
}

HDC CreateCompatibleDC(HDC /*context*/) { return new DeviceContextTag; }

BOOL DeleteDC(HDC context) {
  delete context;
  return context ? TRUE : FALSE;
}

// The context has no say in the format: bitmaps are always made with 32 bits a pixel.
HBITMAP CreateCompatibleBitmap(HDC /*context*/, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto pixels =
      Surface::Make(PixelFormat::Xrgb, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!pixels) return nullptr;
  auto* bitmap = new BitmapObject;
  bitmap->pixels = std::move(pixels);
  return bitmap;
}

HFONT CreateFontA(int height, int /*width*/, int /*escapement*/, int /*orientation*/, int weight,
                  DWORD /*italic*/, DWORD /*underline*/, DWORD /*strikeOut*/, DWORD /*charset*/,
                  DWORD /*precision*/, DWORD /*clipPrecision*/, DWORD /*quality*/,
                  DWORD /*pitchAndFamily*/, const char* face) {
  // A null face becomes an empty name, and a weight of 0 becomes FW_NORMAL.
  return new FontObject({face ? face : "", height, weight == 0 ? FW_NORMAL : weight});
}

// Fonts and bitmaps have separate places, and the handle returned is the earlier one of the same
// kind. It is null for the first selection, just as it is for a refusal.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
  if (!context || !object) return nullptr;
  if (dynamic_cast<FontObject*>(object)) return std::exchange(context->font, object);
  if (auto* bitmap = dynamic_cast<BitmapObject*>(object)) {
    // Selecting a bitmap also redirects the drawing, replacing any surface the context was made
    // with.
    context->target = bitmap->pixels;
    return std::exchange(context->bitmap, object);
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  delete object;
  return object ? TRUE : FALSE;
}

// Describes bitmaps only; a font or too small a buffer gives 0.
int GetObjectA(HGDIOBJ object, int size, void* description) {
  auto* bitmap = dynamic_cast<BitmapObject*>(object);
  if (!bitmap || !description || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP record{};
  record.bmWidth = static_cast<LONG>(bitmap->pixels->Width());
  record.bmHeight = static_cast<LONG>(bitmap->pixels->Height());
  record.bmWidthBytes = static_cast<LONG>(bitmap->pixels->Pitch());
  record.bmPlanes = 1;
  record.bmBitsPixel = 32;
  // The record is built aside and copied as bytes, so the caller's buffer needs no particular
  // alignment.
  std::memcpy(description, &record, sizeof(record));
  return sizeof(record);
}

// The mode is stored only to be handed back by the next call.
int SetBkMode(HDC context, int mode) {
  return context ? std::exchange(context->backgroundMode, mode) : 0;
}

COLORREF SetTextColor(HDC context, COLORREF colour) {
  return context ? std::exchange(context->textColour, colour) : 0xFFFFFFFF;
}

// Texts are drawn on a transparent background, whatever the mode.
int DrawTextA(HDC context, const char* text, int count, RECT* rect, UINT format) {
  if (!context || !context->target || !text || !rect ||
      context->target->Format() == PixelFormat::Yv12) {
    return 0;
  }
  // The cast of a null handle gives null, so a context with no font selected draws nothing.
  auto* font = dynamic_cast<FontObject*>(context->font);
  if (!font) return 0;
  const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  corvana::graphics::Painter painter(*context->target);
  return painter.Text(font->font, {text, length}, {*rect, format},
                      corvana::graphics::ArgbOf(context->textColour));
}

// Copies pixels unscaled and clips them to both surfaces. Parts outside either one are left out
// without an error, so even a copy that misses entirely returns TRUE.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD operation) {
  if (!destination || !source || !destination->target || !source->target || operation != SRCCOPY) {
    return FALSE;
  }
  const Surface& from = *source->target;
  Surface& to = *destination->target;
  // The copy below counts four bytes to a pixel, which does not hold for Yv12.
  if (from.Format() == PixelFormat::Yv12 || to.Format() == PixelFormat::Yv12) return FALSE;
  for (int row = 0; row < height; ++row) {
    const int fromY = sourceY + row;
    const int toY = y + row;
    if (fromY < 0 || toY < 0 || fromY >= static_cast<int>(from.Height()) ||
        toY >= static_cast<int>(to.Height())) {
      continue;
    }
    // Both bounds are columns counted from the left of the copied area. With x = -3, sourceX = 0,
    // width = 10, a target 5 wide and a source 20 wide, first is 3 and last is min(10, 8, 20) = 8,
    // so source columns 3 to 7 land in target columns 0 to 4.
    const int first = std::max({0, -x, -sourceX});
    const int last = std::min(
        {width, static_cast<int>(to.Width()) - x, static_cast<int>(from.Width()) - sourceX});
    if (first >= last) continue;
    std::memcpy(
        to.Bytes() + static_cast<size_t>(toY) * to.Pitch() + static_cast<size_t>(x + first) * 4,
        from.Bytes() + static_cast<size_t>(fromY) * from.Pitch() +
            static_cast<size_t>(sourceX + first) * 4,
        static_cast<size_t>(last - first) * 4);
  }
  return TRUE;
}

// Gives 24-bit rows from the bottom up, each padded to four bytes, as GDI does.
int GetDIBits(HDC /*context*/, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  auto* ours = dynamic_cast<BitmapObject*>(bitmap);
  if (!ours || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& header = info->bmiHeader;
  // The caller chooses the format in the header, and only uncompressed 24-bit rows are given.
  if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biBitCount != 24 ||
      header.biCompression != BI_RGB) {
    return 0;
  }
  const Surface& pixels = *ours->pixels;
  // Rounds the bits up to whole 32-bit units: 5 pixels are 120 bits, so (120 + 31) / 32 * 4 = 16
  // bytes, one of them padding.
  const size_t rowBytes = (size_t{pixels.Width()} * 24 + 31) / 32 * 4;
  header.biWidth = static_cast<LONG>(pixels.Width());
  header.biHeight = static_cast<LONG>(pixels.Height());
  header.biPlanes = 1;
  header.biSizeImage = static_cast<DWORD>(rowBytes * pixels.Height());
  // With no buffer the call only fills in the header, so that the caller can allocate biSizeImage
  // bytes and call again.
  if (!bits) return static_cast<int>(pixels.Height());
  const UINT end = std::min(pixels.Height(), start + lines);
  auto* out = static_cast<uint8_t*>(bits);
  for (UINT line = start; line < end; ++line) {
    const uint8_t* row = pixels.Bytes() + size_t{pixels.Height() - 1 - line} * pixels.Pitch();
    uint8_t* target = out + size_t{line - start} * rowBytes;
    // Clears the padding too, which the pixel copy does not reach.
    std::memset(target, 0, rowBytes);
    for (uint32_t x = 0; x < pixels.Width(); ++x)
      std::memcpy(target + size_t{x} * 3, row + size_t{x} * 4, 3);
  }
  // The inner minimum keeps the unsigned difference from wrapping when start lies past the bitmap:
  // for height 10 and start 12 the result is 10 - 10 = 0.
  return static_cast<int>(end - std::min(start, end));
}

namespace {

// Copies whole rows between a bitmap and memory; the count of bytes moved.
LONG CopyBitmapBits(HBITMAP bitmap, size_t size, uint8_t* into, const uint8_t* from) {
  auto* ours = dynamic_cast<BitmapObject*>(bitmap);
  if (!ours) return 0;
  Surface& pixels = *ours->pixels;
  // Limits the copy to the surface, so a larger size moves only what the bitmap holds. The callers
  // pass exactly one of the two pointers, which sets the direction.
  const size_t bytes = std::min(size, pixels.Size());
  if (into) std::memcpy(into, pixels.Bytes(), bytes);
  if (from) std::memcpy(pixels.Bytes(), from, bytes);
  return static_cast<LONG>(bytes);
}

}  // namespace

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  // A negative size must be stopped here, as it would turn into a huge size_t.
  if (!bits || size <= 0) return 0;
  return CopyBitmapBits(bitmap, static_cast<size_t>(size), static_cast<uint8_t*>(bits), nullptr);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  if (!bits) return 0;
  return CopyBitmapBits(bitmap, size, nullptr, static_cast<const uint8_t*>(bits));
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  const auto link = corvana::graphics::XConnection::Open();
  const auto area = link ? link->ClientArea(window) : std::nullopt;
  // On failure the caller's rectangle is left unchanged.
  if (!area) return FALSE;
  *rect = *area;
  return TRUE;
}
