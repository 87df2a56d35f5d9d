#pragma once

// What the display asks of the host's window: its client area, which it has only while it exists,
// and where the cursor is over it. Any thread; a window that is gone gives no area and no cursor.

#include <optional>

#include "platform/types.h"

namespace corvana::platform {

// Client coordinates, so the origin is (0, 0); nothing when the window is gone.
std::optional<RECT> ClientRect(HWND window);
// The cursor in the window's client coordinates; nothing when it is not on the window's screen.
std::optional<POINT> CursorInClient(HWND window);

}  // namespace corvana::platform
