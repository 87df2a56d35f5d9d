// The layer's D3DX 9: fonts and lines drawn over the back buffer within a scene, and images loaded
// into surfaces.

#include "platform/linux/graphics/d3dx9.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/linux/graphics/device9.h"
#include "platform/linux/graphics/image_file.h"

namespace corvana::graphics {
namespace {

// Keeps its device, as the helpers keep the device they were made on.
class DeviceHold {
 public:
  // Takes its reference without checking for null, so the functions that make fonts and lines turn
  // a null device away first.
  explicit DeviceHold(IDirect3DDevice9* device) : device_(device) { device_->AddRef(); }
  ~DeviceHold() { device_->Release(); }
  // A copied hold would release the device twice for one reference taken.
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;
  IDirect3DDevice9* Get() const { return device_; }

 private:
  IDirect3DDevice9* device_;
};

// Text drawn straight onto the back buffer. The font is settled when the object is made, and each
// draw looks up the target anew.
class Font final : public Counted<ID3DXFont> {
 public:
  Font(IDirect3DDevice9* device, const TextStyle& style) : device_(device), font_(style) {}

  // A negative count takes the text up to its null; any other count is used as the length, with no
  // null looked for. A sprite is refused, since the text goes only to the back buffer.
  INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                D3DCOLOR colour) override {
    if (sprite || !text || !rect) return 0;
    // Holds the device's lock until it goes out of scope. The painter is declared after it and so
    // is destroyed first, while the lock is still held.
    const SceneTarget target(device_.Get());
    if (!target) return 0;
    const size_t length =
        count < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(count);
    Painter painter(*target);
    return painter.Text(font_, {text, length}, {*rect, format}, colour);
  }

 private:
  DeviceHold device_;
  TextFont font_;
};

class Line final : public Counted<ID3DXLine> {
 public:
  explicit Line(IDirect3DDevice9* device) : device_(device) {}

  // The order of the checks decides the error: outside a scene the answer is D3DERR_INVALIDCALL
  // even for a line marked lost, and D3DERR_DEVICELOST comes only within a scene.
  HRESULT Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) override {
    if (!points) return D3DERR_INVALIDCALL;
    const SceneTarget target(device_.Get());
    if (!target) return D3DERR_INVALIDCALL;
    if (lost_) return D3DERR_DEVICELOST;
    std::vector<PointF> line(count);
    std::transform(points, points + count, line.begin(), [](const D3DXVECTOR2& point) {
      return PointF{point.x, point.y};
    });
    // The painter is a temporary that ends with this statement, before the target gives up the
    // lock.
    Painter(*target).Lines(line, width_, colour);
    return S_OK;
  }
  // A refused width leaves the earlier one in force.
  HRESULT SetWidth(FLOAT width) override {
    if (width <= 0) return D3DERR_INVALIDCALL;
    width_ = width;
    return S_OK;
  }
  FLOAT GetWidth() override { return width_; }
  // Only marks the line: its device reference and width stay, and Draw refuses until OnResetDevice
  // clears the mark.
  HRESULT OnLostDevice() override {
    lost_ = true;
    return S_OK;
  }
  HRESULT OnResetDevice() override {
    lost_ = false;
    return S_OK;
  }

 private:
  DeviceHold device_;
  float width_ = 1.0F;
  bool lost_ = false;
};

D3DXIMAGE_FILEFORMAT FileFormatOf(ImageFileKind kind) {
  switch (kind) {
    case ImageFileKind::Bmp: return D3DXIFF_BMP;
    case ImageFileKind::Jpeg: return D3DXIFF_JPG;
    case ImageFileKind::Png: return D3DXIFF_PNG;
  }
  return D3DXIFF_BMP;
}

}  // namespace
}  // namespace corvana::graphics

using corvana::graphics::PixelFormat;

// The height reaches the text style with its sign unchanged, and the unnamed parameters have no
// effect on the font.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT /*width*/, UINT weight,
                        UINT /*mipLevels*/, BOOL /*italic*/, DWORD /*charset*/, DWORD /*precision*/,
                        DWORD /*quality*/, DWORD /*pitchAndFamily*/, const char* face,
                        ID3DXFont** font) {
  if (!device || !face || !font) return D3DERR_INVALIDCALL;
  *font = new corvana::graphics::Font(device, {face, height, static_cast<int>(weight)});
  return S_OK;
}

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line) {
  if (!device || !line) return D3DERR_INVALIDCALL;
  *line = new corvana::graphics::Line(device);
  return S_OK;
}

