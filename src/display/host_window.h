#pragma once

// What the display asks of the window system about the host's window. The platform answers; a
// test stands in with windows of its own. Any thread.

#include <memory>
#include <optional>

#include "platform/types.h"

namespace corvana {

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;
  // Client coordinates; nothing when the window is gone.
  virtual std::optional<RECT> ClientRect(HWND window) const = 0;
  virtual std::optional<POINT> CursorInClient(HWND window) const = 0;
};

std::shared_ptr<const IWindowSystem> PlatformWindowSystem();

}  // namespace corvana
