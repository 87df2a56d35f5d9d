/*
 * Replaces the graphics device and the window system so that a render pass can be checked as plain
 * text. A test sets results and window rectangles first, lets the display run, then queries the
 * recorded lines for exact content or relative order. Beside the record, the renderer keeps small
 * tables of cells, options and images, so that handles it gives out can be named in the text and
 * their state counted. The record has its own mutex because uploads may come from another thread
 * than the one that renders.
 */
#pragma once

// A renderer that draws nothing and writes down what it was asked, one line per call, such as
// "BlitCell(cell0, {0,0,640,480})". The display's tests read the order and arguments of what the
// display did; queries are answered from what a test set and are not written down.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/host_window.h"
#include "render/direct3d.h"

namespace corvana::test {

// These fix the spelling that expected strings must match character for character: a rectangle is
// {left,top,right,bottom} without spaces and a point is (x,y), as in "FillCircle((626,14), 5.0,
// FFFF0000)". Changing a format here breaks expectations throughout the tests.
std::string Describe(const RECT& rect);
std::string Describe(const RECT* rect);
std::string Describe(POINT point);

class RecordingRenderer final : public IDirect3D {
 public:
  explicit RecordingRenderer(RendererKind kind = RendererKind::Direct3D11) : kind_(kind) {}

  // What the test sets.
  bool createSucceeds = true;
  // Zero lets the pass go on. A failure code makes the display call RecoverDevice with that code
  // and draw nothing in that pass.
  HRESULT deviceTest = 0;
  // Takes effect at the end of a pass: with a failure code here the frame is drawn in full and
  // RecoverDevice follows Present.
  HRESULT presentation = 0;
  // Zero means the 2-D phase could not start. The display then leaves out the 2-D drawing and
  // End2D but still presents.
  int begin2D = 1;
  bool hardwareFrames = false;
  // Called as each upload begins, on the uploading thread.
  std::function<void()> onUpload;

  // Read it directly only while no other thread renders; CallsNow is for the others.
  std::vector<std::string> calls;
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on recording.
  std::vector<std::string> CallsNow() const {
    const std::lock_guard guard(callsMutex_);
    return calls;
  }
  // The calls whose name is given, in their order.
  std::vector<std::string> Named(const std::string& name) const;
  // Whether the calls hold these in this order, others between them allowed.
  bool InOrder(const std::vector<std::string>& expected) const;
  bool Has(const std::string& call) const;
  // Empties the record alone. The results a test has set, the cells and the images stay as they
  // were, so a later pass starts from the same state.
  void Forget() {
    const std::lock_guard guard(callsMutex_);
    calls.clear();
  }
  // The index is not checked and must lie from 0 to kCellCount - 1. The answer comes from the
  // surface flag alone, whether or not the cell is live.
  bool HasSurfaceAt(int index) const { return cells_[static_cast<size_t>(index)].surface; }
  int LiveImages() const { return static_cast<int>(images_.size()); }
  int LiveCells() const;

