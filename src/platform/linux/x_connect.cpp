#include "platform/linux/x_connect.h"

#include "platform/lock.h"

namespace corvana::platform {

xcb_connection_t* ConnectToXServer() {
  static CPlainLock connecting;
  const PlainGuard guard(connecting);
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return connection;
}

}  // namespace corvana::platform
