// The cells of the Direct3D 11 renderer: each picture goes into an NV12 texture, which the video
// processor converts, scales and turns into the cell's BGRA target; the target is copied into the
// back buffer.

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/records/yv12_layout.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"

namespace corvana {
namespace {

// Nominal values that tell the processor what to optimise for, the same for all cells. They take
// no part in the scaling, so a cell keeps its processor when its picture changes size.
constexpr UINT kContentRate = 60;
constexpr UINT kContentWidth = 320;
constexpr UINT kContentHeight = 240;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

// NV12 textures have even sides; an odd picture loses its last row or column.
PictureSize TextureSizeOf(PictureSize size) { return {size.width & ~1U, size.height & ~1U}; }

// Pairs go in blocks through local arrays, which compilers turn into vector shuffles; the rest one
// by one.
constexpr size_t kPairBlock = 16;

// Fills 2 * count bytes of pairs. With a count of 40, two blocks cover pairs 0 to 31 and the last
// loop writes 32 to 39, so nothing beyond the row is touched.
void Interleave(const uint8_t* u, const uint8_t* v, uint8_t* pairs, size_t count) {
  size_t pair = 0;
  for (; pair + kPairBlock <= count; pair += kPairBlock) {
    std::array<uint8_t, kPairBlock> us{};
    std::array<uint8_t, kPairBlock> vs{};
    std::array<uint8_t, 2 * kPairBlock> out{};
    std::memcpy(us.data(), u + pair, kPairBlock);
    std::memcpy(vs.data(), v + pair, kPairBlock);
    for (size_t index = 0; index < kPairBlock; ++index) {
      out[2 * index] = us[index];
      out[2 * index + 1] = vs[index];
    }
    std::memcpy(pairs + 2 * pair, out.data(), out.size());
  }
  for (; pair < count; ++pair) {
    pairs[2 * pair] = u[pair];
    pairs[2 * pair + 1] = v[pair];
  }
}

// U comes from the even bytes and V from the odd ones: 10, 20, 11, 21 gives U 10, 11 and V 20, 21.
void Deinterleave(const uint8_t* pairs, uint8_t* u, uint8_t* v, size_t count) {
  size_t pair = 0;
  for (; pair + kPairBlock <= count; pair += kPairBlock) {
    std::array<uint8_t, 2 * kPairBlock> in{};
    std::array<uint8_t, kPairBlock> us{};
    std::array<uint8_t, kPairBlock> vs{};
    std::memcpy(in.data(), pairs + 2 * pair, in.size());
    for (size_t index = 0; index < kPairBlock; ++index) {
      us[index] = in[2 * index];
      vs[index] = in[2 * index + 1];
    }
    std::memcpy(u + pair, us.data(), kPairBlock);
    std::memcpy(v + pair, vs.data(), kPairBlock);
  }
  for (; pair < count; ++pair) {
    u[pair] = pairs[2 * pair];
    v[pair] = pairs[2 * pair + 1];
  }
}

// The picture's luma rows, then one row of interleaved U and V pairs for each two of them.
void WriteNv12(const D3D11_MAPPED_SUBRESOURCE& mapped, const uint8_t* picture, PictureSize size) {
  // Two sizes are in play: the texture's even size says how much to copy, while the layout of the
  // untrimmed size says how far apart the source rows are. A 641 x 481 picture fills 480 rows of
  // 640 bytes, read from rows placed by the 641-wide layout.
  const PictureSize texture = TextureSizeOf(size);
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  auto* bytes = static_cast<uint8_t*>(mapped.pData);
  const size_t pitch = mapped.RowPitch;
  for (size_t row = 0; row < texture.height; ++row) {
    std::memcpy(bytes + row * pitch, picture + row * layout.width, texture.width);
  }
  // The chroma plane starts after as many full pitches as the texture has rows, not after the
  // picture's bytes: a pitch of 704 and 480 rows put it at 337,920.
  uint8_t* chroma = bytes + pitch * texture.height;
  for (size_t row = 0; row < texture.height / 2; ++row) {
    const uint8_t* u = picture + layout.UOffset() + row * layout.chromaWidth;
    const uint8_t* v = picture + layout.VOffset() + row * layout.chromaWidth;
    Interleave(u, v, chroma + row * pitch, texture.width / 2);
  }
}

// The exact inverse, into a packed picture of the texture's even size.
void ReadNv12(const D3D11_MAPPED_SUBRESOURCE& mapped, uint8_t* picture, PictureSize size) {
  // The size must be even already, as TextureSizeOf gives it, and the picture must have room for
  // Yv12Bytes of that size; nothing is checked here.
  const Yv12Layout layout = Yv12Layout::Of(size.width, size.height);
  const auto* bytes = static_cast<const uint8_t*>(mapped.pData);
  const size_t pitch = mapped.RowPitch;
  for (size_t row = 0; row < size.height; ++row) {
    std::memcpy(picture + row * layout.width, bytes + row * pitch, size.width);
  }
  const uint8_t* chroma = bytes + pitch * size.height;
  for (size_t row = 0; row < size.height / 2; ++row) {
    uint8_t* u = picture + layout.UOffset() + row * layout.chromaWidth;
    uint8_t* v = picture + layout.VOffset() + row * layout.chromaWidth;
    Deinterleave(chroma + row * pitch, u, v, size.width / 2);
  }
}

// Exact matches only: 360, -90 or 45 all leave the picture unturned.
D3D11_VIDEO_PROCESSOR_ROTATION RotationOf(int degrees) {
  switch (degrees) {
    case 90: return D3D11_VIDEO_PROCESSOR_ROTATION_90;
    case 180: return D3D11_VIDEO_PROCESSOR_ROTATION_180;
    case 270: return D3D11_VIDEO_PROCESSOR_ROTATION_270;
    default: return D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
  }
}

// The part that the picture, staging and read-back textures share. Usage, bind flags and CPU
// access stay 0 for the caller to set.
D3D11_TEXTURE2D_DESC Nv12Description(PictureSize size) {
  D3D11_TEXTURE2D_DESC description{};
  description.Width = size.width;
  description.Height = size.height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_NV12;
  description.SampleDesc = {1, 0};
  return description;
}

D3D11_VIDEO_PROCESSOR_STREAM StreamOf(ID3D11VideoProcessorInputView* input) {
  D3D11_VIDEO_PROCESSOR_STREAM stream{};
  stream.Enable = TRUE;
  stream.OutputIndex = 0;
  stream.InputFrameOrField = 0;
  stream.pInputSurface = input;
  return stream;
}

}  // namespace

// The handle is only compared with the addresses of the cells that exist, never followed, so a
// foreign or outdated one gives null. The caller holds the resource lock and needs it for as long
// as it uses the cell.
CD3D11Adapter::Cell* CD3D11Adapter::FindCell(CellHandle handle) const {
  if (!handle) return nullptr;
  for (const auto& cell : cells_) {
    if (cell.get() == handle) return cell.get();
  }
  return nullptr;
}

// Makes nothing: the handle is the address of the cell already in that slot, null while the slot
// is empty, and the renderer goes on owning it.
CellHandle CD3D11Adapter::CreateCellHandle(int index) {
  if (index < 0 || index >= kCellCount) return nullptr;
  return cells_[static_cast<size_t>(index)].get();
}

void CD3D11Adapter::ReleaseCellHandle(CellHandle handle) { ReleaseCellSurface(handle); }

// Dropping the picture texture is what marks the cell as empty for HasSurface, BlitCell and
// DrawCellZoomed. Processor and target stay, ready for the next upload.
void CD3D11Adapter::ReleaseCellSurface(CellHandle handle) {
  const Guard guard(resourceLock_);
  if (Cell* cell = FindCell(handle)) {
    cell->picture.Reset();
    // Without its picture a cell shows nothing, not the last picture its target holds.
    cell->kept.clear();
    cell->adjusted.clear();
    cell->hardware = false;
  }
}

int CD3D11Adapter::HasSurface(CellHandle handle) const {
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  return cell && cell->picture ? 1 : 0;
}

int CD3D11Adapter::IsHardwareFrame(CellHandle handle) const {
  const Guard guard(resourceLock_);
  const Cell* cell = FindCell(handle);
  return cell && cell->hardware ? 1 : 0;
}

// Drops what belongs to the device and keeps what RestoreCell builds from: the kept picture, its
// size, the bound rectangle, and the brightness and contrast. ResetCell clears those as well.
void CD3D11Adapter::ReleaseCellObjects(Cell& cell) {
  cell.picture.Reset();
  cell.staging.Reset();
  cell.readBack.Reset();
  {
    const Guard guard(cell.lock);
    cell.target.Reset();
    cell.targetSize = {};
  }
  cell.output.Reset();
  cell.input.Reset();
  cell.processor.Reset();
  cell.enumerator.Reset();
  cell.mask.Reset();
  cell.maskDirty = true;
  cell.readBackSize = {};
  // Makes the next DrawCellZoomed set up its view anew; until then the cell is processed whole.
  cell.zoomed = false;
  cell.layouts.clear();
  for (Polygon& polygon : cell.polygons) polygon.geometry.Reset();
}

void CD3D11Adapter::ResetCell(Cell& cell) {
  ReleaseCellObjects(cell);
  cell.destination = {};
  cell.kept.clear();
  cell.adjusted.clear();
  cell.brightness = 0;
  cell.contrast = 0;
  cell.size = {};
  cell.colour = {};
  cell.rotation = D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
  cell.zoomSource = {};
  cell.zoomInset = {};
  cell.hardware = false;
  cell.bound.reset();
  cell.polygonList.clear();
  // Only the polygons' points outlive the renderer's objects.
}

// Comes before the input and output views, which are made from its enumerator. The processor is
// kept, so later frames pay only for the first test.
bool CD3D11Adapter::EnsureVideoProcessor(Cell& cell) {
  if (cell.processor) return true;
  D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
  content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
  content.InputFrameRate = {kContentRate, 1};
  content.InputWidth = kContentWidth;
  content.InputHeight = kContentHeight;
  content.OutputFrameRate = {kContentRate, 1};
  content.OutputWidth = kContentWidth;
  content.OutputHeight = kContentHeight;
  content.Usage = D3D11_VIDEO_USAGE_OPTIMAL_QUALITY;
  if (FAILED(videoDevice_->CreateVideoProcessorEnumerator(&content, cell.enumerator.Put())) ||
      FAILED(videoDevice_->CreateVideoProcessor(cell.enumerator.Get(), 0, cell.processor.Put()))) {
    cell.processor.Reset();
    return false;
  }
  // Stream 0 carries the picture or its zoomed part, stream 1 the inset that ProcessCell lays over
  // it. Automatic processing is off so that the driver adds no enhancement of its own.
  for (UINT stream = 0; stream < 2; ++stream) {
    videoContext_->VideoProcessorSetStreamFrameFormat(cell.processor.Get(), stream,
                                                      D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    videoContext_->VideoProcessorSetStreamAutoProcessingMode(cell.processor.Get(), stream, FALSE);
  }
  return true;
}

// Keeps the textures while the even size stays the same. Otherwise it makes them and the input
// view anew and clears the kept picture, so a caller stores that picture only after this call.
bool CD3D11Adapter::EnsureTextures(Cell& cell, PictureSize size) {
  const PictureSize texture = TextureSizeOf(size);
  // A side of 1 trims to 0, and no texture can have that.
  if (texture.width == 0 || texture.height == 0) return false;
  if (cell.picture && cell.staging && cell.input && TextureSizeOf(cell.size) == texture) {
    return true;
  }
  cell.picture.Reset();
  cell.staging.Reset();
  cell.input.Reset();
  cell.kept.clear();
  cell.adjusted.clear();
  D3D11_TEXTURE2D_DESC description = Nv12Description(texture);
  // The processor reads this one. The CPU cannot map it, so pictures pass through the staging
  // texture below, which WritePicture maps for writing and ReadPicture for reading.
  description.Usage = D3D11_USAGE_DEFAULT;
  description.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
  if (FAILED(device_->CreateTexture2D(&description, nullptr, cell.picture.Put()))) return false;
  description = Nv12Description(texture);
  description.Usage = D3D11_USAGE_STAGING;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
  if (FAILED(device_->CreateTexture2D(&description, nullptr, cell.staging.Put()))) {
    // A cell with a picture texture counts as showing something, so a half-made set must not leave
    // one behind.
    cell.picture.Reset();
    return false;
  }
  D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC view{};
  view.FourCC = 0;
  view.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipSlice = 0;
  view.Texture2D.ArraySlice = 0;
  if (FAILED(videoDevice_->CreateVideoProcessorInputView(cell.picture.Get(), cell.enumerator.Get(),
                                                         &view, cell.input.Put()))) {
    cell.picture.Reset();
    cell.staging.Reset();
    return false;
  }
  cell.size = size;
  return true;
}

// Looks at the rectangle's size alone: {10, 20, 330, 260} asks for 320 x 240, and moving it keeps
// the target. An empty or reversed rectangle is refused and leaves the old target as it was.
bool CD3D11Adapter::EnsureTarget(Cell& cell, const RECT& rect) {
  if (Width(rect) < 1 || Height(rect) < 1) return false;
  const PictureSize size{static_cast<uint32_t>(Width(rect)), static_cast<uint32_t>(Height(rect))};
  const Guard guard(cell.lock);
  if (cell.target && cell.targetSize == size && cell.output) return true;
  if (!cell.target || cell.targetSize != size) {
    cell.output.Reset();
    cell.target.Reset();
    cell.targetSize = {};
    D3D11_TEXTURE2D_DESC description{};
    description.Width = size.width;
    description.Height = size.height;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = format_;
    description.SampleDesc = {1, 0};
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    if (FAILED(device_->CreateTexture2D(&description, nullptr, cell.target.Put()))) return false;
    cell.targetSize = size;
  }
  // The view needs the processor's enumerator. Without a processor the target alone counts as
  // success, and a later call for the same size adds the view.
  if (!cell.processor) return true;
  cell.output.Reset();
  D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC view{};
  view.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipSlice = 0;
  return SUCCEEDED(videoDevice_->CreateVideoProcessorOutputView(
      cell.target.Get(), cell.enumerator.Get(), &view, cell.output.Put()));
}

// A matrix of 1 means BT.709 and 0 means BT.601. A range other than Full is taken as 16 to 235.
void CD3D11Adapter::SetStreamColour(const Cell& cell, UINT stream) {
  D3D11_VIDEO_PROCESSOR_COLOR_SPACE space{};
  space.YCbCr_Matrix = cell.colour.matrix == ColourMatrix::Bt709 ? 1 : 0;
  space.Nominal_Range = cell.colour.range == ColourRange::Full
                            ? D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255
                            : D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
  videoContext_->VideoProcessorSetStreamColorSpace(cell.processor.Get(), stream, &space);
}

// Turns the picture texture into the target and uploads nothing. The processor remembers a
// stream's rectangles and rotation from one blit to the next, so both branches set what they
// depend on; otherwise an old zoom would show in a normal view.
bool CD3D11Adapter::ProcessCell(Cell& cell) {
  if (!cell.processor || !cell.input || !cell.output) return false;
  std::array<D3D11_VIDEO_PROCESSOR_STREAM, 2> streams = {StreamOf(cell.input.Get()),
                                                         StreamOf(cell.input.Get())};
  ID3D11VideoProcessor* processor = cell.processor.Get();
  UINT count = 1;
  SetStreamColour(cell, 0);
  // Stream 0 stretches the chosen part over the whole target, and stream 1 puts the entire picture
  // on top in the inset. With a destination that starts at x = 100, an inset from 420 to 580 lands
  // at 320 to 480 in the target. Neither stream is rotated here.
  if (cell.zoomed) {
    const PictureSize texture = TextureSizeOf(cell.size);
    const RECT whole{0, 0, static_cast<LONG>(cell.targetSize.width),
                     static_cast<LONG>(cell.targetSize.height)};
    const RECT picture{0, 0, static_cast<LONG>(texture.width), static_cast<LONG>(texture.height)};
    // The inset is given in client pixels; the target starts at the zoomed view's corner.
    const RECT inset{
        cell.zoomInset.left - cell.destination.left, cell.zoomInset.top - cell.destination.top,
        cell.zoomInset.right - cell.destination.left, cell.zoomInset.bottom - cell.destination.top};
    videoContext_->VideoProcessorSetStreamSourceRect(processor, 0, TRUE, &cell.zoomSource);
    videoContext_->VideoProcessorSetStreamDestRect(processor, 0, TRUE, &whole);
    videoContext_->VideoProcessorSetStreamSourceRect(processor, 1, TRUE, &picture);
    videoContext_->VideoProcessorSetStreamDestRect(processor, 1, TRUE, &inset);
    videoContext_->VideoProcessorSetStreamRotation(processor, 0, FALSE,
                                                   D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY);
    videoContext_->VideoProcessorSetStreamRotation(processor, 1, FALSE,
                                                   D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY);
    SetStreamColour(cell, 1);
    count = 2;
  } else {
    videoContext_->VideoProcessorSetStreamSourceRect(processor, 0, FALSE, nullptr);
    videoContext_->VideoProcessorSetStreamDestRect(processor, 0, FALSE, nullptr);
    videoContext_->VideoProcessorSetStreamRotation(
        processor, 0, cell.rotation != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY ? TRUE : FALSE,
        cell.rotation);
  }
  return SUCCEEDED(
      videoContext_->VideoProcessorBlt(processor, cell.output.Get(), 0, count, streams.data()));
}

bool CD3D11Adapter::WritePicture(Cell& cell, const uint8_t* picture) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context_->Map(cell.staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped))) return false;
  WriteNv12(mapped, picture, cell.size);
  context_->Unmap(cell.staging.Get(), 0);
  context_->CopyResource(cell.picture.Get(), cell.staging.Get());
  return true;
}

