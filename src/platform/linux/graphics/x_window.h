#pragma once

// The layer's own connection to the X server that DISPLAY names: the screens, and pictures put
// into a host's window. A window that is gone is an error result, never the end of the process.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/graphics/surface.h"

struct xcb_connection_t;

namespace corvana::graphics {

class XConnection {
 public:
  // Null when there is no server to reach.
  static std::unique_ptr<XConnection> Open();
  ~XConnection() = default;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // The window's client area from (0, 0); nothing when the window is gone.
  std::optional<RECT> ClientArea(HWND window) const;
  // One area per screen.
  std::vector<RECT> Screens() const;
  // A 32-bit surface that the server reads without a copy when it can.
  std::shared_ptr<Surface> MakeImage(uint32_t width, uint32_t height);
  // Whether the server reads the image without a copy when it is put through this connection.
  bool Shares(const Surface& image) const;
  // Puts the part of the image at the place in the window; false when the window is gone or
  // cannot show it.
  bool Put(HWND window, const Surface& image, const RECT& part, POINT place);

 private:
  explicit XConnection(std::shared_ptr<xcb_connection_t> connection)
      : owner_(std::move(connection)), connection_(owner_.get()) {}

  // Shared with the images over shared memory, which detach from the server when they go, and
  // which the device objects that hold them may keep beyond the window's presenter.
  std::shared_ptr<xcb_connection_t> owner_;
  xcb_connection_t* connection_;
  bool sharedMemory_ = false;
};

}  // namespace corvana::graphics
