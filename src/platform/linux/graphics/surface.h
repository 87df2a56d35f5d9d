#pragma once

// The one surface type of the graphics layer, behind Direct3D surfaces, textures, back buffers and
// GDI bitmaps alike, and the painter that draws on it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/graphics/gdi.h"
#include "platform/linux/graphics/plane_scaler.h"
#include "platform/types.h"

namespace corvana::graphics {

enum class PixelFormat { Xrgb, Argb, Yv12, Nv12 };

// How YCbCr samples become RGB: the matrix they were made with, and their range.
enum class YuvMatrix { Bt601, Bt709 };
enum class YuvRange { Studio, Full };
struct YuvColours {
  YuvMatrix matrix = YuvMatrix::Bt601;
  YuvRange range = YuvRange::Studio;
};

class Surface {
 public:
  // Null for a size of 0 or one too large, or an odd YV12 or NV12 size, which no device takes.
  // Rows start a multiple of the alignment apart when one is given (a power of two).
  static std::shared_ptr<Surface> Make(PixelFormat format, uint32_t width, uint32_t height,
                                       size_t rowAlignment = 0);
  // Over memory that the owner keeps alive, such as a segment shared with the X server.
  Surface(PixelFormat format, uint32_t width, uint32_t height, size_t pitch, uint8_t* bytes,
          std::shared_ptr<void> owner);

  PixelFormat Format() const { return format_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Of the first plane; the chroma planes of YV12 have half of it, NV12's one all of it.
  size_t Pitch() const { return pitch_; }
  uint8_t* Bytes() const { return bytes_; }
  size_t Size() const;
  bool Contains(const RECT& rect) const;

  // One holder at a time: a lock or a device context. False when it is held already.
  bool Hold() { return !held_.exchange(true); }
  void LetGo() { held_ = false; }
  bool Held() const { return held_; }

  // Room that the painters of this surface reuse for a picture on its way here, scaled, converted
  // or turned. Drawing on a surface is one thread's at a time, as its pixels are; kept here rather
  // than with the drawing thread, it goes with the surface.
  struct Workspace {
    std::vector<uint8_t> converted;
    std::vector<uint8_t> planes;
    YuvScaler scaler;
  };
  Workspace& Work() { return work_; }

 private:
  PixelFormat format_;
  uint32_t width_;
  uint32_t height_;
  size_t pitch_;
  uint8_t* bytes_;
  std::shared_ptr<void> owner_;
  std::atomic<bool> held_ = false;
  Workspace work_;
};

struct PointF {
  float x, y;
};

// How a text is set: a face, a cell height in pixels (GDI's sense: ascent and descent) and a
// weight.
struct TextStyle {
  std::string face;
  int height = 0;
  int weight = 400;
  // When set, the em size in pixels, as DirectWrite takes it, in place of the height.
  double emSize = 0;
  bool expanded = false;
};

// A figure of a path: its corners, closed back to the first or open.
struct Figure {
  std::vector<PointF> points;
  bool closed = true;
};

// A shape to fill or outline: figures filled by the winding rule, or the first part with the
// second cut out of it.
struct Shape {
  std::vector<Figure> figures;
  std::vector<std::shared_ptr<const Shape>> parts;
  bool exclude = false;
};

// The DT_ flags that the layer follows.
struct TextPlacement {
  RECT rect{};
  uint32_t format = 0;
};

class TextFont;

// Draws on one 32-bit surface. Fills and triangles write their colour as it is, as a device does
// without blending; lines and texts blend by their alpha, as the D3DX helpers do.
class Painter {
 public:
  explicit Painter(Surface& target);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void Fill(const RECT& rect, uint32_t argb);
  // How a stretch picks its pixels: the nearest one, or blended from the four around it.
  enum class Sampling { Nearest, Smooth };
  // Scales the part of `from` into the part of the target; false for a rectangle outside either.
  // YV12 is always scaled smoothly, as a device's video processor scales it, and converted as
  // BT.601 studio range, as a device stretches a YV12 surface.
  bool Stretch(const Surface& from, const RECT& fromRect, const RECT& toRect,
               Sampling sampling = Sampling::Smooth);
  // Positions in the device's pixel grid, whose pixel centres lie on whole numbers.
  void Lines(std::span<const PointF> points, float width, uint32_t argb);
  void Triangles(std::span<const PointF> corners, uint32_t argb);
  // The height of the text drawn.
  int Text(TextFont& font, std::string_view text, const TextPlacement& placement, uint32_t argb);

  // Vector drawing as Direct2D draws: antialiased, blended by alpha, pixel centres halfway
  // between whole numbers.
  void FillShape(const Shape& shape, uint32_t argb);
  void StrokeShape(const Shape& shape, float width, uint32_t argb);
  // Blends the part of a 32-bit premultiplied surface, scaled smoothly, into the rectangle, or
  // into the part of it that `within` names.
  bool Blend(const Surface& from, const RECT& fromRect, const RECT& toRect, float opacity,
             const RECT* within = nullptr);
  // Converts the part of an NV12 surface by its colours into the part of the target, turned
  // clockwise by 0, 90, 180 or 270 degrees first, as a video processor does.
  bool Convert(const Surface& from, const RECT& fromRect, const RECT& toRect, int rotation,
               YuvColours colours);

 private:
  Surface& target_;
  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
};

// A font with the layouts of the texts it drew last, so that a text that does not change is not
// laid out again.
class TextFont {
 public:
  explicit TextFont(const TextStyle& style);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

 private:
  friend class Painter;
  struct Pango;
  std::unique_ptr<Pango> pango_;
};

}  // namespace corvana::graphics
