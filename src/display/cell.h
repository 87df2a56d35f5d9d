#pragma once

// One cell of a layout: the squares of the grid it covers, where it lies in the window and what of
// its channel's picture it shows. The layout list owns its cells and guards them with its layout
// lock.

#include <cstdint>

#include "platform/types.h"
#include "render/direct3d.h"
#include "render/picture.h"

namespace corvana {

inline LONG Width(const RECT& rect) { return rect.right - rect.left; }
inline LONG Height(const RECT& rect) { return rect.bottom - rect.top; }
inline bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }
inline bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}
inline RECT Shrunk(const RECT& rect, LONG by) {
  return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// Maps a rectangle given in a cols x rows grid into the bounds, on edges that are multiples of 4;
// with keep-aspect the longer side decides the size. A grid without squares gives (0, 0, 1, 1).
RECT FitRect(const RECT& rect, const RECT& bounds, int cols, int rows, bool keepAspect);

// The largest rectangle of the picture's shape centred in the cell.
RECT FitPicture(const RECT& cell, PictureSize picture);

struct CCell {
  int gridIndex = -1;
  // While building: the grid index of the cell that covers this square. Afterwards, on a square
  // that is a cell: its slot.
  int owner = -1;
  int columnSpan = 1;
  int rowSpan = 1;
  // Shows the stream that layouts call "High", which picks the half of the channel's status.
  bool highStream = false;
  PictureSize picture;
  RECT rect{};
  bool zoom = false;
  // The mini-map in the bottom-right corner, and the zoomed part of the picture shown in it.
  RECT overview{};
  RECT overviewSource{};
  // The zoomed part of the picture, in picture pixels.
  RECT source{};
  bool event = false;
  CellOptions options = nullptr;

  void Init() { *this = CCell{}; }
  // Places the mini-map for the cell's rectangle.
  void OverviewRect();
};

}  // namespace corvana
