#pragma once

// The live display's model of one host window: the cells of the layout shown, the 100 channels
// and which grid position shows which, the renderer through which every frame is composed, and
// the focus, selection, borders, corner texts and images drawn over the cells.
//
// Commands run on the host's thread; Render runs there and on the display thread, and OnFrame on
// the display thread. The layout lock guards everything the render pass reads from the list
// itself and is held for a whole frame, so frames, resizes and layout changes never overlap. Lock
// order: the layout lock, the list lock, a channel's picture lock, a channel's text lock.
//
// The list's state lies in small members under those locks: the grid of cells and slots, the
// position table, the channels' names and the chrome (borders, selection, clock, cell texts and
// their translations). The render pass reads the grid, the table and the chrome through a const
// view of them, so that drawing cannot change them.
//
// Spread over files by duty: layout_list.cpp (lifetime, renderer, focus, events, texts),
// layout_channels.cpp (binding and feeding channels), layouts.cpp (layouts and cells),
// render_pass.cpp (composing a frame), metadata_drawing.cpp (analytics over the pictures).

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "display/cell.h"
#include "display/channel.h"
#include "display/display_types.h"
#include "display/entities/data_context.h"
#include "display/host_window.h"
#include "display/layout_plan.h"
#include "foundation/records/colour_space.h"
#include "foundation/xml/xml_cfg.h"
#include "platform/lock.h"
#include "platform/types.h"
#include "render/direct3d.h"
#include "render/renderer_choice.h"

namespace corvana {

struct DewarpJob;

// Where a layout comes from: the layouts every display knows, or the host's records.
enum class LayoutKind : uint32_t { BuiltIn = 0, Custom = 1 };

// A layout by name, the position its first cell shows, and where it comes from.
struct LayoutRecord {
  std::string name;
  int pageStart = 0;
  LayoutKind kind = LayoutKind::BuiltIn;
};

// A picture for one channel, as the display thread hands it over.
struct ChannelPicture {
  const void* data = nullptr;
  PictureSize size;
  bool hardware = false;
  int rotation = 0;
  std::string_view sourceName;
  std::string_view caption;
  std::string_view secondLine;
  SYSTEMTIME time{};
  ColourSpace colour;
};

// The colours and widths of the cell borders.
// How a cell's border is drawn: a selected one blinks and is one pixel wider.
enum class BorderState : uint8_t { Normal = 0, Selected = 1, Focused = 2, Event = 3 };
// The clock is drawn in two steps: its box under the frame's 2-D phase (Direct3D 9 draws it
// there), and its box (Direct3D 11) and text within that phase.
enum class ClockPhase : uint8_t { UnderTwoD = 1, TwoD = 2 };

struct BorderStyle {
  bool enabled = true;
  // The focused cell always gets the focus colour, not only when one cell stands in for a layout.
  bool focusHighlight = false;
  int width = 1;
  Argb normal = 0xFFFBFBFB;
  Argb focus = 0xFF3296FA;
  Argb event = 0xFFFFD800;
  Argb blink = 0xFFFF0000;
};

// The rectangles that the host's zoom and rubber-band selections draw.
struct SelectionState {
  bool zoomMode = false;
  bool zoomDragActive = false;
  int zoomDragSlot = -1;
  bool rubberBandActive = false;
  int rubberBandSlot = -1;
  RECT rect{};
};

struct PtzDisplay {
  PtzMode mode = PtzMode::None;
  int dragSlot = -1;
  POINT dragFrom{};
  POINT dragTo{};
};

// The polyline of an overlay item while the host edits it; the item itself is not drawn then.
struct EditState {
  static constexpr size_t kMaxPoints = 21;
  int slot = -1;
  int item = -1;
  std::vector<POINT> points;
};

// The date and time box; position 0 hides it, 1 to 3 top left, centre, right, 4 to 6 bottom.
struct ClockSettings {
  bool shown = false;
  int position = 0;
};

// Where the list gets its renderer.
using RendererSource = std::function<std::shared_ptr<IDirect3D>(const RendererRequest&)>;

class CLayoutList {
 public:
  static constexpr Argb kBackground = 0xFF202020;
  static constexpr std::string_view kSingleCellLayout = "#Fixed#_1x1";

  CLayoutList();
  virtual ~CLayoutList();
  CLayoutList(const CLayoutList&) = delete;
  CLayoutList& operator=(const CLayoutList&) = delete;

  // Makes the renderer for the window, the fonts and a renderer cell per channel, loads the
  // built-in layouts and shows the single cell. False when no renderer can be made.
  virtual bool Init(HWND window, const std::string& folder);
  // Releases the renderer and everything made with it and returns to the state after building.
  virtual void Uninit();
  // Draws the display object's own overlay for a channel that is drawn; the pass calls it.
  virtual void DrawCellOverlay(int channel);

