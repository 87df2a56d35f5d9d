/*
 * Answers the display's questions about a window by handing them to the platform functions,
 * through one stateless object built on first use and shared by its callers.
 */
#include "display/host_window.h"

#include "platform/window.h"

namespace corvana {
namespace {

class PlatformWindows final : public IWindowSystem {
 public:
  std::optional<RECT> ClientRect(HWND window) const override {
    return platform::ClientRect(window);
  }
  std::optional<POINT> CursorInClient(HWND window) const override {
    return platform::CursorInClient(window);
  }
};

}  // namespace

std::shared_ptr<const IWindowSystem> PlatformWindowSystem() {
  static const auto windows = std::make_shared<const PlatformWindows>();
  return windows;
}

}  // namespace corvana
