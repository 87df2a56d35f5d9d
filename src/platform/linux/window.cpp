#include "platform/window.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include "platform/linux/x_connect.h"
#include "platform/lock.h"

namespace corvana::platform {
namespace {

struct ReplyFree {
  void operator()(void* reply) const { std::free(reply); }  // NOLINT(*-no-malloc)
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, ReplyFree>;

// One connection of our own to the server that DISPLAY names, opened on first use and again after
// the server went away. xcb connections may be used from any thread.
class Connection {
 public:
  ~Connection() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  xcb_connection_t* Get() {
    const PlainGuard guard(mutex_);
    if (connection_ != nullptr && xcb_connection_has_error(connection_) != 0) {
      xcb_disconnect(connection_);
      connection_ = nullptr;
    }
    if (connection_ == nullptr) {
      connection_ = ConnectToXServer();
    }
    return connection_;
  }

 private:
  CPlainLock mutex_;
  xcb_connection_t* connection_ GUARDED_BY(mutex_) = nullptr;
};

Connection& Server() {
  static Connection connection;
  return connection;
}

xcb_window_t WindowId(HWND window) {
  return static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
}

}  // namespace

std::optional<RECT> ClientRect(HWND window) {
  xcb_connection_t* connection = Server().Get();
  if (window == nullptr || connection == nullptr) return std::nullopt;
  const ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, WindowId(window)), nullptr));
  if (!geometry) return std::nullopt;
  return RECT{0, 0, geometry->width, geometry->height};
}

std::optional<POINT> CursorInClient(HWND window) {
  xcb_connection_t* connection = Server().Get();
  if (window == nullptr || connection == nullptr) return std::nullopt;
  const ReplyPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
      connection, xcb_query_pointer(connection, WindowId(window)), nullptr));
  if (!pointer || pointer->same_screen == 0) return std::nullopt;
  return POINT{pointer->win_x, pointer->win_y};
}

}  // namespace corvana::platform
