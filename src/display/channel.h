#pragma once

// One picture source of the live display: the renderer's record of its picture, what is drawn over
// it, the settings text that names the camera it shows, and its fisheye dewarping worker.
//
// The display thread uploads pictures; the host's thread resets and clears the channel and sets
// what is drawn; the render pass reads it on both. The picture lock serialises an upload with the
// release of the picture and with its drawing; the text lock guards the strings, the numbers from
// the settings, the overlay items and the analytics metadata. The picture lock is always taken
// first.
//
// While the dewarp mode is 1 to 4 the channel's pictures go to its dewarping worker, whose output
// is what the cell shows. Every reset, clear and mode change starts a new picture generation, and
// a worker's result of an older generation is never shown.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_types.h"
#include "display/metadata/meta.h"
#include "display/metadata/meta_frame.h"
#include "platform/lock.h"
#include "platform/types.h"
#include "render/direct3d.h"
#include "render/picture.h"

namespace corvana {

enum class OverlayMode : uint32_t {
  Polyline = 0,
  FilledPolygon = 1,
  // Part of the channel's one shared polygon, whose outside is masked.
  SharedPolygon = 2,
};

// How an overlay item is drawn. Colours are COLORREF values.
struct OverlayStyle {
  uint32_t width = 2;
  COLORREF lineColour = 0x00FF00;
  COLORREF fillColour = 0x00FF00;
  uint8_t lineAlpha = 0xFF;
  uint8_t fillAlpha = 0xFF;
  OverlayMode mode = OverlayMode::Polyline;
};

// A shape over the picture, its points in the channel's item grid.
struct OverlayItem {
  static constexpr size_t kMaxPoints = 100;

  OverlayStyle style;
  std::vector<POINT> points;
};

// A COLORREF with red in the low byte as an ARGB word with that alpha.
Argb ArgbOf(COLORREF colour, uint8_t alpha = 0xFF);

// The numbers that the settings text gives.
struct ChannelNumbers {
  int32_t dbIndex = 0;
  int32_t kvtNo = 0;
  int32_t kvtChannel = 0;
  int32_t cameraId = -1;
};

// A rectangle in the item grid, drawn around what it marks.
struct MarkedRect {
  RECT rect{};
  COLORREF colour = 0x0000FF;
  bool marked = false;
};

// How a channel's thermal maps lie over its picture.
enum class ThermalMode : uint32_t { Off = 0, Region = 1, WholePicture = 2 };

// A channel's analytics metadata and the time of the picture it belongs to, in seconds of local
// time.
struct TimedMeta {
  CJXWMeta meta;
  int64_t time = 0;
};

class CChannel {
 public:
  class ChannelDewarping;

  CChannel();
  ~CChannel();
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  // Settings are "name=value" pairs joined by "&".
  void SetSettings(std::string_view text);
  std::string GetSettings() const;
  ChannelNumbers GetNumbers() const;
  // Whether the settings name a device that takes PTZ commands.
  bool IsPtzDevice() const;
  std::string GetSourceName() const;
  std::string GetCaption() const;
  std::string GetSecondLine() const;
  void SetSourceName(std::string_view text);
  void SetCaption(std::string_view text);
  void SetSecondLine(std::string_view text);
  SYSTEMTIME GetPictureTime() const;

  // Forgets the last picture, its box lists and metadata items; with a renderer its picture object
  // is released too, so the cell shows none until the next upload.
  void Reset(bool keepItems, IDirect3D* releaseOn);
  // Returns the channel to its unused state; its overlay items, numbers and active flag stay. Its
  // dewarping worker is asked to stop; the caller waits for it with Dewarping().FinishStop() once
  // it holds no lock.
  void Clear(IDirect3D* releaseOn, bool keepAspect);

  // Refused for an index outside 0..9 or more points than an item holds.
  bool SetOverlayItem(int index, OverlayItem item);
  void SetOverlayItems(uint32_t mask, int gridWidth, int gridHeight);
  uint32_t ItemMask() const;
  // Nothing for an index outside 0..9.
  std::optional<OverlayStyle> GetItemStyle(int index) const;
  // The item's points placed in the rectangle and its line colour; -1 for an item out of range,
  // not shown, too long or in a grid without squares.
  int GetItemPoints(int index, std::span<POINT, OverlayItem::kMaxPoints> points, COLORREF& colour,
                    const RECT& rect) const;

  void SetMarkedRect(const MarkedRect& mark);
  // With the item grid's size, in which the rectangle is given.
  MarkedRect GetMarkedRect(int& gridWidth, int& gridHeight) const;