  RendererKind GetKind() const override { return kind_; }
  int Create(HWND window, Argb background, const std::string& folder, int adapter) override;
  void Destroy() override;
  void RecoverDevice(HRESULT result, HWND window, Argb background) override;
  void Resize(HWND window, const RECT& client, Argb background) override;
  HRESULT TestDevice() override;
  int IsCreated() const override { return created_ ? 1 : 0; }
  int HasThinLines() const override { return kind_ == RendererKind::Direct3D11 ? 1 : 0; }
  // There is no device to hand out even when the kind is Direct3D 11, so code under test has to
  // cope with null here.
  ID3D11Device* GetD3D11Device() const override { return nullptr; }
  void CreateFonts(std::string_view face, int size) override;
  void ReleaseFonts() override;
  void SetFont(std::string_view face, int size, Argb text, Argb outline, int weightStyle) override;
  // Records the colour space only when it is not BT.601 at studio range.
  int UploadFrame(CellHandle cell, int hardware, const void* data, uint32_t width, uint32_t height,
                  int rotation, ColourSpace colour) override;
  int RedrawCell(CellHandle cell) override;
  void DrawRenderTarget() override;
  void ClearTarget(const RECT* rect, Argb colour) override;
  void Clear(Argb colour) override;
  void FillCellBackground(const RECT* rect, Argb colour) override;
  void BeginFrame() override;
  void EndFrame() override;
  int Begin2D() override;
  HRESULT End2D() override;
  HRESULT Present(const RECT* client) override;
  int LoadImage(const std::string& path, ImageHandle* image) override;
  void ReleaseImage(ImageHandle image) override;
  int Snapshot(CellHandle cell, int width, int height, int fontHeight, std::string_view top,
               std::string_view bottom, std::vector<uint8_t>& bmp) override;
  int Reserved() override { return 0; }
  int DrawCellZoomed(CellHandle cell, const RECT* source, const RECT* inset,
                     const RECT* destination) override;
  int DrawImage(CellOptions options, ImageHandle image, const RECT* destination) override;
  void DrawCellText(CellHandle cell, int font, const RECT* rect, std::string_view text,
                    uint32_t format, int outline, int lock) override;
  void DrawText(int font, const RECT* rect, std::string_view text, uint32_t format, int outline,
                int lock) override;
  void DrawLine(POINT from, POINT to, Argb colour, float width) override;
  void DrawPolyline(int count, const POINT* points, Argb colour, float width) override;
  void FillCellPolygon(CellHandle cell, int index, int count, const POINT* points, Argb outline,
                       Argb fill, float width) override;
  void DrawRect(const RECT* rect, Argb colour, float width) override;
  void DrawRectThin(const RECT* rect, Argb colour) override;
  void FillRect(const RECT* rect, Argb colour) override;
  void DrawRoundRect(const RECT* rect, float radius, Argb colour, float width) override;
  void FillRoundRect(const RECT* rect, float radius, Argb colour) override;
  void DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) override;
  void DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) override;
  void FillCircle(POINT centre, float radius, Argb colour) override;
  void SetCellPolygon(CellHandle cell, int index, int count, const POINT* points) override;
  void DrawPolygon(CellHandle cell, const RECT* rect, Argb outline, Argb mask,
                   float width) override;
  void DrawBitmapEx(const RECT* source, const RECT* destination, int width, int height,
                    const uint32_t* pixels, float opacity) override;
  void DrawBitmap(const RECT* destination, int width, int height, const uint32_t* pixels,
                  float opacity) override;
  void DrawHBitmap(HBITMAP bitmap, const RECT* source, const RECT* destination) override;
  // Stays 0 whatever SetTextureFilter was given; a test that cares about the filter must look at
  // the recorded call.
  uint32_t GetTextureFilter() const override { return 0; }
  void SetTextureFilter(uint32_t filter) override;
  CellHandle CreateCellHandle(int index) override;
  void ReleaseCellHandle(CellHandle cell) override;
  void SetBrightnessContrast(CellHandle cell, int brightness, int contrast) override;
  int HasSurface(CellHandle cell) const override;
  void ReleaseCellSurface(CellHandle cell) override;
  int BlitCell(CellHandle cell, const RECT* destination) override;
  int IsHardwareFrame(CellHandle cell) const override;
  CellOptions GetCellOptions(int index) override;
  void SetCellViewport(CellOptions options, const RECT* rect) override;
  void BindCellRect(CellHandle cell, const RECT* rect) override;
  std::vector<uint8_t> ReadBackHardwareFrame(CellHandle cell, uint32_t width, uint32_t height,
                                             const void* texture) override;
  // Uses the shared FontWeightOf mapping instead of a fixed answer, so weights seen through this
  // renderer follow that mapping.
  uint32_t FontWeight(int weightStyle) const override { return FontWeightOf(weightStyle); }

 private:
  // Guards calls and nothing else; cells_ and images_ have no lock. It is mutable so that the
  // const CallsNow can take it.
  mutable std::mutex callsMutex_;
  // A slot starts with index -1 and all flags false. Being live and having a surface are separate
  // flags, since a surface can be released while its cell stays in use.
  struct Cell : CellObject {
    int index = -1;
    bool live = false;
    bool surface = false;
    bool hardware = false;
  };
  struct Options : CellOptionsObject {
    int index = -1;
  };
  struct Image : ImageObject {
    std::string path;
  };

  std::string Name(CellHandle cell) const;
  std::string Name(CellOptions options) const;
  std::string Name(ImageHandle image) const;
  Cell* Find(CellHandle cell);
  const Cell* Find(CellHandle cell) const;
  // The text is built by the caller before the lock is taken, so the lock covers just the append
  // and lines from two threads never mix. The mutex is not recursive: calling this while holding
  // it would deadlock.
  void Record(std::string call) {
    const std::lock_guard guard(callsMutex_);
    calls.push_back(std::move(call));
  }

  RendererKind kind_;
  bool created_ = false;
  // The slots are stored inside the renderer and never move, so a pointer to one stays valid as
  // long as the renderer lives.
  std::array<Cell, kCellCount> cells_{};
  std::array<Options, kCellCount> options_{};
  // Owns the loaded images. The key is the base-class pointer, so an image can be looked up by
  // address without reading through the pointer, and erasing an entry frees the image.
  std::map<const ImageObject*, std::unique_ptr<Image>> images_;
};

// Windows that exist only in the test: their client areas and where the cursor is.
class FakeWindows final : public IWindowSystem {
 public:
  std::map<HWND, RECT> windows;
  // Empty means the cursor is over no window, which is the state a test starts with.
  std::optional<POINT> cursor;

  std::optional<RECT> ClientRect(HWND window) const override;
  std::optional<POINT> CursorInClient(HWND window) const override;
};

}  // namespace corvana::test