  // Picks and creates the renderer for the window; false when none can be created.
  bool CreateRenderer(const std::string& folder);
  // Until set, the renderer comes from the renderer choice over the system's Direct3D 11 side.
  void SetRendererSource(RendererSource source);
  void SetWindowSystem(std::shared_ptr<const IWindowSystem> windows);
  std::shared_ptr<IDirect3D> Renderer() const;
  HWND Window() const;

  // --- Layouts and cells (layouts.cpp)

  // A built-in layout's index, or the key of the first custom layout of that name in the store's
  // order; -1 for none.
  int FindLayout(std::string_view name, LayoutKind source) const;
  // Shows a built-in layout from that page start. False, and the current layout stays, without a
  // renderer, for a name not found, for more than 100 cells or a page start they do not fit.
  bool SetLayout(std::string_view name, int pageStart);
  // Shows the custom layout with that key under that name, and focuses the page start; false, and
  // the current layout stays, as for a built-in one and without a store or such a layout in it.
  bool SetCustomLayout(std::string_view name, int id, int pageStart);
  // Follows a new size of the window: resizes the renderer and builds the current layout again, a
  // custom one as the store now holds the layout of its name.
  bool UpdateLayout();
  // One cell shown in place of a layout of several.
  bool IsSingleCellLayout() const;
  // Builds the cells of the built-in layout with that index.
  bool BuildFixedLayout(int index, int pageStart);
  // Builds the cells of the custom layout with that key.
  bool BuildCustomLayout(int id, int pageStart);
  // Makes the plan's cells the current ones; false, and nothing changes, when it cannot be shown.
  bool BuildCells(const LayoutPlan& plan, int pageStart);
  // Places the cells in the window's client area.
  bool LayoutCells();

  LayoutRecord CurrentLayout() const;
  LayoutRecord PreviousLayout() const;
  int CellCount() const;
  int Rows() const;
  int Cols() const;
  int PageStart() const;
  // A copy of the cell in the slot; nothing for a slot without a cell.
  std::optional<CCell> CellAt(int slot) const;
  // The channel at the position, -1 for none.
  int ChannelAt(int position) const;
  // The cell that shows the channel; for the pass and its overlay hook, which hold the layout lock.
  const CCell* ChannelCell(int channel) const;
  // Marks a cell for the event border; false for a slot without a cell.
  bool SetCellEvent(int slot, bool on);
  // Shows a part of the picture in the cell, or the whole picture again with nothing.
  bool SetCellZoom(int slot, std::optional<RECT> source);

  // --- Channels (layout_channels.cpp)

  // Index 0..99.
  CChannel& Channel(int index) { return channels_[static_cast<size_t>(index)]; }
  const CChannel& Channel(int index) const { return channels_[static_cast<size_t>(index)]; }
  // Switches a channel on or off; off unbinds and clears it. False for an index outside 0..99.
  bool SetChannelActive(int channel, bool on);
  // Binds channel 0 to position 0 and files it under its settings text and camera name.
  bool OpenChannel(std::string_view settings);
  // Uploads a picture into the channel (the display object feeds channel 0); false without a
  // renderer, for a picture of another source or when the upload fails. While the channel's
  // dewarp mode is 1 to 4 the picture goes to its dewarping worker instead, which uploads and
  // renders the unwrapped picture itself, and the result is false too: nothing new is shown yet.
  bool OnFrame(int channel, const ChannelPicture& picture);
  // Marks the channel as connecting and forgets its picture, keeping its overlay items.
  void SetConnecting(int channel);
  void ResetChannel(int channel, bool keepItems);
  // Mode 0 stops the channel's dewarping worker and brings the circular picture back; 1 to 4
  // start it. The host's store, when it has all three callbacks, keeps the mode's name. From the
  // host's thread, holding none of the display's locks.
  void SetDewarpMode(int channel, uint32_t mode);
  // A name that matches none of the modes selects mode 0.
  void SetDewarpModeByName(int channel, std::string_view name);
  // Stops every channel's dewarping worker and waits for it.
  void StopDewarping();
  // The channel's marked rectangle in its cell and its colour; nothing when none is drawn.
  bool GetMarkRect(int channel, RECT& rect, COLORREF& colour) const;
  // Which channel a settings text was last opened on, or -1.
  int ChannelOfSettings(const std::string& settings) const;
  // The channels filed under a camera name, in ascending order.
  std::vector<int> ChannelsOfCamera(const std::string& camera) const;

  // --- Focus, selection, events, texts and images (layout_list.cpp)

