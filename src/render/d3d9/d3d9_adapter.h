#pragma once

// The Direct3D 9 renderer, for systems where Direct3D 11 cannot serve. Pictures stay YV12 in one
// off-screen surface per cell until the device stretches them into the picture layer, a render
// target as large as the back buffer; the layer is drawn onto the back buffer and texts and lines
// go over it. It keeps what it needs to make everything again, so that a lost device comes back
// with its pictures, fonts and images without the display doing anything.
//
// The display's thread and the host's thread both call it; frames and resizes never overlap. The
// resource lock covers the cells, the images and the device objects that uploads use; the font
// lock covers the fonts and every drawing of text. Whoever needs both takes the font lock first.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/d3d9.h"
#include "platform/library.h"
#include "platform/lock.h"
#include "render/com_ptr.h"
#include "render/direct3d.h"
#include "render/image_store.h"
#include "render/picture.h"

namespace corvana {

class CD3D9Adapter final : public IDirect3D {
 public:
  CD3D9Adapter();
  ~CD3D9Adapter() override;
  CD3D9Adapter(const CD3D9Adapter&) = delete;
  CD3D9Adapter& operator=(const CD3D9Adapter&) = delete;

  RendererKind GetKind() const override { return RendererKind::Direct3D9; }
  int Create(HWND window, Argb background, const std::string& folder, int adapter) override;
  void Destroy() override;
  void RecoverDevice(HRESULT result, HWND window, Argb background) override;
  void Resize(HWND window, const RECT& client, Argb background) override;
  HRESULT TestDevice() override;
  int IsCreated() const override { return created_ ? 1 : 0; }
  int HasThinLines() const override { return 0; }
  ID3D11Device* GetD3D11Device() const override { return nullptr; }

  void CreateFonts(std::string_view face, int size) override;
  void ReleaseFonts() override;
  void SetFont(std::string_view face, int size, Argb text, Argb outline, int weightStyle) override;

  int UploadFrame(CellHandle handle, int hardware, const void* data, uint32_t width,
                  uint32_t height, int rotation, ColourSpace colour) override;
  int RedrawCell(CellHandle handle) override;

  void DrawRenderTarget() override;
  void ClearTarget(const RECT* rect, Argb colour) override;
  void Clear(Argb /*colour*/) override {}
  void FillCellBackground(const RECT* rect, Argb colour) override;
  void BeginFrame() override {}
  void EndFrame() override {}
  int Begin2D() override;
  HRESULT End2D() override;
  HRESULT Present(const RECT* client) override;

  int LoadImage(const std::string& path, ImageHandle* image) override;
  void ReleaseImage(ImageHandle image) override;
  int Snapshot(CellHandle handle, int width, int height, int fontHeight, std::string_view top,
               std::string_view bottom, std::vector<uint8_t>& bmp) override;
  int Reserved() override { return 0; }

