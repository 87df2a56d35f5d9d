// Corvana.dll as a Windows host uses it: loaded from the host's folder, driven through its three
// calls and the public header alone, drawing into a window of the host's own, on the test camera
// that with_camera.sh starts beside the host. What counts is what the window shows, read back
// through GDI.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvana/corvana.h"
#include "end_to_end/camera_picture.h"
#include "support/windows/direct3d11_video.h"

namespace corvana::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 360;  // the camera's own shape, so that the picture fills the window
// The overlay's colour, which the camera's picture never holds.
constexpr uint32_t kOverlayArgb = 0xFF336699;
// The corner text's colour, which neither the bars at the top of the picture nor their blends
// hold.
constexpr uint32_t kTextArgb = 0xFF996633;

// 0xRRGGBB pixels of the window's client area, row by row.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int CountNear(const RECT& rect, uint32_t rgb, int tolerance) const {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) count += Near(At(x, y), rgb, tolerance) ? 1 : 0;
    }
    return count;
  }
};

int Differing(const WindowPicture& a, const WindowPicture& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i] ? 1 : 0;
  return count;
}

// Handles the window's messages until the condition holds or the limit has passed.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

// A top-level window with a client area of kWidth x kHeight, shown on the desktop.
class HostWindow {
 public:
  HostWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"CorvanaTestHost";
    RegisterClassExW(&windowClass);
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, kStyle, FALSE);
    handle_ = CreateWindowExW(0, windowClass.lpszClassName, L"Corvana test host", kStyle, 0, 0,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              instance, nullptr);
    if (handle_ != nullptr) ShowWindow(handle_, SW_SHOWNORMAL);
  }
  ~HostWindow() {
    if (handle_ != nullptr) DestroyWindow(handle_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Handle() const { return handle_; }

  // What the client area shows now, copied from the window's device context.
  WindowPicture Read() const {
    WindowPicture picture;
    RECT client{};
    GetClientRect(handle_, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC window = GetDC(handle_);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
      HGDIOBJ previous = SelectObject(memory, bitmap);
      if (BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY)) {
        picture.width = client.right;
        picture.height = client.bottom;
        const auto* rows = static_cast<const uint32_t*>(bits);
        picture.pixels.assign(rows, rows + static_cast<size_t>(client.right) * client.bottom);
        for (uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
      }
      SelectObject(memory, previous);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(handle_, window);
    return picture;
  }

 private:
  HWND handle_ = nullptr;
};

// Corvana.dll from the host's own folder, as the loader finds it for a host that links it.
class CorvanaLibrary {
 public:
  CorvanaLibrary() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path, length);
    file.replace(file.find_last_of(L'\\') + 1, std::wstring::npos, L"Corvana.dll");
    module_ = LoadLibraryW(file.c_str());
    if (module_ == nullptr) return;
    Find("CRVA_Create", create);
    Find("CRVA_Command", command);
    Find("CRVA_Delete", destroy);
  }
  ~CorvanaLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  CorvanaLibrary(const CorvanaLibrary&) = delete;
  CorvanaLibrary& operator=(const CorvanaLibrary&) = delete;

  bool Loaded() const { return create != nullptr && command != nullptr && destroy != nullptr; }

  decltype(&CRVA_Create) create = nullptr;
  decltype(&CRVA_Command) command = nullptr;
  decltype(&CRVA_Delete) destroy = nullptr;

 private:
  template <typename Function>
  void Find(const char* name, Function& function) {
    function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

  HMODULE module_ = nullptr;
};

// One display of the library, deleted with its holder, before the library is unloaded.
class Display {
 public:
  explicit Display(const CorvanaLibrary& library) : library_(library), handle_(library.create()) {}
  ~Display() {
    if (handle_ != nullptr) library_.destroy(handle_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  CRVA_HANDLE Handle() const { return handle_; }
  int32_t Command(int32_t code, intptr_t arg1 = 0, intptr_t arg2 = 0, uint32_t arg3 = 0,
                  uint32_t arg4 = 0) const {
    return library_.command(handle_, code, arg1, arg2, arg3, arg4);
  }
  int32_t Text(int32_t code, const char* text, intptr_t arg2 = 0, uint32_t arg3 = 0,
               uint32_t arg4 = 0) const {
    return Command(code | CRVA_CMD_NARROW, reinterpret_cast<intptr_t>(text), arg2, arg3, arg4);
  }
  // Deletes the display now; the result of CRVA_Delete.
  int32_t Delete() { return library_.destroy(std::exchange(handle_, nullptr)); }

 private:
  const CorvanaLibrary& library_;
  CRVA_HANDLE handle_;
};

struct OverlayLog {
  std::atomic<int> calls = 0;

  // The box that it fills, away from the corner texts and the row that the bars are read on.
  static RECT Box(int width, int height) { return {width / 3, height / 3, width / 2, height / 2}; }

  // An opaque box.
  static int Draw(int /*channel*/, const CRVA_Bitmap* canvas, const CRVA_Rect* /*rect*/,
                  void* context) {
    auto* pixels = static_cast<uint32_t*>(canvas->bmBits);
    const RECT box = Box(canvas->bmWidth, canvas->bmHeight);
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas->bmWidthBytes / 4) +
               static_cast<size_t>(x)] = kOverlayArgb;
      }
    }
    ++static_cast<OverlayLog*>(context)->calls;
    return 1;
  }
};