  void SetFocusCell(int position);
  int FocusedPosition() const;
  // The position whose cell blinks; -1 none.
  void SetSelectedPosition(int position);
  void FireEvent(DisplayEventCode code, intptr_t p1, intptr_t p2);
  void SetEventCallback(DisplayEventCallback callback, void* user);

  // The index is 4 x channel + corner (0 top left, 1 top right, 2 bottom left, 3 bottom right);
  // false outside 0..399.
  bool SetCornerText(int index, std::string_view text);
  std::string CornerText(int index) const;
  // The picture shown in cells without a channel; an empty path shows the background.
  void LoadImages(const std::string& path);
  bool HasNoVideoImage() const;

  uint32_t TextFlags() const;
  void SetTextFlags(uint32_t flags);
  void SetSecondLineMode(SecondLineMode mode);
  void SetPtzMarker(bool on);
  void SetPtzDisplay(const PtzDisplay& ptz);
  void SetPtzMode(PtzMode mode);
  BorderStyle Borders() const;
  void SetBorders(const BorderStyle& borders);
  void SetSelection(const SelectionState& selection);
  // Refused for an item outside 0..9 or more than 21 points.
  bool SetEditState(const EditState& edit);
  void SetClock(const ClockSettings& clock);
  void SetDrawWhileConnecting(bool on);
  void SetDefaultKeepAspect(bool on);
  void SetResetOnSingleCell(bool on);
  void SetForceDirect3D9(bool on);
  void SetTranslations(std::map<std::string, std::string, std::less<>> translations);
  void SetDewarpStore(const DewarpStore& store);
  // The point of the window at which thermal maps show the temperature; none at first.
  void SetThermalCursor(std::optional<POINT> point);
  // Leaves out the metadata objects that ask to be hidden on live video.
  void SetHideMarkedObjects(bool on);
  // The host's record store, where custom layouts come from; none by default.
  void SetDataContext(std::shared_ptr<DataContext> context);

  // --- The render pass (render_pass.cpp)

  // Composes one frame of the window and presents it. Always true: a failure starts a recovery.
  bool Render();
  bool DrawCellBorder(int slot, BorderState state) REQUIRES(layoutLock_);
  void DrawClock(int position, ClockPhase phase) REQUIRES(layoutLock_);
  RECT GetClockRect(int position) const;
  std::string_view TranslateText(std::string_view text) const;

  // --- Analytics over a channel's picture (metadata_drawing.cpp); the pass calls them.

  // Its metadata, while that belongs to the picture shown.
  void DrawMetadata(int index);
  // Its newest box list, while that belongs to the picture shown.
  void DrawMetaFrame(int index);

 private:
  // The cells of the current layout: the squares of its grid and the slot order of the cells.
  struct Grid {
    int rows = 0;
    int cols = 0;
    int count = 0;
    int pageStart = 0;
    std::vector<CCell> squares;
    std::array<CCell*, kCellCount> slots{};

    // The cell in the slot; null for a slot outside the layout.
    CCell* Cell(int slot) const;
    // The position whose channel the slot shows.
    int PositionOf(int slot) const;
  };

  // Which channel each position shows.
  struct ChannelTable {
    std::array<int, kCellCount> positions{};

    ChannelTable() { positions.fill(-1); }
    // The channel at the position; -1 for none and for a position outside 0..99.
    int ChannelAt(int position) const;
    void Bind(int position, int channel);
    // Nothing for a position outside 0..99.
    void Unbind(int position);
  };

  // What is drawn around and over the cells: the borders and the cell that blinks, the host's
  // selection rectangles, the clock, the texts over each cell and their translations.
  struct Chrome {
    BorderStyle borders;
    int selectedPosition = -1;
    SelectionState selection;
    ClockSettings clock;
    uint32_t textFlags = kOsdDefault;
    SecondLineMode secondLineMode = SecondLineMode::TopLeft;
    bool ptzMarker = true;
    std::array<std::string, kCornerTextCount> cornerTexts;
    std::map<std::string, std::string, std::less<>> translations;

    // The channel's text in that corner (0 top left, 1 top right, 2 bottom left, 3 bottom right).
    const std::string& CornerText(int channel, int corner) const;
    // The host's translation of a text of the display's own, or the text itself.
    std::string_view Translate(std::string_view text) const;
  };

  // What the render pass reads of the layout: the grid, the position table and the chrome, through
  // const references, so that drawing cannot change them.
  struct RenderView {
    const Grid& grid;
    const ChannelTable& table;
    const Chrome& chrome;

    // The channel that the cell in the slot shows, -1 for none.
    int ChannelOfSlot(int slot) const;
  };

  // The channels by the settings text they were last opened on and by the camera name they show.
  struct ChannelNames {
    std::unordered_map<std::string, int> settings;
    std::map<std::string, std::vector<int>> cameras;

