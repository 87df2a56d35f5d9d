#include "support/linux/x_server.h"

#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <memory>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvana::test {
namespace {

// The descriptor on which Xvfb writes the display number that it took.
constexpr int kDisplayDescriptor = 3;

// Reads the number that Xvfb writes once it listens; -1 when it ended first.
int ReadDisplayNumber(int descriptor) {
  std::string text;
  std::array<char, 16> buffer{};
  for (;;) {
    const ssize_t got = read(descriptor, buffer.data(), buffer.size());
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
    if (text.find('\n') != std::string::npos) break;
  }
  if (text.empty() || text.find('\n') == std::string::npos) return -1;
  return std::atoi(text.c_str());
}

}  // namespace

XvfbServer::XvfbServer(const std::vector<std::string>& screens) {
  std::array<int, 2> pipe{};
  if (pipe2(pipe.data(), O_CLOEXEC) != 0) return;
  std::vector<std::string> arguments = {
      "Xvfb", "-displayfd", std::to_string(kDisplayDescriptor), "-nolisten", "tcp", "-noreset"};
  for (size_t index = 0; index < screens.size(); ++index) {
    arguments.insert(arguments.end(), {"-screen", std::to_string(index), screens[index] + "x24"});
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], kDisplayDescriptor);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&process_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  if (spawned != 0) {
    process_ = -1;
    close(pipe[0]);
    return;
  }
  display_ = ReadDisplayNumber(pipe[0]);
  close(pipe[0]);
  if (display_ >= 0) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set before any thread of the test starts
    setenv("DISPLAY", (":" + std::to_string(display_)).c_str(), 1);
  }
}

XvfbServer::~XvfbServer() {
  if (process_ <= 0) return;
  // A server that does not end on the request within a few seconds is killed, so that a test's
  // teardown cannot hang on it.
  kill(process_, SIGTERM);
  int status = 0;
  for (int waited_ms = 0; waitpid(process_, &status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms == 5000) kill(process_, SIGKILL);
    usleep(10'000);
  }
}

int Screenshot::Count(const RECT& rect, uint32_t rgb) const {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += At(x, y) == rgb ? 1 : 0;
  }
  return count;
}

int Screenshot::CountOther(const RECT& rect, uint32_t rgb) const {
  return (rect.right - rect.left) * (rect.bottom - rect.top) - Count(rect, rgb);
}

bool Screenshot::SavePng(const std::string& path) const {
  std::vector<uint32_t> rows(pixels);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(rows.data()), CAIRO_FORMAT_RGB24, width, height, width * 4);
  const bool written = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return written;
}

TestWindow::TestWindow(int width, int height) : width_(width), height_(height) {
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  const uint32_t black = screen->black_pixel;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &black);
  xcb_map_window(connection_, window_);
  // The window is on the screen once the server has answered a request made after the map.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

TestWindow::~TestWindow() {
  if (window_ != 0) xcb_destroy_window(connection_, window_);
  xcb_disconnect(connection_);
}

HWND TestWindow::Handle() const { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window_)); }

void TestWindow::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  const std::array<uint32_t, 2> size = {static_cast<uint32_t>(width),
                                        static_cast<uint32_t>(height)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size.data());
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

Screenshot TestWindow::Read() const {
  Screenshot shot;
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(
          connection_,
          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                        static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), ~0U),
          nullptr),
      &std::free);
  if (!image) return shot;
  const uint8_t* bytes = xcb_get_image_data(image.get());
  const auto length = static_cast<size_t>(xcb_get_image_data_length(image.get()));
  if (length < size_t{4} * static_cast<size_t>(width_) * static_cast<size_t>(height_)) return shot;
  shot.width = width_;
  shot.height = height_;
  shot.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (size_t index = 0; index < shot.pixels.size(); ++index) {
    const uint8_t* pixel = bytes + index * 4;
    shot.pixels[index] = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
  }
  return shot;
}

}  // namespace corvana::test