  int DrawCellZoomed(CellHandle handle, const RECT* source, const RECT* inset,
                     const RECT* destination) override;
  int DrawImage(CellOptions options, ImageHandle handle, const RECT* destination) override;
  void DrawCellText(CellHandle cell, int font, const RECT* rect, std::string_view text,
                    uint32_t format, int outline, int lock) override;
  void DrawText(int font, const RECT* rect, std::string_view text, uint32_t format, int outline,
                int lock) override;
  void DrawLine(POINT from, POINT to, Argb colour, float width) override;
  void DrawPolyline(int count, const POINT* points, Argb colour, float width) override;
  void FillCellPolygon(CellHandle cell, int index, int count, const POINT* points, Argb outline,
                       Argb fill, float width) override;
  void DrawRect(const RECT* rect, Argb colour, float width) override;
  void DrawRectThin(const RECT* rect, Argb colour) override { DrawRect(rect, colour, 1); }
  void FillRect(const RECT* rect, Argb colour) override;
  void DrawRoundRect(const RECT* rect, float /*radius*/, Argb colour, float width) override {
    DrawRect(rect, colour, width);
  }
  void FillRoundRect(const RECT* rect, float /*radius*/, Argb colour) override {
    FillRect(rect, colour);
  }
  void DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) override;
  void DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) override;
  void FillCircle(POINT centre, float radius, Argb colour) override;
  void SetCellPolygon(CellHandle /*cell*/, int /*index*/, int /*count*/,
                      const POINT* /*points*/) override {}
  void DrawPolygon(CellHandle /*cell*/, const RECT* /*rect*/, Argb /*outline*/, Argb /*mask*/,
                   float /*width*/) override {}
  void DrawBitmapEx(const RECT* source, const RECT* destination, int width, int height,
                    const uint32_t* pixels, float opacity) override;
  void DrawBitmap(const RECT* destination, int width, int height, const uint32_t* pixels,
                  float opacity) override;
  void DrawHBitmap(HBITMAP bitmap, const RECT* source, const RECT* destination) override;

  uint32_t GetTextureFilter() const override { return textureFilter_; }
  void SetTextureFilter(uint32_t filter) override;

  CellHandle CreateCellHandle(int index) override;
  void ReleaseCellHandle(CellHandle cell) override;
  void SetBrightnessContrast(CellHandle handle, int brightness, int contrast) override;
  int HasSurface(CellHandle handle) const override;
  void ReleaseCellSurface(CellHandle handle) override;
  int BlitCell(CellHandle handle, const RECT* destination) override;
  int IsHardwareFrame(CellHandle /*cell*/) const override { return 0; }
  CellOptions GetCellOptions(int index) override;
  void SetCellViewport(CellOptions /*options*/, const RECT* /*rect*/) override {}
  void BindCellRect(CellHandle /*cell*/, const RECT* /*rect*/) override {}
  std::vector<uint8_t> ReadBackHardwareFrame(CellHandle /*cell*/, uint32_t /*width*/,
                                             uint32_t /*height*/,
                                             const void* /*texture*/) override {
    return {};
  }
  uint32_t FontWeight(int weightStyle) const override { return FontWeightOf(weightStyle); }

 private:
  struct Cell;
  struct Image;
  struct Vertex;
  // How a font was asked for, so that a new device can make it again.
  struct FontRequest {
    std::string face;
    int height = 0;
    uint32_t weight = 0;
  };
  static constexpr size_t kFontSlots = 6;

  // d3d9_device.cpp
  void ResetState();
  bool CreateDirect3D();
  bool CreateDevice(HWND window, const RECT& backBuffer);
  bool MakeLayer(UINT width, UINT height, Argb background);
  bool MakeQuad(UINT width, UINT height);
  void ApplyTextureFilter();
  void DestroyDevice();
  bool Recreate(HWND window, Argb background);
  void Restore() REQUIRES(resourceLock_);
  bool ResetExtended();

  // d3d9_cells.cpp
  Cell* FindCell(CellHandle cell) const REQUIRES(resourceLock_);
  bool EnsureSurface(Cell& cell, PictureSize size);
  bool FillSurface(Cell& cell);
  bool Stretch(IDirect3DSurface9* from, const RECT* source, const RECT* to);

  // d3d9_text.cpp
  ComPtr<ID3DXFont> MakeFont(const FontRequest& request) const;
  void MakeFonts();

  // d3d9_images.cpp
  bool LoadInto(Image& image);

  // d3d9_shapes.cpp
  void DrawLines(const D3DXVECTOR2* points, DWORD count, Argb colour, float width);
  void DrawArrow(int x, int y, int size, int direction, Argb colour, bool horizontal);

  // The system's Direct3D 9 library, loaded at the first Create and kept as long as the renderer,
  // whose cells and images may hold its objects: their code is in it, and they do not keep it
  // loaded themselves.
  platform::Library library_;
  ComPtr<IDirect3D9> direct3D_;
  ComPtr<IDirect3D9Ex> direct3DEx_;
  ComPtr<IDirect3DDevice9> device_;
  ComPtr<IDirect3DDevice9Ex> deviceEx_;
  ComPtr<IDirect3DTexture9> layer_;
  ComPtr<IDirect3DVertexBuffer9> quad_;
  ComPtr<IDirect3DSurface9> layerSurface_;
  D3DPRESENT_PARAMETERS presentation_{};
  D3DFORMAT layerFormat_ = D3DFMT_UNKNOWN;
  ComPtr<ID3DXLine> line_;
  bool extended_ = false;
  uint32_t textureFilter_ = D3DTEXF_PYRAMIDALQUAD;
  bool filterChanged_ = false;
  std::atomic<bool> created_ = false;

  mutable CLock fontLock_ ACQUIRED_BEFORE(resourceLock_);
  std::array<ComPtr<ID3DXFont>, kFontSlots> fonts_ GUARDED_BY(fontLock_);  // main, then 2 to 6
  std::optional<FontRequest> mainFont_ GUARDED_BY(fontLock_);  // set once fonts are made
  bool fixedFonts_ GUARDED_BY(fontLock_) = false;
  int fontSize_ GUARDED_BY(fontLock_) = 0;
  Argb textColour_ GUARDED_BY(fontLock_) = kDefaultTextColour;
  Argb outlineColour_ GUARDED_BY(fontLock_) = kDefaultOutlineColour;

  mutable CLock resourceLock_;
  std::map<const CellObject*, std::unique_ptr<Cell>> cells_ GUARDED_BY(resourceLock_);
  ImageStore<Image> images_ GUARDED_BY(resourceLock_);
  std::array<uint32_t, kCellCount> cellOptions_{};

  // Where the device was made, and whether it must be made again at the next device test.
  HWND window_ = nullptr;
  Argb background_ = 0;
  bool recreatePending_ = false;
};

}  // namespace corvana
