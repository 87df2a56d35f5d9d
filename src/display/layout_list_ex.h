#pragma once

// The display behind a host's handle: the layout list extended with what one camera stream needs
// end to end. It connects channel 0 to an RTSP camera through its device manager, decodes the
// frames that the device layer hands up, queues the pictures for its display thread, and lets the
// host draw an overlay into each channel's video rectangle.
//
// Threads: the host's thread starts, connects, disconnects and renders its commands; the
// device's frame-queue thread decodes and queues (OnReceivedFrame); the display thread uploads
// and renders (OnDisplayFrame). The overlay lock guards the canvases from their lookup through
// the host's callback to their drawing, and is taken inside the layout lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "devices/device_manager.h"
#include "display/disp_buf_thread.h"
#include "display/layout_list.h"
#include "platform/lock.h"
#include "platform/types.h"
#include "video/ffmpeg_decoder.h"

namespace corvana {

// Where a stream is: the session is opened from host, port and path; a url only names the stream.
struct StreamAddress {
  std::string_view host;
  uint32_t port = 0;
  std::string_view path;
  std::string_view user;
  std::string_view password;
  std::string_view url;
};

// The host's overlay: a zeroed canvas of the video rectangle's size, laid out as the renderer's
// bitmaps are (rows of premultiplied 32-bit pixels), and the rectangle in window coordinates.
// Non-zero asks for the canvas to be drawn.
using OverlayCallback = int (*)(int channel, const BITMAP* canvas, const RECT* rect, void* context);

class CLayoutListEx : public CLayoutList {
 public:
  static constexpr int kChannel = 0;
  static constexpr uint32_t kStartTextFlags = kOsdCornerTexts;
  static constexpr int kDrainChecks = 10;
  static constexpr Milliseconds kDrainPause = 100ms;
  static constexpr Milliseconds kSettlePause = 50ms;

  CLayoutListEx();
  ~CLayoutListEx() override;

  // Records the host's folder, starts the display thread and makes the renderer for the window
  // with its fonts, cells and layouts. False when no renderer can be made.
  bool StartDisplay(HWND window);
  // Creates the camera device under the stream key and connects its video. False when the
  // manager refuses the device (one holds the key already); then nothing more is sent.
  bool Connect(const StreamAddress& address);
  // Disconnects and removes the device, then gives the queued pictures about a second to drain.
  bool Disconnect();
  // Stops every device and waits for their threads, so that none calls back any more.
  void ShutdownDevices();

  // The renderer, the cell handles and the canvases are released.
  void Close();
  void Uninit() override;
  void DrawCellOverlay(int channel) override;

  // The name-value pairs that the next ENABLE opens channel 0 with.
  void SetOptionString(std::string text);
  std::string OptionString() const;
  void SetOverlayCallback(OverlayCallback callback, void* context);
  std::string StreamKey() const;
  CLiveDispThread& DisplayThread() { return displayThread_; }

  // The device layer's frame callback; the context is the display.
  static int OnDeviceFrame(FrameRecord* record, void* context);
  int OnReceivedFrame(FrameRecord* record);
  static int OnDisplayFrame(FrameRecord* record, uint32_t reserved, uint32_t rotation,
                            void* context);

 private:
  // What the host draws into. Its pixels are zero outside ink, which is found once the host has
  // drawn; only that part is zeroed for the next picture, as a host's overlay is mostly empty.
  struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    RECT ink{};

    void Zero();
    void FindInk();
  };

  static HostCallbacks CallbacksFor(CLayoutListEx* display);
  bool ShowPicture(const FrameRecord& picture, uint32_t rotation);

  mutable CPlainLock keyLock_;
  // Written by the host's commands, read by the decoding thread.
  std::string streamKey_ GUARDED_BY(keyLock_);
  std::string optionString_ GUARDED_BY(keyLock_);

  CFFMpeg decoder_;         // locks itself
  std::string hostFolder_;  // the host's thread's
  CLiveDispThread displayThread_;

  CLock overlayLock_;
  std::unordered_map<int, Canvas> canvases_ GUARDED_BY(overlayLock_);
  OverlayCallback overlayCallback_ GUARDED_BY(overlayLock_) = nullptr;
  void* overlayContext_ GUARDED_BY(overlayLock_) = nullptr;

  // Last, so that it goes first: no device calls back into a half-destroyed display.
  CJXW deviceManager_;
};

}  // namespace corvana
