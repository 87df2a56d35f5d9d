/*
 * Carries one camera stream from connection to screen, with pictures crossing two threads on the
 * way. Connect files the stream under a key and has the device manager create and connect the
 * camera; each video record that comes back is decoded under that key and pushed to the display
 * thread, whose callback uploads the picture to channel 0 and renders. While a frame is composed,
 * the render pass calls DrawCellOverlay, which lends the host a canvas and draws it over the
 * video. Teardown follows the same path from its source: devices, then the display thread, then
 * the renderer.
 */
#include "display/layout_list_ex.h"

#include <algorithm>
#include <utility>

#include "foundation/records/device_settings.h"
#include "foundation/text/paths.h"
#include "foundation/text/strings.h"
#include "platform/pixel_ink.h"

namespace corvana {
namespace {

constexpr int kBitmapPlanes = 1;
// Must agree with Canvas, whose pixels are uint32_t, and with the four bytes per pixel in
// bmWidthBytes.
constexpr int kBitmapBits = 32;

bool ValidIndex(int index) { return index >= 0 && index < kChannelCount; }

// The key that names the stream in the device manager: the host's url when it gives one.
std::string StreamKeyOf(const StreamAddress& address) {
  if (!address.url.empty()) return std::string(address.url);
  // The views need not end in a null, so each goes in with its length. User u, password p, host
  // cam, port 554 and path live give "u:p@cam:554/live"; the slash is added here.
  return FormatString("%.*s:%.*s@%.*s:%d/%.*s", static_cast<int>(address.user.size()),
                      address.user.data(), static_cast<int>(address.password.size()),
                      address.password.data(), static_cast<int>(address.host.size()),
                      address.host.data(), static_cast<int32_t>(address.port),
                      static_cast<int>(address.path.size()), address.path.data());
}

DeviceSettings CameraSettings(const std::string& key, const StreamAddress& address) {
  DeviceSettings settings;
  settings.key = key;
  settings.name = key;
  settings.type = DeviceType::RtspCamera;
  settings.host = address.host;
  settings.user = address.user;
  settings.password = address.password;
  settings.streamPaths[0] = address.path;
  settings.port = static_cast<uint16_t>(address.port & 0xFFFF);
  settings.channelCount = 1;
  settings.transports[0] = RtspTransport::Tcp;
  return settings;
}

}  // namespace

// The manager receives this object as callback context while the constructor still runs; being the
// last member, it is built once all the others exist.
CLayoutListEx::CLayoutListEx()
    : decoder_(CBaseVD::OutputMode::OwnBuffer), deviceManager_(CallbacksFor(this)) {}

CLayoutListEx::~CLayoutListEx() {
  // The dewarping workers render through this object's overlay, so they go before any of it.
  StopDewarping();
  // Devices stop first because their frame callback decodes and pushes into the display thread's
  // queue.
  ShutdownDevices();
  // Before the renderer goes, so that the thread never renders through a released one.
  displayThread_.StopAndJoin();
  Close();
}

HostCallbacks CLayoutListEx::CallbacksFor(CLayoutListEx* display) {
  return {.frame = OnDeviceFrame, .context = display};
}

bool CLayoutListEx::StartDisplay(HWND window) {
  hostFolder_ = GetHostExeFolder().value_or(std::string());
  // Depth and callback are set before the thread starts, so its first picture already finds them.
  displayThread_.SetPreRollDepth(CLiveDispThread::kStartDepth);
  displayThread_.SetFrameCallback(OnDisplayFrame, this);
  displayThread_.Start("DispBuf");  // one that runs already goes on running
  // Changing a copy of the current style keeps the widths and colours and switches off only the
  // two flags.
  BorderStyle borders = Borders();
  borders.enabled = false;
  borders.focusHighlight = false;
  SetBorders(borders);
  SetPtzMarker(false);
  SetTextFlags(kStartTextFlags);
  return Init(window, hostFolder_);
}

bool CLayoutListEx::Connect(const StreamAddress& address) {
  const std::string key = StreamKeyOf(address);
  {
    // Stored before the video is connected, since the decoding thread reads the key for every
    // video frame.
    const Guard guard(keyLock_);
    streamKey_ = key;
  }
  const DeviceSettings settings = CameraSettings(key, address);
  if (!deviceManager_.Command(key, DEVCMD_CREATE_DEVICE, reinterpret_cast<uintptr_t>(&settings))) {
    return false;
  }
  return deviceManager_.Command(key, DEVCMD_CONNECT_VIDEO, 0);
}

bool CLayoutListEx::Disconnect() {
  const std::string key = StreamKey();
  deviceManager_.Command(key, DEVCMD_DISCONNECT_VIDEO, 0);
  deviceManager_.Command(key, DEVCMD_DELETE_DEVICE, 0);
  // Waits at most 10 x 100 ms and stops early once the queue is empty; the 50 ms pause below
  // follows in either case.
  for (int check = 0; check < kDrainChecks && displayThread_.Queued() > 0; ++check) {
    Clock::Sleep(kDrainPause);
  }
  Clock::Sleep(kSettlePause);
  return true;
}

void CLayoutListEx::ShutdownDevices() { deviceManager_.Shutdown(); }

void CLayoutListEx::Close() {
  // Named with its class because the override of Uninit calls Close: an unqualified call would
  // recurse without end. It also runs before the overlay lock is taken, as that lock belongs
  // inside the layout lock.
  CLayoutList::Uninit();
  const Guard guard(overlayLock_);
  canvases_.clear();
}

void CLayoutListEx::Uninit() { Close(); }

void CLayoutListEx::SetOptionString(std::string text) {
  const Guard guard(keyLock_);
  optionString_ = std::move(text);
}

std::string CLayoutListEx::OptionString() const {
  const Guard guard(keyLock_);
  return optionString_;
}

void CLayoutListEx::SetOverlayCallback(OverlayCallback callback, void* context) {
  // DrawCellOverlay holds this lock through the host's callback, so a change from another thread
  // waits for a running callback, and function and context are always seen as a pair.
  const Guard guard(overlayLock_);
  overlayCallback_ = callback;
  overlayContext_ = context;
}

std::string CLayoutListEx::StreamKey() const {
  const Guard guard(keyLock_);
  return streamKey_;
}

int CLayoutListEx::OnDeviceFrame(FrameRecord* record, void* context) {
  if (context == nullptr) return 0;
  return static_cast<CLayoutListEx*>(context)->OnReceivedFrame(record);
}

// Records that are skipped or yield no YV12 picture return 1 like queued ones; 0 means that the
// queue refused the picture.
int CLayoutListEx::OnReceivedFrame(FrameRecord* record) {
  // Video loss, events, metadata and audio are not the decoder's.
  if (record == nullptr || record->type != FrameRecordType::Video) return 1;
  FrameRecordPtr picture;
  if (!decoder_.Decode(StreamKey(), *record, picture) || !picture) return 1;
  if (picture->type != FrameRecordType::Video || picture->Video().format != MediaFormatCode::Yv12) {
    return 1;
  }
  // A picture that the full queue still refuses is freed with its handle.
  return displayThread_.Push(picture) ? 1 : 0;
}

int CLayoutListEx::OnDisplayFrame(FrameRecord* record, uint32_t /*reserved*/, uint32_t rotation,
                                  void* context) {
  if (record != nullptr && context != nullptr) {
    static_cast<CLayoutListEx*>(context)->ShowPicture(*record, rotation);
  }
  return 1;
}

bool CLayoutListEx::ShowPicture(const FrameRecord& picture, uint32_t rotation) {
  const VideoTail* video = std::get_if<VideoTail>(&picture.tail);
  if (video == nullptr) return false;
  ChannelPicture frame;
  frame.hardware =
      picture.type == FrameRecordType::Video && video->format == MediaFormatCode::PictureObject;
  // Points into the record without copying, so the record must outlive the OnFrame call below.
  frame.data = frame.hardware ? (video->object ? video->object->Picture() : nullptr)
                              : static_cast<const void*>(video->data.View().data());
  frame.size = {video->width, video->height};
  frame.rotation = static_cast<int>(rotation);
  frame.colour = video->colour;
  frame.time = picture.localTime;
  // Renders only when OnFrame has put up something new.
  return OnFrame(kChannel, frame) && Render();
}

void CLayoutListEx::DrawCellOverlay(int channel) {
  const Guard guard(overlayLock_);
  if (overlayCallback_ == nullptr || !ValidIndex(channel)) return;
  const CChannel& source = Channel(channel);
  if (!ValidIndex(source.cellSlot)) return;
  const CCell* cell = ChannelCell(channel);
  if (cell == nullptr || cell->zoom) return;

  const PictureSize picture = source.Picture();
  // Without keepAspect, or before a picture size is known, the overlay covers the whole cell.
  const RECT video = source.keepAspect && picture.width > 0 && picture.height > 0
                         ? FitPicture(cell->rect, picture)
                         : cell->rect;
  // An inverted rectangle counts as empty; a negative size would turn into a huge one in the cast
  // to size_t below.
  const int width = std::max(0, static_cast<int>(video.right - video.left));
  const int height = std::max(0, static_cast<int>(video.bottom - video.top));

  // A channel's first use creates an empty 0 x 0 canvas, which the size check then replaces. After
  // that the buffer is allocated anew only when the video rectangle changes size.
  Canvas& canvas = canvases_[channel];
  if (canvas.width != width || canvas.height != height) {
    canvas = {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height), {}};
  } else {
    canvas.Zero();
  }
  BITMAP bitmap{.bmType = 0,
                .bmWidth = width,
                .bmHeight = height,
                .bmWidthBytes = width * 4,
                .bmPlanes = kBitmapPlanes,
                .bmBitsPixel = kBitmapBits,
                .bmBits = canvas.pixels.data()};
  const int drawn = overlayCallback_(channel, &bitmap, &video, overlayContext_);
  // The host may have written into the canvas whether or not it asks for it to be drawn.
  canvas.FindInk();
  if (drawn == 0) return;
  if (const std::shared_ptr<IDirect3D> renderer = Renderer()) {
    const RECT whole{0, 0, width, height};
    renderer->DrawBitmapEx(&whole, &video, width, height, canvas.pixels.data(), 1.0F);
  }
}

// Relies on ink enclosing every non-zero pixel, so FindInk must have run since the host last drew.
// Right and bottom are exclusive.
void CLayoutListEx::Canvas::Zero() {
  for (LONG row = ink.top; row < ink.bottom; ++row) {
    uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    std::fill(line + ink.left, line + ink.right, 0U);
  }
  ink = {};
}

void CLayoutListEx::Canvas::FindInk() {
  ink = {};
  for (int row = 0; row < height; ++row) {
    const uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    const platform::InkSpan span =
        platform::InkOf(reinterpret_cast<const uint8_t*>(line), static_cast<uint32_t>(width));
    if (span.Empty()) continue;
    const RECT found{static_cast<LONG>(span.first), row, static_cast<LONG>(span.last), row + 1};
    // Rows come in ascending order, so top stays at the first inked row and bottom follows the
    // latest. Ink at columns 5 to 9 in row 2 and 3 to 7 in row 4, ends exclusive, gives left 3,
    // top 2, right 9, bottom 5.
    ink = ink.right <= ink.left ? found
                                : RECT{std::min(ink.left, found.left), ink.top,
                                       std::max(ink.right, found.right), found.bottom};
  }
}

}  // namespace corvana