uint16_t CameraPort() {
  char port[8] = {};
  const DWORD length = GetEnvironmentVariableA("CORVANA_CAMERA_PORT", port, sizeof port);
  return length > 0 && length < sizeof port ? static_cast<uint16_t>(std::atoi(port)) : 0;
}

TEST(DisplayWindow, PlaysTheCameraWithItsCornerTextOnTheRendererThatTheSystemAllows) {
  const uint16_t port = CameraPort();
  ASSERT_NE(port, 0) << "the test camera's port is not given (CORVANA_CAMERA_PORT)";
  const CorvanaLibrary library;
  ASSERT_TRUE(library.Loaded()) << "Corvana.dll beside the host, error " << GetLastError();
  const HostWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  OverlayLog overlay;  // outlives the display, whose threads call it

  Display display(library);
  ASSERT_NE(display.Handle(), nullptr);
  ASSERT_EQ(display.Command(CRVA_CMD_START, reinterpret_cast<intptr_t>(window.Handle())), 1);
  EXPECT_EQ(display.Text(CRVA_CMD_SET_FONT, "Arial", 20, kTextArgb, kTextArgb), 1);
  EXPECT_EQ(display.Text(CRVA_CMD_SET_CORNER_TEXT, "Gate 1", 0), 1);
  EXPECT_EQ(
      display.Command(CRVA_CMD_SET_OVERLAY_CALLBACK, reinterpret_cast<intptr_t>(&OverlayLog::Draw),
                      reinterpret_cast<intptr_t>(&overlay)),
      1);
  ASSERT_EQ(display.Command(CRVA_CMD_ENABLE, 1), 1);
  ASSERT_EQ(display.Command(CRVA_CMD_SET_CONNECTING), 1);
  ConnectInfo camera{};
  std::strcpy(camera.host, "127.0.0.1");
  camera.port = port;
  std::strcpy(camera.path, "h264");
  ASSERT_EQ(display.Command(CRVA_CMD_CONNECT, reinterpret_cast<intptr_t>(&camera)), 1);

  // Video: the camera's bars, and a picture that changes.
  WindowPicture shot;
  EXPECT_TRUE(PumpUntil(
      [&] {
        shot = window.Read();
        return static_cast<bool>(ShowsBars(shot));
      },
      20s))
      << ShowsBars(shot);
  const WindowPicture first = window.Read();
  EXPECT_TRUE(PumpUntil([&] { return Differing(first, window.Read()) > 1000; }, 3s));

  // The corner text over the bars in the top-left corner, in its font's colour; gone once emptied.
  const RECT topLeft{0, 0, kWidth / 4, kHeight / 6};
  const auto text = [&] { return window.Read().CountNear(topLeft, kTextArgb & 0xFFFFFF, 40); };
  EXPECT_GT(text(), 50);
  EXPECT_EQ(display.Text(CRVA_CMD_SET_CORNER_TEXT, "", 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return text() == 0; }, 3s)) << text();

  // The renderer: the host's overlay is called either way, but only Direct3D 11 draws it.
  EXPECT_GT(overlay.calls.load(), 0);
  const RECT box = OverlayLog::Box(kWidth, kHeight);
  const int overlaid = window.Read().CountNear(box, kOverlayArgb & 0xFFFFFF, 8);
  if (SystemHasDirect3D11Video()) {
    const int area = (box.right - box.left) * (box.bottom - box.top);
    EXPECT_GT(overlaid, area * 9 / 10) << "Direct3D 11 draws the overlay";
  } else {
    EXPECT_EQ(overlaid, 0) << "without the video device the library draws with Direct3D 9";
  }

  EXPECT_EQ(display.Command(CRVA_CMD_DISCONNECT), 1);
  EXPECT_EQ(display.Delete(), 1);
}

}  // namespace
}  // namespace corvana::test