    // Files the channel under both, in place of the channel opened on that settings text before.
    void File(const std::string& settingsText, const std::string& camera, int channel);
    void Forget(const std::string& settingsText, const std::string& camera, int channel);
  };

  void Reset();
  RenderView View() const REQUIRES(layoutLock_) { return {grid_, table_, chrome_}; }
  void ReleaseRenderer() REQUIRES(layoutLock_);
  void LoadBuiltInLayouts() REQUIRES(layoutLock_);
  IDirect3D* SurfaceOwner() const REQUIRES(layoutLock_);
  // Uploads the picture into the channel's cell; a worker's result only while the channel is
  // still at the generation it was made in.
  bool UploadPicture(int channel, const ChannelPicture& picture,
                     std::optional<uint32_t> generation);
  // True when the picture went to the channel's dewarping worker.
  bool QueueForDewarping(int channel, const ChannelPicture& picture);
  // The dewarping worker's result callback: shows the unwrapped picture and renders.
  static void OnDewarped(const DewarpJob& job, std::span<const uint8_t> output, uint32_t width,
                         uint32_t height);
  void StoreDewarpMode(const CChannel& target, uint32_t mode);
  int ChannelOfSlot(int slot) const REQUIRES(layoutLock_);
  CCell* ChannelCellLocked(int channel) const REQUIRES(layoutLock_);
  void UnbindCells() REQUIRES(layoutLock_);
  void BindCells() REQUIRES(layoutLock_);
  RECT ClientRect() const REQUIRES(layoutLock_);

  // render_pass.cpp
  void DrawPictures() REQUIRES(layoutLock_);
  void DrawPicture(const CCell& cell, CChannel& channel) REQUIRES(layoutLock_);
  void DrawImageOrBackground(const CCell& cell, ImageHandle image) REQUIRES(layoutLock_);
  void DrawOverlays(int slot, std::vector<int>& eventSlots, int& focusSlot) REQUIRES(layoutLock_);
  void DrawChannelOverlays(const CCell& cell, int index) REQUIRES(layoutLock_);
  void DrawTexts(int slot) REQUIRES(layoutLock_);
  void DrawStatusText(const CCell& cell, CChannel& channel) REQUIRES(layoutLock_);
  void DrawPtzControls(int slot, const CCell& cell) REQUIRES(layoutLock_);

  mutable CLock layoutLock_ ACQUIRED_BEFORE(listLock_);
  std::shared_ptr<IDirect3D> renderer_ GUARDED_BY(layoutLock_);
  RendererSource rendererSource_ GUARDED_BY(layoutLock_);
  std::shared_ptr<const IWindowSystem> windows_ GUARDED_BY(layoutLock_);
  HWND window_ GUARDED_BY(layoutLock_) = nullptr;
  LayoutRecord previous_ GUARDED_BY(layoutLock_);
  LayoutRecord current_ GUARDED_BY(layoutLock_);
  Grid grid_ GUARDED_BY(layoutLock_);
  ChannelTable table_ GUARDED_BY(layoutLock_);
  Chrome chrome_ GUARDED_BY(layoutLock_);
  int focusedPosition_ GUARDED_BY(layoutLock_) = 0;
  PtzDisplay ptz_ GUARDED_BY(layoutLock_);
  Argb background_ GUARDED_BY(layoutLock_) = kBackground;
  EditState edit_ GUARDED_BY(layoutLock_);
  bool drawWhileConnecting_ GUARDED_BY(layoutLock_) = false;
  bool defaultKeepAspect_ GUARDED_BY(layoutLock_) = false;
  bool resetOnSingleCell_ GUARDED_BY(layoutLock_) = false;
  bool forceDirect3D9_ GUARDED_BY(layoutLock_) = false;
  bool hideMarkedObjects_ GUARDED_BY(layoutLock_) = false;
  std::optional<POINT> thermalCursor_ GUARDED_BY(layoutLock_);
  DisplayEventCallback eventCallback_ GUARDED_BY(layoutLock_) = nullptr;
  void* eventUser_ GUARDED_BY(layoutLock_) = nullptr;
  DewarpStore dewarpStore_ GUARDED_BY(layoutLock_);
  std::shared_ptr<DataContext> dataContext_ GUARDED_BY(layoutLock_);
  CXmlCfg layouts_ GUARDED_BY(layoutLock_);
  ImageHandle noVideoImage_ GUARDED_BY(layoutLock_) = nullptr;
  ImageHandle videoLossImage_ GUARDED_BY(layoutLock_) = nullptr;

  mutable CLock listLock_;
  ChannelNames names_ GUARDED_BY(listLock_);

  std::array<CChannel, kChannelCount> channels_;
};

}  // namespace corvana