// Reads the picture texture back into the kept picture, for a picture that came as a texture.
bool CD3D11Adapter::ReadPicture(Cell& cell) {
  const PictureSize texture = TextureSizeOf(cell.size);
  context_->CopyResource(cell.staging.Get(), cell.picture.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context_->Map(cell.staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
  // The picture read back has the texture's even size, so the cell takes that size too: 641 x 481
  // becomes 640 x 480. The textures still match it.
  cell.size = texture;
  cell.kept.resize(Yv12Bytes(texture));
  ReadNv12(mapped, cell.kept.data(), texture);
  context_->Unmap(cell.staging.Get(), 0);
  return true;
}

// For a hardware frame data is a Direct3D texture, otherwise a packed picture in the CPU's memory.
// The steps depend on each other: the processor gives the enumerator for both views, the textures
// must exist before the picture goes in, and the blit comes last. A failure on the way returns 0.
int CD3D11Adapter::UploadFrame(CellHandle handle, int hardware, const void* data, uint32_t width,
                               uint32_t height, int rotation, ColourSpace colour) {
  if (!data || !created_) return 0;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || !EnsureVideoProcessor(*cell)) return 0;
  if (!cell->output) {
    // A cell gets its target with its first picture, in the rectangle bound last; one that never
    // had a rectangle bound shows nothing and gets no textures.
    const RECT wanted = cell->target ? RECT{0, 0, static_cast<LONG>(cell->targetSize.width),
                                            static_cast<LONG>(cell->targetSize.height)}
                                     : cell->bound.value_or(RECT{});
    if (!EnsureTarget(*cell, wanted)) return 0;
  }
  const PictureSize size{width, height};
  if (Yv12Bytes(size) == 0 || !EnsureTextures(*cell, size)) return 0;
  cell->rotation = RotationOf(rotation);
  cell->colour = colour;
  const bool adjusting = cell->brightness != 0 || cell->contrast != 0;
  if (hardware != 0) {
    const PictureSize texture = TextureSizeOf(size);
    // Right and bottom are exclusive. The box is needed because the source may be larger than the
    // picture: a 1920 x 1080 frame in a texture 1088 rows high is copied without the last eight.
    const D3D11_BOX region{0, 0, 0, texture.width, texture.height, 1};
    auto* source = static_cast<ID3D11Texture2D*>(const_cast<void*>(data));
    // A picture made on the device is kept there; only an adjustment reads it back.
    cell->kept.clear();
    context_->CopySubresourceRegion(cell->picture.Get(), 0, 0, 0, 0, source, 0, &region);
    if (adjusting) {
      // Reads first, because this fills the kept picture and may trim the cell's size, and the
      // adjustment below uses both.
      if (!ReadPicture(*cell)) return 0;
      cell->adjusted.resize(cell->kept.size());
      ApplyBrightnessContrast(cell->kept, cell->adjusted, cell->size, cell->brightness,
                              cell->contrast);
      if (!WritePicture(*cell, cell->adjusted.data())) return 0;
    }
  } else {
    // Kept as it came, so that a new device or another adjustment starts from it.
    const auto* picture = static_cast<const uint8_t*>(data);
    cell->kept.assign(picture, picture + Yv12Bytes(size));
    const uint8_t* shown = cell->kept.data();
    if (adjusting) {
      cell->adjusted.resize(cell->kept.size());
      ApplyBrightnessContrast(cell->kept, cell->adjusted, size, cell->brightness, cell->contrast);
      shown = cell->adjusted.data();
    }
    if (!WritePicture(*cell, shown)) return 0;
  }
  if (!ProcessCell(*cell)) return 0;
  cell->hardware = hardware != 0;
  return 1;
}

int CD3D11Adapter::RedrawCell(CellHandle handle) {
  if (!created_) return 0;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  return cell && ProcessCell(*cell) ? 1 : 0;
}

void CD3D11Adapter::SetBrightnessContrast(CellHandle handle, int brightness, int contrast) {
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || (cell->brightness == brightness && cell->contrast == contrast)) return;
  cell->brightness = brightness;
  cell->contrast = contrast;
  // The values are stored even without a picture, since UploadFrame applies them to the next one.
  if (!cell->picture || !created_) return;
  // Every change starts again from the picture as it came.
  if (cell->kept.empty() && !ReadPicture(*cell)) return;
  // The kept picture is never the adjusted one: it was stored by an upload or just read from a
  // texture that had been left unadjusted. With both values back at 0 it is shown as it is.
  const uint8_t* shown = cell->kept.data();
  if (brightness != 0 || contrast != 0) {
    cell->adjusted.resize(cell->kept.size());
    ApplyBrightnessContrast(cell->kept, cell->adjusted, cell->size, brightness, contrast);
    shown = cell->adjusted.data();
  }
  if (WritePicture(*cell, shown)) ProcessCell(*cell);
}

