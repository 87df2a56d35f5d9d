// corvana-bench-host: plays one loopback stream in several windows of one process, each through
// a display of its own and only the three exported calls, so that a benchmark can watch them.
//
//   corvana-bench-host [--count N] [--size WxH] PORT PATH
//
// The windows (default 1 of 1280 x 720) stand side by side in a square-ish grid from the screen's
// top left corner, rows of ceil(sqrt(N)) windows, without borders, on the X server that DISPLAY
// names. Each display connects to rtsp://127.0.0.1:PORT/PATH. The host runs until SIGTERM or
// SIGINT, then disconnects and deletes every display, closes its windows and ends with 0; it ends
// with 2 for bad arguments and 1 when a window or a display cannot be made.

#include <corvana/corvana.h>
#include <xcb/xcb.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse_int.h"

namespace {

using corvana::bench::ParseInt;

constexpr const char* kHost = "127.0.0.1";
constexpr int kMaxCount = 64;
constexpr int kMaxSide = 4096;
constexpr int kMaxPort = 65535;

struct Options {
  int count = 1;
  int width = 1280;
  int height = 720;
  int port = 0;
  std::string path;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--count" && i + 1 < argc) {
      const auto count = ParseInt(argv[++i], 1, kMaxCount);
      if (!count) return std::nullopt;
      options.count = *count;
    } else if (name == "--size" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto x = value.find('x');
      if (x == std::string_view::npos) return std::nullopt;
      const auto width = ParseInt(value.substr(0, x), 1, kMaxSide);
      const auto height = ParseInt(value.substr(x + 1), 1, kMaxSide);
      if (!width || !height) return std::nullopt;
      options.width = *width;
      options.height = *height;
    } else if (!name.starts_with("-")) {
      positional.push_back(name);
    } else {
      return std::nullopt;
    }
  }
  if (positional.size() != 2) return std::nullopt;
  const auto port = ParseInt(positional[0], 1, kMaxPort);
  if (!port) return std::nullopt;
  options.port = *port;
  options.path = positional[1];
  if (options.path.starts_with('/')) options.path.erase(0, 1);
  if (options.path.size() >= sizeof(ConnectInfo::path)) return std::nullopt;
  return options;
}

// The windows belong to this connection; the library draws into them over connections of its own.
class Windows {
 public:
  Windows() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
  ~Windows() {
    for (const xcb_window_t window : windows_) xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
  }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  bool Open(const Options& options) {
    if (xcb_connection_has_error(connection_) != 0) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    const xcb_screen_t& screen = *screens.data;
    const int columns = static_cast<int>(std::ceil(std::sqrt(options.count)));
    for (int i = 0; i < options.count; ++i) {
      const xcb_window_t window = xcb_generate_id(connection_);
      const uint32_t values[] = {screen.black_pixel, 1};  // black, and no window manager
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen.root,
                        static_cast<int16_t>(i % columns * options.width),
                        static_cast<int16_t>(i / columns * options.height),
                        static_cast<uint16_t>(options.width), static_cast<uint16_t>(options.height),
                        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(connection_, window);
      windows_.push_back(window);
    }
    // The library looks each window up over its own connection, so they must exist first.
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
  }

  const std::vector<xcb_window_t>& List() const { return windows_; }

 private:
  int screenNumber_ = 0;
  xcb_connection_t* connection_;
  std::vector<xcb_window_t> windows_;
};

// One display per window; deleted before the windows go.
class Displays {
 public:
  Displays() = default;
  ~Displays() {
    for (CRVA_HANDLE display : displays_) {
      CRVA_Command(display, CRVA_CMD_DISCONNECT, 0, 0, 0, 0);
      CRVA_Delete(display);
    }
  }
  Displays(const Displays&) = delete;
  Displays& operator=(const Displays&) = delete;

  bool Start(xcb_window_t window, const ConnectInfo& camera) {
    CRVA_HANDLE display = CRVA_Create();
    if (display == nullptr) return false;
    displays_.push_back(display);
    return CRVA_Command(display, CRVA_CMD_START, window, 0, 0, 0) != 0 &&
           CRVA_Command(display, CRVA_CMD_ENABLE, 1, 0, 0, 0) != 0 &&
           CRVA_Command(display, CRVA_CMD_SET_CONNECTING, 0, 0, 0, 0) != 0 &&
           CRVA_Command(display, CRVA_CMD_CONNECT, reinterpret_cast<intptr_t>(&camera), 0, 0, 0) !=
               0;
  }

 private:
  std::vector<CRVA_HANDLE> displays_;
};

ConnectInfo CameraOf(const Options& options) {
  ConnectInfo camera{};
  std::snprintf(camera.host, sizeof camera.host, "%s", kHost);
  camera.port = static_cast<uint32_t>(options.port);
  std::snprintf(camera.path, sizeof camera.path, "%s", options.path.c_str());
  return camera;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs("usage: corvana-bench-host [--count N] [--size WxH] PORT PATH\n", stderr);
    return 2;
  }
  // The stop signals are waited for below; the library's threads inherit the mask and never
  // take them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  Windows windows;
  if (!windows.Open(*options)) {
    std::fputs("corvana-bench-host: cannot open the windows on the X display\n", stderr);
    return 1;
  }
  const ConnectInfo camera = CameraOf(*options);
  Displays displays;
  for (const xcb_window_t window : windows.List()) {
    if (!displays.Start(window, camera)) {
      std::fputs("corvana-bench-host: cannot start a display\n", stderr);
      return 1;
    }
  }
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
