/*
 * Draws outlined captions with GDI and turns a device context's pixels into a BMP file in memory.
 * WriteSnapshotBmp copies the source into a bitmap of its own, and WriteBmp then reads that bitmap
 * back and joins headers, palette and pixels. Deleters own the GDI objects, while a selected font
 * or bitmap is swapped out by hand before its owner deletes it.
 */
#include "render/snapshot_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace corvana {
namespace {

constexpr int kCaptionMargin = 7;
constexpr int kBottomCaptionRise = 60;
constexpr int kLargePictureHeight = 1000;
constexpr UINT kTopCaptionFormat = 0;

// COLORREF keeps red in its lowest byte, where Argb has blue, so the channels are picked apart and
// alpha is dropped: 0x00FF8000 becomes 0x000080FF.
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
  // Drawn last so that the text covers the middle of the four outline copies, each one pixel off
  // diagonally.
  SetTextColor(context, ToColorRef(textColour));
  RECT place = rect;
  DrawTextA(context, text.data(), length, &place, format);
}

bool WriteBmp(HDC context, HBITMAP bitmap, std::vector<uint8_t>& bmp) {
  BITMAP description{};
  if (GetObjectA(bitmap, sizeof(description), &description) == 0) return false;
  const WORD bits = description.bmBitsPixel > 8 ? 24 : description.bmBitsPixel;
  // Four bytes for each colour the depth can index: 64 bytes at 4 bits, 1024 at 8, none at 24.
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
  // With no pixel buffer given, this call only fills in the description, including the image size
  // that the buffer below needs.
  if (GetDIBits(context, bitmap, 0, static_cast<UINT>(description.bmHeight), nullptr, bitmapInfo,
                DIB_RGB_COLORS) == 0) {
    return false;
  }
  if (header->biSizeImage == 0) {
    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, which round up to
    // 16 bytes.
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
  // The output is first touched here, so a failed read above leaves the caller's buffer as it was.
  bmp.resize(file.bfSize);
  std::memcpy(bmp.data(), &file, sizeof(file));
  std::memcpy(bmp.data() + sizeof(file), info.data(), info.size());
  std::memcpy(bmp.data() + headers, pixels.data(), pixels.size());
  return true;
}

}  // namespace

int CaptionHeight(int requested, int fontSize, int pictureHeight) {
  if (requested < 0) return fontSize;
  // A request of 40 gives 20 at a picture height of 999 and 40 from 1000 up.
  return pictureHeight < kLargePictureHeight ? requested / 2 : requested;
}

void DrawCaptions(HDC context, int captionHeight, int width, int height, std::string_view top,
                  std::string_view bottom, Argb textColour, Argb outlineColour) {
  const GdiObject font(CreateFontA(captionHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
  HGDIOBJ previousFont = SelectObject(context, font.get());
  SetBkMode(context, TRANSPARENT);
  DrawOutlinedCaption(context, top, {kCaptionMargin, kCaptionMargin, width, height},
                      kTopCaptionFormat, textColour, outlineColour);
  DrawOutlinedCaption(context, bottom, {kCaptionMargin, height - kBottomCaptionRise, width, height},
                      kTextBottom, textColour, outlineColour);
  SelectObject(context, previousFont);
}

bool WriteSnapshotBmp(HDC from, int width, int height, std::vector<uint8_t>& bmp) {
  const ScreenContext screen(GetDC(nullptr));
  const MemoryContext memory(CreateCompatibleDC(screen.get()));
  // Made from the screen, because a new memory context holds a monochrome bitmap and one
  // compatible with it would lose the colours.
  const GdiObject bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  if (!memory || !bitmap) return false;
  HGDIOBJ previousBitmap = SelectObject(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, height, from, 0, 0, SRCCOPY);
  // GDI reads a bitmap's bits only while no context holds it.
  SelectObject(memory.get(), previousBitmap);
  return WriteBmp(memory.get(), static_cast<HBITMAP>(bitmap.get()), bmp);
}

}  // namespace corvana
