// The renderer choice over the system's own Direct3D. The Direct3D 11 renderer needs the video
// device and video context for its cell pictures; a system whose Direct3D 11 makes a device of
// level 11_1 without them, as Wine's does, gets the Direct3D 9 renderer instead.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_system.h"
#include "render/renderer_choice.h"
#include "support/windows/direct3d11_video.h"

namespace corvana {
namespace {

constexpr Argb kBackground = 0xFF202020;
constexpr wchar_t kWindowClass[] = L"CorvanaRendererChoiceTest";

// A window of this program for the renderers to draw in.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    handle_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  }
  ~TestWindow() {
    if (handle_) DestroyWindow(handle_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND Handle() const { return handle_; }

 private:
  HWND handle_ = nullptr;
};

// The build puts the compiled shaders beside the program.
std::string ShaderFolder() {
  std::array<char, MAX_PATH> path{};
  GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::filesystem::path(path.data()).parent_path().string() + "\\";
}

TEST(SystemRendererChoice, Direct3D11ComesOnlyWithAVideoDeviceAndDirect3D9StandsInWithout) {
  TestWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  const Direct3D11Side side = SystemDirect3D11();
  CD3D11Probe probe;
  const bool direct3D11 = probe.IsD3D11Available(side) && test::SystemHasDirect3D11Video();
  {
    CD3D11Adapter alone;
    EXPECT_EQ(alone.Create(window.Handle(), kBackground, ShaderFolder(), -1), direct3D11 ? 1 : 0);
    alone.Destroy();
  }
  const RendererRequest request{window.Handle(), kBackground, ShaderFolder(), false};
  const auto renderer = CreateRenderer(request, side, probe);
  ASSERT_NE(renderer, nullptr) << "neither renderer could be created";
  EXPECT_EQ(renderer->GetKind(), direct3D11 ? RendererKind::Direct3D11 : RendererKind::Direct3D9);
  EXPECT_EQ(renderer->IsCreated(), 1);
}

}  // namespace
}  // namespace corvana