// Decodes the whole file, not just its header, so a file whose pixels cannot be read fails here
// too. The pixels are dropped on return.
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
  if (!file || !info) return D3DERR_INVALIDCALL;
  const auto image = corvana::graphics::ReadImageFile(file);
  if (!image) return D3DERR_INVALIDCALL;
  *info = {};
  info->Width = image->pixels->Width();
  info->Height = image->pixels->Height();
  info->Depth = 1;
  info->MipLevels = 1;
  // The decoded pixels decide first, then the kind of file: a PNG gives D3DFMT_A8R8G8B8, a BMP
  // D3DFMT_R8G8B8 and a JPEG D3DFMT_X8R8G8B8.
  info->Format = image->pixels->Format() == PixelFormat::Argb           ? D3DFMT_A8R8G8B8
                 : image->kind == corvana::graphics::ImageFileKind::Bmp ? D3DFMT_R8G8B8
                                                                        : D3DFMT_X8R8G8B8;
  info->ResourceType = D3DRTYPE_SURFACE;
  info->ImageFileFormat = corvana::graphics::FileFormatOf(image->kind);
  return S_OK;
}

HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* surface, const PALETTEENTRY* /*palette*/,
                                 const RECT* destinationRect, const char* file,
                                 const RECT* sourceRect, DWORD /*filter*/, D3DCOLOR /*colourKey*/,
                                 D3DXIMAGE_INFO* /*info*/) {
  const auto target = corvana::graphics::SurfaceOf(surface);
  // Checked before the file is read, so that a surface that cannot be drawn on costs no decoding.
  if (!target || !file || target->Format() == PixelFormat::Yv12 || target->Held()) {
    return D3DERR_INVALIDCALL;
  }
  const auto image = corvana::graphics::ReadImageFile(file);
  if (!image) return D3DERR_INVALIDCALL;
  // A null rectangle stands for the whole image or the whole surface, so with both null the image
  // is stretched to fill the target.
  const RECT wholeImage{0, 0, static_cast<LONG>(image->pixels->Width()),
                        static_cast<LONG>(image->pixels->Height())};
  const RECT wholeTarget{0, 0, static_cast<LONG>(target->Width()),
                         static_cast<LONG>(target->Height())};
  corvana::graphics::Painter painter(*target);
  return painter.Stretch(*image->pixels, sourceRect ? *sourceRect : wholeImage,
                         destinationRect ? *destinationRect : wholeTarget)
             ? S_OK
             : D3DERR_INVALIDCALL;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = {};
  for (int index = 0; index < 4; ++index) out->m[index][index] = 1;
  return out;
}

// Builds the camera's axes as columns, with the eye's offset along each in the last row. With the
// eye at (0, 0, -5), the target at the origin and up (0, 1, 0), the axes are x (1, 0, 0), y (0, 1,
// 0) and z (0, 0, 1), and the last row is (0, 0, 5, 1): the origin lies 5 in front of the camera.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  const auto normal = [](D3DXVECTOR3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector of no length is given back as it is, which avoids a division by zero.
    return length > 0 ? D3DXVECTOR3{v.x / length, v.y / length, v.z / length} : v;
  };
  const auto cross = [](D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return D3DXVECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const auto dot = [](D3DXVECTOR3 a, D3DXVECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const D3DXVECTOR3 z = normal({at->x - eye->x, at->y - eye->y, at->z - eye->z});
  const D3DXVECTOR3 x = normal(cross(*up, z));
  // Needs no scaling, as z and x are already of length 1 and at right angles.
  const D3DXVECTOR3 y = cross(z, x);
  *out = {{{x.x, y.x, z.x, 0},
           {x.y, y.y, z.y, 0},
           {x.z, y.z, z.z, 0},
           {-dot(x, *eye), -dot(y, *eye), -dot(z, *eye), 1}}};
  return out;
}

// The field of view is the vertical angle in radians. The two planes must differ and the aspect
// must not be 0, as both are divided by.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fieldOfView, FLOAT aspect,
                                       FLOAT nearPlane, FLOAT farPlane) {
  const float yScale = 1.0F / std::tan(fieldOfView / 2);
  const float xScale = yScale / aspect;
  // Maps the near plane to depth 0 and the far plane to 1 after the division by w. For planes at 1
  // and 2 this is 2 and the last row holds -2: z = 1 gives (2 - 2) / 1 = 0, and z = 2 gives (4 -
  // 2) / 2 = 1.
  const float depth = farPlane / (farPlane - nearPlane);
  *out = {{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, depth, 1}, {0, 0, -nearPlane * depth, 0}}};
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* matrix) {
  // The copy lets out and matrix be the same object; without it, the lower half would be read
  // after the upper half had overwritten it.
  const D3DXMATRIX copy = *matrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) out->m[row][column] = copy.m[column][row];
  }
  return out;
}