void CD3D11Adapter::BindCellRect(CellHandle handle, const RECT* rect) {
  if (!rect) return;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell) return;
  cell->maskDirty = true;
  // Remembered in any case: UploadFrame sizes the first target from it, and RestoreCell the one on
  // a new device.
  cell->bound = *rect;
  // Only a cell that shows a picture has a target to fit; the others wait for their first one.
  if (!created_ || !cell->picture) return;
  if (EnsureTarget(*cell, *rect)) ProcessCell(*cell);
}

void CD3D11Adapter::RestoreCell(Cell& cell) {
  // Only a cell that showed a picture of its own gets its objects again.
  if (!cell.bound || cell.kept.empty()) return;
  if (!EnsureVideoProcessor(cell) || !EnsureTarget(cell, *cell.bound)) return;
  // The kept picture survives EnsureTextures, which drops it only for a new size.
  std::vector<uint8_t> kept = std::move(cell.kept);
  const PictureSize size = cell.size;
  if (!EnsureTextures(cell, size)) return;
  // Put back after EnsureTextures, which clears cell.kept whenever it makes new textures, as it
  // does once the old device's objects were released.
  cell.kept = std::move(kept);
  const uint8_t* shown = cell.kept.data();
  if (cell.brightness != 0 || cell.contrast != 0) {
    cell.adjusted.resize(cell.kept.size());
    ApplyBrightnessContrast(cell.kept, cell.adjusted, size, cell.brightness, cell.contrast);
    shown = cell.adjusted.data();
  }
  if (WritePicture(cell, shown)) ProcessCell(cell);
}

