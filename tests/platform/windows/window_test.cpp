// The host's window as the display sees it: its client area while it exists, and the cursor in
// its client coordinates.

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/window.h"

namespace corvana::test {
namespace {

HWND MakeWindow(int left, int top) {
  // The outer size that gives a client area of 320 x 200.
  RECT outer{0, 0, 320, 200};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  const HWND window = CreateWindowExW(0, L"STATIC", L"Corvana", WS_OVERLAPPEDWINDOW, left, top,
                                      outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

TEST(Window, GivesItsClientAreaOnlyWhileItExists) {
  const HWND window = MakeWindow(40, 30);
  ASSERT_NE(window, nullptr);
  const auto client = platform::ClientRect(window);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->left, 0);
  EXPECT_EQ(client->top, 0);
  EXPECT_EQ(client->right, 320);
  EXPECT_EQ(client->bottom, 200);
  DestroyWindow(window);
  EXPECT_FALSE(platform::ClientRect(window));
  EXPECT_FALSE(platform::ClientRect(nullptr));
  EXPECT_FALSE(platform::CursorInClient(nullptr));
}

TEST(Window, GivesTheCursorInClientCoordinates) {
  const HWND window = MakeWindow(100, 80);
  ASSERT_NE(window, nullptr);
  POINT origin{0, 0};
  ASSERT_NE(ClientToScreen(window, &origin), FALSE);
  ASSERT_NE(SetCursorPos(origin.x + 25, origin.y + 17), FALSE);
  const auto cursor = platform::CursorInClient(window);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 25);
  EXPECT_EQ(cursor->y, 17);
  DestroyWindow(window);
}

}  // namespace
}  // namespace corvana::test
