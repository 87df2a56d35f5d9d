/*
 * Gives a window's client rectangle and the cursor in client coordinates, or nothing when the
 * window is null or a call fails. The cursor may lie outside the client area.
 */
#include "platform/window.h"

namespace corvana::platform {

std::optional<RECT> ClientRect(HWND window) {
  RECT client{};
  if (window == nullptr || ::IsWindow(window) == FALSE ||
      ::GetClientRect(window, &client) == FALSE) {
    return std::nullopt;
  }
  return client;
}

std::optional<POINT> CursorInClient(HWND window) {
  POINT cursor{};
  if (window == nullptr || ::GetCursorPos(&cursor) == FALSE ||
      ::ScreenToClient(window, &cursor) == FALSE) {
    return std::nullopt;
  }
  return cursor;
}

}  // namespace corvana::platform