bool CD3D11Adapter::CopyToBackBuffer(Cell& cell, const RECT& destination) {
  // A picture over the whole back buffer makes the frame's clear needless.
  const bool covers = destination.left <= 0 && destination.top <= 0 &&
                      destination.right >= Width(client_) && destination.bottom >= Height(client_);
  if (covers) {
    pendingClear_.reset();
  } else {
    // The clear has to come before the copy, which it would otherwise wipe out.
    ClearPending();
  }
  // Only the part that lies inside the back buffer is copied.
  const LONG left = std::max<LONG>(0, -destination.left);
  // The copy neither scales nor clips, so the box must stay inside both textures. With an 800 x
  // 600 client, a 320 x 240 target and a destination at (-20, 500), columns 20 to 320 and rows 0
  // to 100 are copied to (0, 500).
  const LONG top = std::max<LONG>(0, -destination.top);
  const LONG right =
      std::min<LONG>(static_cast<LONG>(cell.targetSize.width), Width(client_) - destination.left);
  const LONG bottom =
      std::min<LONG>(static_cast<LONG>(cell.targetSize.height), Height(client_) - destination.top);
  // A cell wholly outside the buffer counts as drawn.
  if (left >= right || top >= bottom) return true;
  const D3D11_BOX box{static_cast<UINT>(left),  static_cast<UINT>(top),    0,
                      static_cast<UINT>(right), static_cast<UINT>(bottom), 1};
  context_->CopySubresourceRegion(
      backBuffer_.Get(), 0, static_cast<UINT>(std::max<LONG>(0, destination.left)),
      static_cast<UINT>(std::max<LONG>(0, destination.top)), 0, cell.target.Get(), 0, &box);
  return true;
}