  // Hands the channel the metadata of its picture at that time.
  void SetMetadata(CJXWMeta meta, int64_t time);
  // A copy; nothing while its version is empty.
  std::optional<TimedMeta> CopyMetadata() const;
  // Hands the channel the newest box list of its picture at that time.
  void SetMetaFrame(std::shared_ptr<const MetaFrame> frame, int64_t time);
  // The newest box list and its time, left pending.
  std::shared_ptr<const MetaFrame> PendingMetaFrame(int64_t& time) const;
  // The newest box list, which becomes the one drawn; it stays pending until it is replaced.
  std::shared_ptr<const MetaFrame> TakeMetaFrame();

  // Takes a picture that has been uploaded.
  void OnPicture(PictureSize size, std::string_view caption, std::string_view secondLine,
                 const SYSTEMTIME& time);

  CLock& PictureLock() { return pictureLock_; }
  // Set under both the picture lock and the layout list's layout lock, so either guards a read.
  CellHandle Cell() const { return cell_; }
  void SetCell(CellHandle cell) { cell_ = cell; }

  ChannelStatus Status(bool highStream) const;
  void SetStatus(ChannelStatus low, ChannelStatus high);
  PictureSize Picture() const { return {pictureWidth_.load(), pictureHeight_.load()}; }

  std::atomic<bool> active{false};
  // From the connecting command until the next picture.
  std::atomic<bool> connecting{false};
  std::atomic<bool> keepAspect{false};
  std::atomic<bool> alarm{false};
  std::atomic<bool> metadataShown{true};
  std::atomic<bool> metaFramesShown{true};
  std::atomic<ThermalMode> thermalMode{ThermalMode::Off};
  // 0 shows the circular picture; 1 to 4 its unwrapped views. Written with SetDewarpMode.
  std::atomic<uint32_t> dewarpMode{0};

  ChannelDewarping& Dewarping() { return *dewarping_; }
  // Sets the mode and, when it changes, starts a new picture generation; the worker is started
  // and stopped by the caller.
  void SetDewarpMode(uint32_t mode);
  // The generation that a worker's result must still be of to be shown; compared under the
  // picture lock, so once a reset or mode change has taken it no older result is uploaded.
  uint32_t PictureGeneration() const { return generation_; }

  // Under the layout list's layout lock: the slot of the cell that shows the channel and the grid
  // position that maps to it, -1 none.
  int cellSlot = -1;
  int position = -1;

 private:
  void ReleasePicture(IDirect3D* releaseOn);
  // Before the picture lock, so that a worker's result waiting for it is already stale.
  void NewGeneration() { ++generation_; }

  std::unique_ptr<ChannelDewarping> dewarping_;
  std::atomic<uint32_t> generation_{0};

  mutable CLock pictureLock_ ACQUIRED_BEFORE(textLock_);
  CellHandle cell_ = nullptr;
  // Bits 0..15 the low stream, 16..31 the high stream.
  std::atomic<uint32_t> status_{0};
  std::atomic<uint32_t> pictureWidth_{0};
  std::atomic<uint32_t> pictureHeight_{0};

  mutable CLock textLock_;
  std::string settings_ GUARDED_BY(textLock_);
  bool ptzDevice_ GUARDED_BY(textLock_) = false;
  std::string sourceName_ GUARDED_BY(textLock_);
  std::string caption_ GUARDED_BY(textLock_);
  std::string secondLine_ GUARDED_BY(textLock_);
  ChannelNumbers numbers_ GUARDED_BY(textLock_);
  SYSTEMTIME pictureTime_ GUARDED_BY(textLock_){};
  uint32_t itemMask_ GUARDED_BY(textLock_) = 0;
  int itemGridWidth_ GUARDED_BY(textLock_) = 0;
  int itemGridHeight_ GUARDED_BY(textLock_) = 0;
  std::array<OverlayItem, kOverlayItemCount> items_ GUARDED_BY(textLock_);
  MarkedRect mark_ GUARDED_BY(textLock_);
  CJXWMeta meta_ GUARDED_BY(textLock_);
  int64_t metaTime_ GUARDED_BY(textLock_) = 0;
  std::shared_ptr<const MetaFrame> pendingFrame_ GUARDED_BY(textLock_);
  std::shared_ptr<const MetaFrame> currentFrame_ GUARDED_BY(textLock_);
  int64_t frameTime_ GUARDED_BY(textLock_) = 0;
};

}  // namespace corvana
