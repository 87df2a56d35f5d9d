#pragma once

// The Direct3D 11 renderer. Each cell's YV12 picture goes into an NV12 texture, which the video
// processor converts, scales and turns into a BGRA target of the cell's size; the target is copied
// into the flip-model swap chain's back buffer. Still images go through a small shader pipeline
// onto a screen quad per cell, and texts, lines, shapes and bitmaps are drawn with Direct2D and
// DirectWrite over the same buffer. It keeps what it needs to make everything again, so that a
// lost device comes back with its pictures, fonts, images and polygons without the display doing
// anything, and a re-creation that failed is tried again at the next frame.
//
// The display's thread and the host's thread both call it; frames and resizes never overlap. The
// font lock covers the text formats, the brushes and every drawing of text; the resource lock
// covers the device objects that cells, images and quads use, and their records. Whoever needs
// both takes the font lock first. Each cell's lock covers its target texture.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/d3d11.h"
#include "platform/lock.h"
#include "render/com_ptr.h"
#include "render/direct3d.h"
#include "render/image_store.h"
#include "render/picture.h"

namespace corvana {

class CD3D11Adapter final : public IDirect3D {
 public:
  CD3D11Adapter();
  ~CD3D11Adapter() override;
  CD3D11Adapter(const CD3D11Adapter&) = delete;
  CD3D11Adapter& operator=(const CD3D11Adapter&) = delete;

  RendererKind GetKind() const override { return RendererKind::Direct3D11; }
  int Create(HWND window, Argb background, const std::string& folder, int adapter) override;
  void Destroy() override;
  void RecoverDevice(HRESULT result, HWND window, Argb background) override;
  void Resize(HWND window, const RECT& client, Argb background) override;
  HRESULT TestDevice() override;
  int IsCreated() const override { return created_ ? 1 : 0; }
  int HasThinLines() const override { return 1; }
  ID3D11Device* GetD3D11Device() const override { return device_.Get(); }

  void CreateFonts(std::string_view face, int size) override;
  void ReleaseFonts() override;
  void SetFont(std::string_view face, int size, Argb text, Argb outline, int weightStyle) override;

  int UploadFrame(CellHandle handle, int hardware, const void* data, uint32_t width,
                  uint32_t height, int rotation, ColourSpace colour) override;
  int RedrawCell(CellHandle handle) override;

