#pragma once

// The values that the display's layout list, channels and render pass share with their callers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvana {

inline constexpr int kChannelCount = 100;
inline constexpr int kCornerCount = 4;
inline constexpr int kCornerTextCount = kChannelCount * kCornerCount;
inline constexpr int kOverlayItemCount = 10;

// What is drawn over each cell that shows a channel; the list's text flags are a set of these.
enum OsdFlag : uint32_t {
  kOsdChannelNumber = 0x1,
  kOsdSourceName = 0x2,
  kOsdCaption = 0x4,
  kOsdAlarm = 0x10,
  kOsdPtz = 0x20,
  kOsdPictureSize = 0x40,
  kOsdTopLeftText = 0x10000,
  kOsdTopRightText = 0x20000,
  kOsdBottomLeftText = 0x40000,
  kOsdBottomRightText = 0x80000,
};
inline constexpr uint32_t kOsdDefault = kOsdSourceName | 0x8 | kOsdAlarm;
inline constexpr uint32_t kOsdCornerTexts =
    kOsdTopLeftText | kOsdTopRightText | kOsdBottomLeftText | kOsdBottomRightText;

// One stream's state as the display shows it; a channel holds one per stream.
enum class ChannelStatus : uint16_t {
  Connecting = 0,
  ConnectFailed = 1,
  Unauthorized = 2,
  InvalidAddress = 3,
  VideoLoss = 4,
};

// What the event callback reports.
enum class DisplayEventCode : uint32_t {
  LayoutApplied = 0x80000001,  // p1: the focused position before the change
  FocusChanged = 0x80000002,
  ChannelOpened = 0x80000005,
  FrameComposed = 0x80000006,  // p1: the renderer, p2: the window
};

// Called on the thread that caused the event with the focused position's channel and slot (-1
// when none) and that channel's settings text.
using DisplayEventCallback = void (*)(int32_t channel, int32_t slot, int32_t position,
                                      const char* settings, int32_t code, intptr_t p1, intptr_t p2,
                                      void* user);

enum class PtzMode : uint32_t { None = 0, DragLine = 1, Arrows = 2 };

// Which text carries a channel's second caption line.
enum class SecondLineMode : uint32_t { TopLeft = 1, BottomLeft = 3 };

inline constexpr int kDewarpModeCount = 5;
inline constexpr std::string_view kDewarpModeNames[kDewarpModeCount] = {
    "Circle", "180 Panorama 2View", "180 Panorama 2View (Inverse)", "Quad", "Quad (Inverse)"};

// The host's record of how one camera is dewarped.
struct DewarpingChannel {
  uint32_t dbIndex = 0;
  int32_t cameraId = 0;
  std::string modeName;
  uint32_t parameter1 = 0;
  uint32_t parameter2 = 30;
};

// The host's store of dewarping records: get leaves the output empty when it has none, put stores
// a new record, commit makes the changes last.
struct DewarpStore {
  void (*get)(std::shared_ptr<DewarpingChannel>& record, uint32_t dbIndex, int32_t cameraId,
              void* context) = nullptr;
  void (*put)(std::shared_ptr<DewarpingChannel> record, void* context) = nullptr;
  void (*commit)(void* context) = nullptr;
  void* context = nullptr;
};

}  // namespace corvana
