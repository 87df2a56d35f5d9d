/*
 * Starts, stops and configures the display list under layoutLock_. Init builds a renderer from the
 * settings made so far, gives the channels their cell handles and opens the single-cell layout;
 * Uninit releases the renderer and returns the settings to their defaults. Methods call one
 * another with the lock held, as Uninit does with Reset, so the lock has to let its owner enter
 * again. The setters mostly just store a value and draw nothing. Events reach the host through
 * FireEvent on the calling thread.
 */
#include "display/layout_list.h"

#include <utility>

#include "render/d3d11/d3d11_system.h"

namespace corvana {
namespace {

constexpr std::string_view kMainFontFace = "Arial";
constexpr int kMainFontSize = 15;

// Direct3D 11 where the system's adapters and the shader files beside the host allow it, else
// Direct3D 9.
std::shared_ptr<IDirect3D> ChooseRenderer(const RendererRequest& request) {
  return CreateRenderer(request, SystemDirect3D11());
}

}  // namespace

CLayoutList::CLayoutList() : rendererSource_(ChooseRenderer), windows_(PlatformWindowSystem()) {
  Reset();
}

CLayoutList::~CLayoutList() {
  // No worker may render into a list that is going.
  StopDewarping();
  // The display object's part is gone by now, so only the list's own release runs.
  CLayoutList::Uninit();
}

// Puts the settings back to their defaults without releasing anything: the image handles are
// simply set to null, so a live renderer has to go first, as in Uninit. The renderer source and
// the window system are left alone and serve the next start too.
void CLayoutList::Reset() {
  const Guard guard(layoutLock_);
  // The corner texts are the host's and outlast a restart; the rest of the chrome starts again.
  auto cornerTexts = std::move(chrome_.cornerTexts);
  chrome_ = {};
  chrome_.cornerTexts = std::move(cornerTexts);
  focusedPosition_ = 0;
  background_ = kBackground;
  ptz_ = {};
  edit_ = {};
  eventCallback_ = nullptr;
  eventUser_ = nullptr;
  dewarpStore_ = {};
  dataContext_.reset();
  defaultKeepAspect_ = false;
  forceDirect3D9_ = false;
  resetOnSingleCell_ = false;
  drawWhileConnecting_ = false;
  hideMarkedObjects_ = false;
  window_ = nullptr;
  noVideoImage_ = nullptr;
  videoLossImage_ = nullptr;
  grid_ = {};
  table_ = {};
}

// Settings made before the call are kept and used, because Init does not call Reset. On false
// there is no renderer, and OnFrame then refuses pictures.
bool CLayoutList::Init(HWND window, const std::string& folder) {
  const Guard guard(layoutLock_);
  // A second start replaces the renderer rather than leaving the first one behind.
  ReleaseRenderer();
  // Stored before CreateRenderer, which copies it into the request.
  window_ = window;
  if (!CreateRenderer(folder)) return false;
  renderer_->CreateFonts(kMainFontFace, kMainFontSize);
  for (int i = 0; i < kChannelCount; ++i) {
    CChannel& channel = channels_[static_cast<size_t>(i)];
    const Guard picture(channel.PictureLock());
    channel.SetCell(renderer_->CreateCellHandle(i));
  }
  LoadBuiltInLayouts();
  SetLayout(kSingleCellLayout, 0);
  UpdateLayout();
  return true;
}

// The caller holds layoutLock_. Cell handles and images are released through the renderer, so they
// go before Destroy. Each handle is set to null on the way, and a second call returns at once.
void CLayoutList::ReleaseRenderer() {
  if (!renderer_) return;
  for (CChannel& channel : channels_) {
    const Guard picture(channel.PictureLock());
    renderer_->ReleaseCellHandle(channel.Cell());
    channel.SetCell(nullptr);
  }
  renderer_->ReleaseImage(std::exchange(noVideoImage_, nullptr));
  renderer_->ReleaseImage(std::exchange(videoLossImage_, nullptr));
  renderer_->Destroy();
  renderer_.reset();
}

// The order matters: Reset forgets the image handles that ReleaseRenderer still needs to release.
void CLayoutList::Uninit() {
  const Guard guard(layoutLock_);
  ReleaseRenderer();
  Reset();
}

void CLayoutList::DrawCellOverlay(int /*channel*/) {}

// An empty source leaves renderer_ null and gives false, the same as a source that could build
// none.
bool CLayoutList::CreateRenderer(const std::string& folder) {
  const Guard guard(layoutLock_);
  RendererRequest request;
  request.window = window_;
  request.background = background_;
  request.folder = folder;
  request.forceDirect3D9 = forceDirect3D9_;
  renderer_ = rendererSource_ ? rendererSource_(request) : nullptr;
  return renderer_ != nullptr;
}

// Counts from the next Init; a renderer already running stays in use.
void CLayoutList::SetRendererSource(RendererSource source) {
  const Guard guard(layoutLock_);
  rendererSource_ = std::move(source);
}

void CLayoutList::SetWindowSystem(std::shared_ptr<const IWindowSystem> windows) {
  const Guard guard(layoutLock_);
  windows_ = std::move(windows);
}

// Returns a counted reference, so the caller can go on using the object after the lock is
// released.
std::shared_ptr<IDirect3D> CLayoutList::Renderer() const {
  const Guard guard(layoutLock_);
  return renderer_;
}

HWND CLayoutList::Window() const {
  const Guard guard(layoutLock_);
  return window_;
}

// An empty rectangle stands for a window that is gone and for a missing window system alike.
RECT CLayoutList::ClientRect() const {
  return windows_ ? windows_->ClientRect(window_).value_or(RECT{}) : RECT{};
}

// Focusing the position that already has the focus does nothing: no event is sent and the cells
// keep their event marks. Otherwise the marks of all cells in the grid are cleared, not just that
// of the new one.
void CLayoutList::SetFocusCell(int position) {
  const Guard guard(layoutLock_);
  if (position == focusedPosition_) return;
  focusedPosition_ = position;
  for (int slot = 0; slot < grid_.count; ++slot) {
    if (CCell* cell = grid_.Cell(slot)) cell->event = false;
  }
  FireEvent(DisplayEventCode::FocusChanged, 0, 0);
}

int CLayoutList::FocusedPosition() const {
  const Guard guard(layoutLock_);
  return focusedPosition_;
}

void CLayoutList::SetSelectedPosition(int position) {
  const Guard guard(layoutLock_);
  chrome_.selectedPosition = position;
}

// Describes the focused position, whichever channel caused the event. With no channel there,
// channel, slot and position are -1 and the settings are empty; a channel without a cell on the
// page has slot -1 but keeps its position. The callback runs under layoutLock_, so it may call the
// list on this thread but must not wait for another thread that needs it. The settings pointer is
// good only during the call.
void CLayoutList::FireEvent(DisplayEventCode code, intptr_t p1, intptr_t p2) {
  const Guard guard(layoutLock_);
  if (eventCallback_ == nullptr) return;
  const int channel = table_.ChannelAt(focusedPosition_);
  int position = -1;
  int slot = -1;
  std::string settings;
  if (channel >= 0) {
    position = focusedPosition_;
    const CChannel& shown = Channel(channel);
    if (ChannelCellLocked(channel) != nullptr) slot = shown.cellSlot;
    settings = shown.GetSettings();
  }
  eventCallback_(channel, slot, position, settings.c_str(), static_cast<int32_t>(code), p1, p2,
                 eventUser_);
}

// Both change under one lock, so a callback is not called with the user pointer of another.
void CLayoutList::SetEventCallback(DisplayEventCallback callback, void* user) {
  const Guard guard(layoutLock_);
  eventCallback_ = callback;
  eventUser_ = user;
}

bool CLayoutList::SetCornerText(int index, std::string_view text) {
  if (index < 0 || index >= kCornerTextCount) return false;
  const Guard guard(layoutLock_);
  chrome_.cornerTexts[static_cast<size_t>(index)] = text;
  return true;
}

std::string CLayoutList::CornerText(int index) const {
  if (index < 0 || index >= kCornerTextCount) return {};
  const Guard guard(layoutLock_);
  return chrome_.cornerTexts[static_cast<size_t>(index)];
}

// Without a renderer the path is not remembered, so this has to follow Init. A further Init
// releases the images with the old renderer, and they must then be loaded again.
void CLayoutList::LoadImages(const std::string& path) {
  const Guard guard(layoutLock_);
  if (!renderer_) return;
  // An image set again replaces the one before, which would otherwise stay loaded for good.
  renderer_->ReleaseImage(std::exchange(noVideoImage_, nullptr));
  renderer_->ReleaseImage(std::exchange(videoLossImage_, nullptr));
  renderer_->LoadImage(path, &noVideoImage_);
  renderer_->LoadImage({}, &videoLossImage_);
}

bool CLayoutList::HasNoVideoImage() const {
  const Guard guard(layoutLock_);
  return noVideoImage_ != nullptr;
}

uint32_t CLayoutList::TextFlags() const {
  const Guard guard(layoutLock_);
  return chrome_.textFlags;
}

void CLayoutList::SetTextFlags(uint32_t flags) {
  const Guard guard(layoutLock_);
  chrome_.textFlags = flags;
}

void CLayoutList::SetSecondLineMode(SecondLineMode mode) {
  const Guard guard(layoutLock_);
  chrome_.secondLineMode = mode;
}

void CLayoutList::SetPtzMarker(bool on) {
  const Guard guard(layoutLock_);
  chrome_.ptzMarker = on;
}

void CLayoutList::SetPtzDisplay(const PtzDisplay& ptz) {
  const Guard guard(layoutLock_);
  ptz_ = ptz;
}

// Changes the mode alone and leaves the other values from SetPtzDisplay in place.
void CLayoutList::SetPtzMode(PtzMode mode) {
  const Guard guard(layoutLock_);
  ptz_.mode = mode;
}

BorderStyle CLayoutList::Borders() const {
  const Guard guard(layoutLock_);
  return chrome_.borders;
}

void CLayoutList::SetBorders(const BorderStyle& borders) {
  const Guard guard(layoutLock_);
  chrome_.borders = borders;
}

void CLayoutList::SetSelection(const SelectionState& selection) {
  const Guard guard(layoutLock_);
  chrome_.selection = selection;
}

// A state with an item out of range or too many points is refused as a whole, and the previous one
// stays in force.
bool CLayoutList::SetEditState(const EditState& edit) {
  if (edit.item >= kOverlayItemCount || edit.points.size() > EditState::kMaxPoints) return false;
  const Guard guard(layoutLock_);
  edit_ = edit;
  return true;
}

void CLayoutList::SetClock(const ClockSettings& clock) {
  const Guard guard(layoutLock_);
  chrome_.clock = clock;
}

void CLayoutList::SetDrawWhileConnecting(bool on) {
  const Guard guard(layoutLock_);
  drawWhileConnecting_ = on;
}

// Handed to a channel when it is switched off; channels in use keep their own setting.
void CLayoutList::SetDefaultKeepAspect(bool on) {
  const Guard guard(layoutLock_);
  defaultKeepAspect_ = on;
}

void CLayoutList::SetResetOnSingleCell(bool on) {
  const Guard guard(layoutLock_);
  resetOnSingleCell_ = on;
}

// Read only while a renderer is being created, so it has to be set before Init. Uninit turns it
// off again.
void CLayoutList::SetForceDirect3D9(bool on) {
  const Guard guard(layoutLock_);
  forceDirect3D9_ = on;
}

void CLayoutList::SetTranslations(std::map<std::string, std::string, std::less<>> translations) {
  const Guard guard(layoutLock_);
  chrome_.translations = std::move(translations);
}

void CLayoutList::SetThermalCursor(std::optional<POINT> point) {
  const Guard guard(layoutLock_);
  thermalCursor_ = point;
}

void CLayoutList::SetHideMarkedObjects(bool on) {
  const Guard guard(layoutLock_);
  hideMarkedObjects_ = on;
}

// OpenChannel and StoreDewarpMode call the store under this same lock, so once this returns,
// neither is still using the old one on another thread.
void CLayoutList::SetDewarpStore(const DewarpStore& store) {
  const Guard guard(layoutLock_);
  dewarpStore_ = store;
}

void CLayoutList::SetDataContext(std::shared_ptr<DataContext> context) {
  const Guard guard(layoutLock_);
  dataContext_ = std::move(context);
}

}  // namespace corvana
