#pragma once

// What both renderers' snapshots share: the captions drawn with GDI over the picture, and the BMP
// file written from a GDI bitmap.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/gdi.h"
#include "render/direct3d.h"

namespace corvana {

struct ContextDeleter {
  void operator()(HDC context) const { DeleteDC(context); }
};
struct ScreenDeleter {
  void operator()(HDC context) const { ReleaseDC(nullptr, context); }
};
struct ObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using MemoryContext = std::unique_ptr<std::remove_pointer_t<HDC>, ContextDeleter>;
using ScreenContext = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDeleter>;
using GdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter>;

// The captions' height: the size last given to SetFont for a negative request, half the request
// for a picture less than 1000 pixels high.
int CaptionHeight(int requested, int fontSize, int pictureHeight);

// Both captions, outlined, on a transparent background in the caption font: the top one from
// (7, 7), the bottom one at the bottom of a band 60 pixels high. Empty captions are not drawn.
void DrawCaptions(HDC context, int captionHeight, int width, int height, std::string_view top,
                  std::string_view bottom, Argb textColour, Argb outlineColour);

// Copies width × height pixels from (0, 0) of `from` into a bitmap compatible with the screen and
// writes it as a BMP file: 24 bits for any depth above 8, else its palette.
bool WriteSnapshotBmp(HDC from, int width, int height, std::vector<uint8_t>& bmp);

}  // namespace corvana
