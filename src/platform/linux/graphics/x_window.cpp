#include "platform/linux/graphics/x_window.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/linux/x_connect.h"
#include "platform/lock.h"

namespace corvana::graphics {
namespace {

xcb_window_t WindowId(HWND window) {
  return static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
}

// Errors of requests that nobody checks arrive as events; they are dropped so they do not pile up.
void DropEvents(xcb_connection_t* connection) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

// Attaches the segment over a range that the process maps for it first: the range then shows as
// new memory to everything that follows the process's mappings (the thread checker among them,
// which does not follow shared-memory attaches and would otherwise take the pixels for whatever
// lived at that address before). (void*)-1 when either step fails.
void* AttachSegment(int id, size_t bytes) {
  void* place = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return reinterpret_cast<void*>(-1);
  void* memory = shmat(id, place, SHM_REMAP);
  if (memory == reinterpret_cast<void*>(-1)) munmap(place, bytes);
  return memory;
}

// Detaches the segment from both sides when the last image over it goes.
struct SharedSegment {
  SharedSegment(std::shared_ptr<xcb_connection_t> owner, xcb_shm_seg_t id, void* start)
      : connection(std::move(owner)), segment(id), memory(start) {}
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;
  std::shared_ptr<xcb_connection_t> connection;
  xcb_shm_seg_t segment;
  void* memory;
  ~SharedSegment() {
    xcb_shm_detach(connection.get(), segment);
    xcb_flush(connection.get());
    shmdt(memory);
  }
};

// Which segment serves which image, for Put, and the connection that it was attached on, the only
// one that may name it.
struct Segment {
  xcb_shm_seg_t id;
  const xcb_connection_t* connection;
};
CPlainLock segmentsMutex;
std::map<const uint8_t*, Segment> segments GUARDED_BY(segmentsMutex);

}  // namespace

std::unique_ptr<XConnection> XConnection::Open() {
  xcb_connection_t* connection = platform::ConnectToXServer();
  if (connection == nullptr) return nullptr;
  std::unique_ptr<XConnection> link(
      new XConnection(std::shared_ptr<xcb_connection_t>(connection, &xcb_disconnect)));
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  link->sharedMemory_ = extension && extension->present;
  return link;
}

std::optional<RECT> XConnection::ClientArea(HWND window) const {
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, WindowId(window)), nullptr);
  if (!geometry) return std::nullopt;
  const RECT area{0, 0, geometry->width, geometry->height};
  std::free(geometry);
  return area;
}

std::vector<RECT> XConnection::Screens() const {
  std::vector<RECT> screens;
  for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)); screen.rem;
       xcb_screen_next(&screen)) {
    screens.push_back({0, 0, screen.data->width_in_pixels, screen.data->height_in_pixels});
  }
  return screens;
}

std::shared_ptr<Surface> XConnection::MakeImage(uint32_t width, uint32_t height) {
  if (sharedMemory_) {
    const size_t bytes = size_t{width} * height * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id >= 0) {
      void* memory = AttachSegment(id, bytes);
      const xcb_shm_seg_t segment = xcb_generate_id(connection_);
      xcb_generic_error_t* error =
          memory == reinterpret_cast<void*>(-1)
              ? nullptr
              : xcb_request_check(
                    connection_,
                    xcb_shm_attach_checked(connection_, segment, static_cast<uint32_t>(id), 0));
      // Once both sides have it, the segment goes when both let it go.
      shmctl(id, IPC_RMID, nullptr);
      if (memory != reinterpret_cast<void*>(-1) && !error) {
        auto owner = std::make_shared<SharedSegment>(owner_, segment, memory);
        auto* start = static_cast<uint8_t*>(memory);
        {
          const PlainGuard guard(segmentsMutex);
          segments[start] = {segment, connection_};
        }
        std::shared_ptr<void> release(owner.get(), [owner, start](void*) {
          const PlainGuard guard(segmentsMutex);
          segments.erase(start);
        });
        return std::make_shared<Surface>(PixelFormat::Xrgb, width, height, size_t{width} * 4, start,
                                         std::move(release));
      }
      std::free(error);
      if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
    }
    sharedMemory_ = false;
  }
  return Surface::Make(PixelFormat::Xrgb, width, height);
}

bool XConnection::Shares(const Surface& image) const {
  const PlainGuard guard(segmentsMutex);
  const auto found = segments.find(image.Bytes());
  return found != segments.end() && found->second.connection == connection_;
}

bool XConnection::Put(HWND window, const Surface& image, const RECT& part, POINT place) {
  DropEvents(connection_);
  const xcb_window_t id = WindowId(window);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr);
  if (!geometry) return false;
  const uint8_t depth = geometry->depth;
  std::free(geometry);
  if (depth != 24 && depth != 32) return false;
  const xcb_gcontext_t context = xcb_generate_id(connection_);
  xcb_create_gc(connection_, context, id, 0, nullptr);
  const auto width = static_cast<uint16_t>(part.right - part.left);
  const auto height = static_cast<uint16_t>(part.bottom - part.top);
  xcb_void_cookie_t cookie{};
  xcb_shm_seg_t segment = 0;
  {
    const PlainGuard guard(segmentsMutex);
    const auto found = segments.find(image.Bytes());
    if (found != segments.end() && found->second.connection == connection_) {
      segment = found->second.id;
    }
  }
  bool put = true;
  if (segment != 0) {
    cookie = xcb_shm_put_image_checked(
        connection_, id, context, static_cast<uint16_t>(image.Width()),
        static_cast<uint16_t>(image.Height()), static_cast<uint16_t>(part.left),
        static_cast<uint16_t>(part.top), width, height, static_cast<int16_t>(place.x),
        static_cast<int16_t>(place.y), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    // Waiting for the answer also means the server has read the image before it is drawn again.
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    put = !error;
    std::free(error);
  } else {
    // Without shared memory the rows go in requests of the largest size the server takes.
    const size_t rowBytes = size_t{width} * 4;
    const size_t maximum = size_t{xcb_get_maximum_request_length(connection_)} * 4 - 64;
    const auto rowsPerRequest = static_cast<uint16_t>(std::max<size_t>(1, maximum / rowBytes));
    std::vector<uint8_t> rows;
    for (uint16_t row = 0; row < height && put; row += rowsPerRequest) {
      const auto count = static_cast<uint16_t>(std::min<int>(rowsPerRequest, height - row));
      rows.resize(rowBytes * count);
      for (uint16_t line = 0; line < count; ++line) {
        const uint8_t* from = image.Bytes() +
                              (static_cast<size_t>(part.top) + row + line) * image.Pitch() +
                              static_cast<size_t>(part.left) * 4;
        std::copy_n(from, rowBytes, rows.data() + line * rowBytes);
      }
      cookie =
          xcb_put_image_checked(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, context, width, count,
                                static_cast<int16_t>(place.x), static_cast<int16_t>(place.y + row),
                                0, depth, static_cast<uint32_t>(rows.size()), rows.data());
      xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
      put = !error;
      std::free(error);
    }
  }
  xcb_free_gc(connection_, context);
  xcb_flush(connection_);
  return put;
}

}  // namespace corvana::graphics