  void DrawRenderTarget() override {}
  void ClearTarget(const RECT* /*rect*/, Argb /*colour*/) override {}
  void Clear(Argb colour) override;
  void FillCellBackground(const RECT* /*rect*/, Argb /*colour*/) override {}
  void BeginFrame() override;
  void EndFrame() override;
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
  void DrawCellText(CellHandle handle, int font, const RECT* rect, std::string_view text,
                    uint32_t format, int outline, int lock) override;
  void DrawText(int font, const RECT* rect, std::string_view text, uint32_t format, int outline,
                int lock) override;
  void DrawLine(POINT from, POINT to, Argb colour, float width) override;
  void DrawPolyline(int count, const POINT* points, Argb colour, float width) override;
  void FillCellPolygon(CellHandle handle, int index, int count, const POINT* points, Argb outline,
                       Argb fill, float width) override;
  void DrawRect(const RECT* rect, Argb colour, float width) override;
  void DrawRectThin(const RECT* rect, Argb colour) override;
  void FillRect(const RECT* rect, Argb colour) override;
  void DrawRoundRect(const RECT* rect, float radius, Argb colour, float width) override;
  void FillRoundRect(const RECT* rect, float radius, Argb colour) override;
  void DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) override;
  void DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) override;
  void FillCircle(POINT centre, float radius, Argb colour) override;
  void SetCellPolygon(CellHandle handle, int index, int count, const POINT* points) override;
  void DrawPolygon(CellHandle handle, const RECT* rect, Argb outline, Argb mask,
                   float width) override;
  void DrawBitmapEx(const RECT* source, const RECT* destination, int width, int height,
                    const uint32_t* pixels, float opacity) override;
  void DrawBitmap(const RECT* destination, int width, int height, const uint32_t* pixels,
                  float opacity) override;
  void DrawHBitmap(HBITMAP bitmap, const RECT* source, const RECT* destination) override;

  uint32_t GetTextureFilter() const override {
    const Guard guard(resourceLock_);
    return textureFilter_;
  }
  void SetTextureFilter(uint32_t filter) override;

  CellHandle CreateCellHandle(int index) override;
  void ReleaseCellHandle(CellHandle handle) override;
  void SetBrightnessContrast(CellHandle handle, int brightness, int contrast) override;
  int HasSurface(CellHandle handle) const override;
  void ReleaseCellSurface(CellHandle handle) override;
  int BlitCell(CellHandle handle, const RECT* destination) override;
  int IsHardwareFrame(CellHandle handle) const override;
  CellOptions GetCellOptions(int index) override;
  void SetCellViewport(CellOptions options, const RECT* rect) override;
  void BindCellRect(CellHandle handle, const RECT* rect) override;
  std::vector<uint8_t> ReadBackHardwareFrame(CellHandle handle, uint32_t width, uint32_t height,
                                             const void* texture) override;
  uint32_t FontWeight(int weightStyle) const override { return FontWeightOf(weightStyle); }

 private:
  struct Cell;
  struct Quad;
  struct Image;
  struct TextLayout;
  struct Polygon;
  // How a text format was asked for, so that a new device can make it again.
  struct FontRequest {
    std::u16string family;
    DWRITE_FONT_WEIGHT weight{};
    DWRITE_FONT_STRETCH stretch{};
    float size = 0;
  };
  static constexpr size_t kFontSlots = 6;

  // d3d11_device.cpp
  void ResetState();
  bool CreateDevice(HWND window, Argb background) REQUIRES(resourceLock_);
  // Tries the given adapter first, then the others from index 0; an index with no adapter ends
  // the search, so a given adapter that is not there makes no device.
  bool FindAdapter(int first);
  bool MakeSwapChain(HWND window, const RECT& client);
  bool MakeTargetView();
  void ClearPending();
  bool LoadShaders(const RECT& client);
  bool SetMatrices(const RECT& client);
  void BindPipeline(const RECT& client);
  bool MakeQuadBuffers(Quad& quad);
  bool PlaceQuad(Quad& quad);
  void ReleaseDeviceObjects();
  bool Recreate(HWND window, Argb background);
  void Restore() REQUIRES(resourceLock_);

  // d3d11_cells.cpp
  Cell* FindCell(CellHandle handle) const REQUIRES(resourceLock_);
  bool EnsureVideoProcessor(Cell& cell);
  bool EnsureTextures(Cell& cell, PictureSize size);
  bool EnsureTarget(Cell& cell, const RECT& rect);
  bool ProcessCell(Cell& cell);
  // Tells the video processor how the stream's picture becomes RGB.
  void SetStreamColour(const Cell& cell, UINT stream);
  // The kept picture as the cell shows it: adjusted into its second buffer when the cell has a
  // brightness or contrast set.
  const uint8_t* ShownPicture(Cell& cell);
  bool WritePicture(Cell& cell, const uint8_t* picture);
  bool ReadPicture(Cell& cell);
  bool CopyToBackBuffer(Cell& cell, const RECT& destination);
  void ReleaseCellObjects(Cell& cell);
  void ResetCell(Cell& cell);
  void RestoreCell(Cell& cell);

  // d3d11_text.cpp
  ComPtr<IDWriteTextFormat> MakeFormat(const FontRequest& request) const;
  void MakeFonts();
  IDWriteTextFormat* FormatOf(int font) const REQUIRES(fontLock_);
  bool MakeTextBrushes();
  void MarkLayoutsStale();
  bool UpdateLayout(TextLayout& cache, IDWriteTextFormat* format, const RECT& rect,
                    std::string_view text);

  // d3d11_shapes.cpp
  bool Make2D();
  bool MakeTarget();
  void ReleaseTarget();
  ID2D1SolidColorBrush* BrushOf(Argb colour);
  bool MakePolygon(Polygon& polygon, int count, const POINT* points, bool& changed);
  bool MakeMask(Cell& cell, std::span<ID2D1Geometry* const> geometries, const RECT& rect);
  void DrawArrow(int x, int y, int size, int direction, Argb colour, bool horizontal);

  // d3d11_images.cpp
  bool LoadInto(Image& image);

  // The device and its swap chain.
  DXGI_FORMAT format_ = DXGI_FORMAT_B8G8R8A8_UNORM;
  std::array<float, 4> background_{};
  RECT client_{};
  int adapter_ = -1;
  std::string folder_;
  ComPtr<IDXGIFactory2> factory_;
  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<IDXGISwapChain1> swapChain_;
  ComPtr<ID3D11RenderTargetView> targetView_;
  ComPtr<ID3D11Texture2D> backBuffer_;  // from BeginFrame to EndFrame
  std::optional<Argb> pendingClear_;    // from Clear to the first drawing that needs it
  ComPtr<ID3D11VideoDevice> videoDevice_;
  ComPtr<ID3D11VideoContext> videoContext_;

  // The quad pipeline.
  ComPtr<ID3D11VertexShader> vertexShader_;
  ComPtr<ID3D11PixelShader> pixelShader_;
  ComPtr<ID3D11InputLayout> inputLayout_;
  ComPtr<ID3D11Buffer> constants_;
  ComPtr<ID3D11SamplerState> sampler_;

  // Texts and 2-D drawing.
  ComPtr<IDWriteFactory> writeFactory_;
  ComPtr<ID2D1Factory> drawFactory_;
  ComPtr<ID2D1RenderTarget> target2D_;
  ComPtr<ID2D1Bitmap> bitmap_;  // the overlay bitmap, as large as the last one drawn
  uint32_t bitmapWidth_ = 0;
  uint32_t bitmapHeight_ = 0;
  float scale_ = 1.0F;

  mutable CLock fontLock_ ACQUIRED_BEFORE(resourceLock_);
  std::array<ComPtr<IDWriteTextFormat>, kFontSlots> formats_ GUARDED_BY(fontLock_);
  std::optional<FontRequest> mainFont_ GUARDED_BY(fontLock_);
  bool fixedFonts_ GUARDED_BY(fontLock_) = false;
  ComPtr<ID2D1SolidColorBrush> textBrush_ GUARDED_BY(fontLock_);
  ComPtr<ID2D1SolidColorBrush> outlineBrush_ GUARDED_BY(fontLock_);
  std::map<Argb, ComPtr<ID2D1SolidColorBrush>> brushes_ GUARDED_BY(fontLock_);
  int fontSize_ GUARDED_BY(fontLock_) = 0;
  Argb textColour_ GUARDED_BY(fontLock_) = kDefaultTextColour;
  Argb outlineColour_ GUARDED_BY(fontLock_) = kDefaultOutlineColour;

  mutable CLock resourceLock_;
  std::array<std::unique_ptr<Quad>, kCellCount> quads_ GUARDED_BY(resourceLock_);
  std::array<std::unique_ptr<Cell>, kCellCount> cells_ GUARDED_BY(resourceLock_);
  ImageStore<Image> images_ GUARDED_BY(resourceLock_);

  uint32_t textureFilter_ GUARDED_BY(resourceLock_) = 0;
  bool filterChanged_ GUARDED_BY(resourceLock_) = false;
  std::atomic<bool> created_ = false;
  // Where the device was made, and whether it must be made again at the next device test.
  HWND window_ = nullptr;
  Argb backgroundColour_ = 0;
  std::atomic<bool> recreatePending_ = false;
};

}  // namespace corvana
