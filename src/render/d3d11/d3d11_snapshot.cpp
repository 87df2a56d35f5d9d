// A cell's picture with two captions, as a BMP file in memory: the video processor draws the
// picture into a texture that GDI can draw on, and GDI adds the captions and writes the file.

#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"
#include "render/snapshot_file.h"

namespace corvana {

int CD3D11Adapter::Snapshot(CellHandle handle, int width, int height, int fontHeight,
                            std::string_view top, std::string_view bottom,
                            std::vector<uint8_t>& bmp) {
  if (!created_ || width < 1 || height < 1) return 0;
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
  Cell* cell = FindCell(handle);
  if (!cell || !cell->input || !cell->processor || !cell->picture) return 0;
  const auto pictureWidth = static_cast<int>(cell->size.width & ~1U);
  const auto pictureHeight = static_cast<int>(cell->size.height & ~1U);

  D3D11_TEXTURE2D_DESC description{};
  description.Width = static_cast<UINT>(pictureWidth);
  description.Height = static_cast<UINT>(pictureHeight);
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format_;
  description.SampleDesc = {1, 0};
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = D3D11_BIND_RENDER_TARGET;
  description.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(device_->CreateTexture2D(&description, nullptr, texture.Put()))) return 0;
  {
    ComPtr<ID3D11VideoProcessorOutputView> output;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC view{};
    view.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
    if (FAILED(videoDevice_->CreateVideoProcessorOutputView(texture.Get(), cell->enumerator.Get(),
                                                            &view, output.Put()))) {
      return 0;
    }
    // The whole picture, turned as the cell shows it; the cell's next pass sets its own state.
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.pInputSurface = cell->input.Get();
    ID3D11VideoProcessor* processor = cell->processor.Get();
    videoContext_->VideoProcessorSetStreamSourceRect(processor, 0, FALSE, nullptr);
    videoContext_->VideoProcessorSetStreamDestRect(processor, 0, FALSE, nullptr);
    videoContext_->VideoProcessorSetStreamRotation(
        processor, 0, cell->rotation != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY ? TRUE : FALSE,
        cell->rotation);
    SetStreamColour(*cell, 0);
    const HRESULT drawn = videoContext_->VideoProcessorBlt(processor, output.Get(), 0, 1, &stream);
    cell->zoomed = false;
    if (FAILED(drawn)) return 0;
  }
  ComPtr<IDXGISurface1> surface;
  if (FAILED(texture->QueryInterface(IID_PPV_ARGS(surface.Put())))) return 0;
  HDC surfaceContext = nullptr;
  if (FAILED(surface->GetDC(FALSE, &surfaceContext))) return 0;
  // The requested height decides the captions' size here, not the picture's.
  DrawCaptions(surfaceContext, CaptionHeight(fontHeight, fontSize, height), pictureWidth,
               pictureHeight, top, bottom, textColour, outlineColour);
  const bool written = WriteSnapshotBmp(surfaceContext, width, height, bmp);
  surface->ReleaseDC(nullptr);
  return written ? 1 : 0;
}

}  // namespace corvana
