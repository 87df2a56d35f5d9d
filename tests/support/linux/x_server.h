#pragma once

// A private X server for the tests that draw into windows, the windows themselves, and a reader of
// what a window shows.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

struct xcb_connection_t;

namespace corvana::test {

// Xvfb on a display number that it chooses itself, with the screens given as "WxH"; DISPLAY names
// it while it runs. It is ended by its process id.
class XvfbServer {
 public:
  explicit XvfbServer(const std::vector<std::string>& screens);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return display_ >= 0; }

 private:
  pid_t process_ = -1;
  int display_ = -1;
};

// 0xRRGGBB pixels of a window, row by row.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // The pixels of the rectangle that have that colour.
  int Count(const RECT& rect, uint32_t rgb) const;
  // The pixels of the rectangle whose colour is not that one.
  int CountOther(const RECT& rect, uint32_t rgb) const;
  bool SavePng(const std::string& path) const;
};

// A mapped top-level window on the first screen of the server that DISPLAY names.
class TestWindow {
 public:
  TestWindow(int width, int height);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const;
  RECT Client() const { return {0, 0, width_, height_}; }
  void Resize(int width, int height);
  // What the window shows now.
  Screenshot Read() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  uint32_t window_ = 0;
  int width_;
  int height_;
};

}  // namespace corvana::test