// The target is worked out again only after a zoom or a change of size; otherwise drawing costs
// one copy, since UploadFrame has already processed the new picture. It needs the back buffer,
// which is there from BeginFrame to EndFrame.
int CD3D11Adapter::BlitCell(CellHandle handle, const RECT* destination) {
  if (!destination || !created_ || !backBuffer_) return 0;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  // A cell whose picture was released shows nothing, not what its target held last.
  if (!cell || !cell->picture) return 0;
  const Guard cellGuard(cell->lock);
  if (!cell->target) return 0;
  // Clamped before the cast, or a width of -5 would turn into 4,294,967,291.
  const PictureSize size{static_cast<uint32_t>(std::max(0, Width(*destination))),
                         static_cast<uint32_t>(std::max(0, Height(*destination)))};
  if (cell->zoomed || cell->targetSize != size) {
    // Cleared before ProcessCell, which chooses its branch by this flag.
    cell->zoomed = false;
    if (cell->targetSize != size && !EnsureTarget(*cell, *destination)) return 0;
    ProcessCell(*cell);
  }
  return CopyToBackBuffer(*cell, *destination) ? 1 : 0;
}

// The source is in picture pixels, the inset and the destination in client pixels.
int CD3D11Adapter::DrawCellZoomed(CellHandle handle, const RECT* source, const RECT* inset,
                                  const RECT* destination) {
  if (!source || !destination || !created_ || !backBuffer_) return 0;
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  if (!cell || !cell->picture) return 0;
  const Guard cellGuard(cell->lock);
  if (!cell->target) return 0;
  const RECT wantedInset = inset ? *inset : RECT{};
  const PictureSize size{static_cast<uint32_t>(std::max(0, Width(*destination))),
                         static_cast<uint32_t>(std::max(0, Height(*destination)))};
  const auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // The view is processed again only when it changed. A new picture needs nothing here, because
  // UploadFrame runs ProcessCell with the zoom stored in the cell.
  if (!cell->zoomed || !same(*source, cell->zoomSource) || !same(wantedInset, cell->zoomInset) ||
      !same(*destination, cell->destination) || cell->targetSize != size) {
    cell->zoomed = true;
    cell->zoomSource = *source;
    cell->zoomInset = wantedInset;
    // ProcessCell subtracts this corner from the inset, so a move matters even when the size stays
    // the same.
    cell->destination = *destination;
    if (cell->targetSize != size && !EnsureTarget(*cell, *destination)) return 0;
    ProcessCell(*cell);
  }
  return CopyToBackBuffer(*cell, *destination) ? 1 : 0;
}

// Gives a packed copy of a Direct3D texture and leaves the cell's own picture and target alone.
// Odd sides are trimmed, so asking for 641 x 481 returns a 640 x 480 picture. An empty result
// stands for failure.
std::vector<uint8_t> CD3D11Adapter::ReadBackHardwareFrame(CellHandle handle, uint32_t width,
                                                          uint32_t height, const void* texture) {
  if (!texture || !created_) return {};
  const Guard guard(resourceLock_);
  Cell* cell = FindCell(handle);
  const PictureSize size = TextureSizeOf({width, height});
  if (!cell || size.width == 0 || size.height == 0) return {};
  if (!cell->readBack || cell->readBackSize != size) {
    cell->readBack.Reset();
    cell->readBackSize = {};
    D3D11_TEXTURE2D_DESC description = Nv12Description(size);
    description.Usage = D3D11_USAGE_STAGING;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (FAILED(device_->CreateTexture2D(&description, nullptr, cell->readBack.Put()))) return {};
    cell->readBackSize = size;
  }
  const D3D11_BOX region{0, 0, 0, size.width, size.height, 1};
  auto* source = static_cast<ID3D11Texture2D*>(const_cast<void*>(texture));
  context_->CopySubresourceRegion(cell->readBack.Get(), 0, 0, 0, 0, source, 0, &region);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context_->Map(cell->readBack.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
  std::vector<uint8_t> picture(Yv12Bytes(size));
  ReadNv12(mapped, picture.data(), size);
  context_->Unmap(cell->readBack.Get(), 0);
  return picture;
}

}  // namespace corvana
