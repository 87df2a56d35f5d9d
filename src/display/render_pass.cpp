// Composing one frame of the host's window: the pictures of the cells, then in the 2-D phase
// their overlays, borders, status texts, captions, PTZ controls and corner texts, then the
// presentation.

#include <array>
#include <chrono>

#include "display/layout_list.h"
#include "foundation/text/date_time.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr int kStatusFont = 4;
constexpr int kTextFont = 1;
constexpr LONG kTextInset = 7;

constexpr uint32_t kTopLeft = 0;
constexpr uint32_t kCentred = kTextCenter | kTextVCenter;
constexpr uint32_t kBottomLeft = kTextBottom;
constexpr uint32_t kBottomRight = kTextRight | kTextBottom;

struct CornerPlace {
  uint32_t flag;
  uint32_t format;
};
constexpr std::array<CornerPlace, kCornerCount> kCornerTexts = {{
    {kOsdTopLeftText, kTopLeft},
    {kOsdTopRightText, kTextRight},
    {kOsdBottomLeftText, kBottomLeft},
    {kOsdBottomRightText, kBottomRight},
}};

constexpr std::string_view kStatusTexts[] = {"Connecting", "Connect Failed", "Unauthorized",
                                             "Invalid Address", "Video Loss"};

constexpr Argb kAlarmColour = 0xFFFF0000;
constexpr LONG kAlarmInset = 7;
constexpr float kAlarmRadius = 5.0F;

constexpr Argb kPtzColour = 0xFF1EC0B3;
constexpr Argb kDragLineColour = 0xFFFF0000;
constexpr float kDragLineWidth = 4;
constexpr std::array<int, 3> kArrowSizes = {18, 26, 34};
constexpr int kArrowMargin = 20;
constexpr int kHorizontalArrows = 3;
constexpr int kVerticalArrows = 2;
constexpr LONG kPtzMarkerWidth = 15;

constexpr Argb kEditColour = 0xFF0000FF;
constexpr float kEditWidth = 2;
constexpr Argb kSelectionColour = 0xFFFF0000;

constexpr auto kBlinkPhase = std::chrono::milliseconds(500);

constexpr LONG kClockMarginX = 24;
constexpr LONG kClockMarginY = 20;
constexpr LONG kClockWidth = 170;
constexpr LONG kClockHeight = 24;
constexpr float kClockRadius = 4.0F;
constexpr Argb kClockColour = 0x800A0A0A;

bool HasNegativeEdge(const RECT& rect) {
  return rect.left < 0 || rect.top < 0 || rect.right < 0 || rect.bottom < 0;
}

}  // namespace

bool CLayoutList::Render() {
  const Guard guard(layoutLock_);
  const RenderView view = View();
  // A host's callback may let the renderer go in the middle of the frame; this one stays.
  const std::shared_ptr<IDirect3D> renderer = renderer_;
  // One question to the window system per frame: a window gone by the presentation makes that
  // fail, which the renderer reports.
  const auto client = windows_ ? windows_->ClientRect(window_) : std::nullopt;
  if (!renderer || !client) return true;
  const HRESULT test = renderer->TestDevice();
  if (test < 0) {
    renderer->RecoverDevice(test, window_, background_);
    return true;
  }
  renderer->Clear(background_);
  renderer->BeginFrame();
  DrawPictures();
  renderer->EndFrame();
  DrawClock(view.chrome.clock.position, ClockPhase::UnderTwoD);

  if (renderer->Begin2D() != 0) {
    renderer->DrawRenderTarget();
    std::vector<int> eventSlots;
    int focusSlot = -1;
    for (int slot = 0; slot < view.grid.count; ++slot) DrawOverlays(slot, eventSlots, focusSlot);
    // Wide borders overlap their neighbours, so the marked ones are drawn again on top.
    if (view.chrome.borders.width > 1) {
      for (const int slot : eventSlots) DrawCellBorder(slot, BorderState::Event);
      if (focusSlot >= 0) DrawCellBorder(focusSlot, BorderState::Focused);
    }
    for (int slot = 0; slot < view.grid.count && view.grid.Cell(slot) != nullptr; ++slot)
      DrawTexts(slot);
    DrawClock(view.chrome.clock.position, ClockPhase::TwoD);
    FireEvent(DisplayEventCode::FrameComposed, reinterpret_cast<intptr_t>(renderer.get()),
              reinterpret_cast<intptr_t>(window_));
    renderer->End2D();
  }

  const HRESULT presented = renderer->Present(&*client);
  if (presented < 0) renderer->RecoverDevice(presented, window_, background_);
  return true;
}

void CLayoutList::DrawPictures() {
  const RenderView view = View();
  for (int slot = 0; slot < view.grid.count; ++slot) {
    const CCell* cell = view.grid.Cell(slot);
    if (cell == nullptr) break;
    const int index = view.ChannelOfSlot(slot);
    if (index < 0 || !Channel(index).active) {
      DrawImageOrBackground(*cell, noVideoImage_);
      continue;
    }
    CChannel& channel = Channel(index);
    if (channel.Status(cell->highStream) == ChannelStatus::VideoLoss) {
      DrawImageOrBackground(*cell, videoLossImage_);
    } else if (channel.connecting && !drawWhileConnecting_) {
      // A renderer that keeps its picture layer between frames would still show the last one.
      renderer_->FillCellBackground(&cell->rect, background_);
    } else {
      DrawPicture(*cell, channel);
    }
  }
}

void CLayoutList::DrawPicture(const CCell& cell, CChannel& channel) {
  const Guard lock(channel.PictureLock());
  CellObject* const handle = channel.Cell();
  // Without a picture object there is nothing to draw: what a renderer kept of the last picture
  // belongs to a stream that has gone.
  if (renderer_->HasSurface(handle) == 0) {
    renderer_->FillCellBackground(&cell.rect, background_);
    return;
  }
  if (cell.zoom) {
    renderer_->DrawCellZoomed(handle, &cell.source, &cell.overview, &cell.rect);
    return;
  }
  RECT target = cell.rect;
  if (channel.keepAspect) {
    renderer_->FillCellBackground(&cell.rect, background_);
    target = FitPicture(cell.rect, channel.Picture());
  }
  renderer_->BlitCell(handle, &target);
}

void CLayoutList::DrawImageOrBackground(const CCell& cell, ImageHandle image) {
  if (image != nullptr) {
    renderer_->DrawImage(cell.options, image, &cell.rect);
  } else {
    renderer_->FillCellBackground(&cell.rect, background_);
  }
}

void CLayoutList::DrawOverlays(int slot, std::vector<int>& eventSlots, int& focusSlot) {
  const RenderView view = View();
  const CCell* cell = view.grid.Cell(slot);
  const int position = view.grid.PositionOf(slot);
  BorderState state = BorderState::Normal;
  if (view.chrome.selectedPosition >= 0 && view.chrome.selectedPosition == position) {
    state = BorderState::Selected;
  } else if (focusedPosition_ == position) {
    state = BorderState::Focused;
    focusSlot = slot;
  } else if (cell != nullptr && cell->event) {
    state = BorderState::Event;
    eventSlots.push_back(slot);
  }
  if (cell != nullptr) {
    const int index = view.ChannelOfSlot(slot);
    if (index >= 0 && Channel(index).active && !Channel(index).connecting && !cell->zoom) {
      DrawChannelOverlays(*cell, index);
    }
    if (edit_.slot == slot && edit_.points.size() > 2) {
      renderer_->DrawPolyline(static_cast<int>(edit_.points.size()), edit_.points.data(),
                              kEditColour, kEditWidth);
    }
  }
  DrawCellBorder(slot, state);
}

void CLayoutList::DrawChannelOverlays(const CCell& cell, int index) {
  CChannel& channel = Channel(index);
  CellObject* const handle = channel.Cell();
  const CCell* own = ChannelCellLocked(index);
  const RECT& itemRect = own != nullptr ? own->rect : cell.rect;
  const bool polylinesOnly = renderer_->GetKind() == RendererKind::Direct3D9;
  const uint32_t mask = channel.ItemMask();
  std::array<POINT, OverlayItem::kMaxPoints> points{};
  std::optional<OverlayStyle> shared;
  for (int item = 0; item < kOverlayItemCount; ++item) {
    if ((mask & (1U << item)) == 0 || item == edit_.item) continue;
    COLORREF colour = 0;
    const int count = channel.GetItemPoints(item, points, colour, itemRect);
    const auto style = channel.GetItemStyle(item);
    if (count < 0 || !style) continue;
    const auto width = static_cast<float>(style->width);
    switch (polylinesOnly ? OverlayMode::Polyline : style->mode) {
      case OverlayMode::FilledPolygon:
        renderer_->FillCellPolygon(handle, item, count, points.data(),
                                   ArgbOf(style->lineColour, style->lineAlpha),
                                   ArgbOf(style->fillColour, style->fillAlpha), width);
        break;
      case OverlayMode::SharedPolygon:
        renderer_->SetCellPolygon(handle, item, count, points.data());
        if (!shared) shared = style;
        break;
      case OverlayMode::Polyline:
        renderer_->DrawPolyline(count, points.data(), ArgbOf(style->lineColour), width);
        break;
    }
  }
  if (shared) {
    renderer_->DrawPolygon(handle, &cell.rect, ArgbOf(shared->lineColour, shared->lineAlpha),
                           ArgbOf(shared->fillColour, shared->fillAlpha),
                           static_cast<float>(shared->width));
  }
  RECT mark{};
  COLORREF markColour = 0;
  if (GetMarkRect(index, mark, markColour)) {
    const POINT corners[] = {{mark.left, mark.top},
                             {mark.right, mark.top},
                             {mark.right, mark.bottom},
                             {mark.left, mark.bottom},
                             {mark.left, mark.top}};
    renderer_->DrawPolyline(static_cast<int>(std::size(corners)), corners, ArgbOf(markColour),
                            renderer_->HasThinLines() ? 1 : 2);
  }
  DrawMetadata(index);
  DrawMetaFrame(index);
  DrawCellOverlay(index);
}

void CLayoutList::DrawTexts(int slot) {
  const RenderView view = View();
  const CCell& cell = *view.grid.Cell(slot);
  const int index = view.ChannelOfSlot(slot);
  if (index < 0) return;
  RECT text = Shrunk(cell.rect, kTextInset);
  if (HasNegativeEdge(text)) return;
  CChannel& channel = Channel(index);
  CellObject* const handle = channel.Cell();
  DrawStatusText(cell, channel);

  const bool idle =
      !channel.connecting && channel.Status(cell.highStream) == ChannelStatus::Connecting;
  const bool captions =
      (view.chrome.textFlags & (kOsdChannelNumber | kOsdSourceName | kOsdCaption)) != 0;
  const std::string secondLine = captions ? channel.GetSecondLine() : std::string();
  if ((view.chrome.textFlags & (kOsdChannelNumber | kOsdSourceName)) != 0) {
    std::string line = (view.chrome.textFlags & kOsdChannelNumber) != 0
                           ? FormatString("%02dCH ", index + 1)
                           : std::string();
    if ((view.chrome.textFlags & kOsdSourceName) != 0) line += channel.GetSourceName();
    if (!secondLine.empty() && view.chrome.secondLineMode == SecondLineMode::TopLeft) {
      line += "\r\n" + secondLine;
    }
    renderer_->DrawCellText(handle, kTextFont, &text, line, kTopLeft, kTextOutlined,
                            kTextNoLockAsked);
  }
  if ((view.chrome.textFlags & kOsdCaption) != 0) {
    std::string caption = channel.GetCaption();
    if (!secondLine.empty() && view.chrome.secondLineMode == SecondLineMode::BottomLeft) {
      caption += "  " + secondLine;
    }
    renderer_->DrawCellText(handle, kTextFont, &text, caption, kBottomLeft, kTextOutlined,
                            kTextNoLockAsked);
  }
  if ((view.chrome.textFlags & kOsdPictureSize) != 0) {
    const PictureSize picture = channel.Picture();
    std::string size = FormatString("%ux%u", picture.width, picture.height);
    if (renderer_->IsHardwareFrame(handle) != 0) size += " HW";
    renderer_->DrawCellText(handle, kTextFont, &text, size, kBottomRight, kTextOutlined,
                            kTextNoLockAsked);
  }
  if ((view.chrome.textFlags & kOsdAlarm) != 0 && channel.active && channel.alarm && idle) {
    renderer_->FillCircle({text.right - kAlarmInset, text.top + kAlarmInset}, kAlarmRadius,
                          kAlarmColour);
  }
  if ((view.chrome.textFlags & kOsdPtz) != 0 && channel.IsPtzDevice()) {
    if (idle) DrawPtzControls(slot, cell);
    text.right -= kPtzMarkerWidth;
    if (view.chrome.ptzMarker)
      renderer_->DrawCellText(handle, kTextFont, &text, "P", kTextRight, kTextOutlined,
                              kTextNoLockAsked);
  }
  for (int corner = 0; corner < kCornerCount; ++corner) {
    const CornerPlace& place = kCornerTexts[static_cast<size_t>(corner)];
    const std::string& value = view.chrome.CornerText(index, corner);
    if ((view.chrome.textFlags & place.flag) == 0 || value.empty()) continue;
    renderer_->DrawCellText(handle, kTextFont, &text, value, place.format, kTextOutlined,
                            kTextNoLockAsked);
  }
}

void CLayoutList::DrawStatusText(const CCell& cell, CChannel& channel) {
  const ChannelStatus status = channel.Status(cell.highStream);
  const auto index = static_cast<size_t>(status);
  if (index >= std::size(kStatusTexts)) return;
  if (status == ChannelStatus::Connecting && !channel.connecting) return;
  if (status == ChannelStatus::VideoLoss && videoLossImage_ != nullptr) return;
  renderer_->FillCellBackground(&cell.rect, background_);
  renderer_->DrawCellText(channel.Cell(), kStatusFont, &cell.rect,
                          TranslateText(kStatusTexts[index]), kCentred, kTextOutlined,
                          kTextNoLockAsked);
}

void CLayoutList::DrawPtzControls(int slot, const CCell& cell) {
  const RenderView view = View();
  if (ptz_.mode == PtzMode::DragLine) {
    if (ptz_.dragSlot == slot) {
      renderer_->DrawLine(ptz_.dragFrom, ptz_.dragTo, kDragLineColour, kDragLineWidth);
    }
    return;
  }
  if (ptz_.mode != PtzMode::Arrows) return;
  if (!IsSingleCellLayout() && focusedPosition_ != view.grid.PositionOf(slot)) return;
  const auto cursor = windows_->CursorInClient(window_);
  if (!cursor || !Contains(cell.rect, *cursor)) return;
  const RECT& rect = cell.rect;
  const LONG cx = rect.left + Width(rect) / 2;
  const LONG cy = rect.top + Height(rect) / 2;
  renderer_->DrawLine({cx, rect.top}, {cx, rect.bottom}, kPtzColour, 1);
  renderer_->DrawLine({rect.left, cy}, {rect.right, cy}, kPtzColour, 1);
  const int horizontalStep = (Width(rect) / 2 - kArrowMargin) / kHorizontalArrows;
  for (int direction = 0; direction < 2; ++direction) {
    const int sign = direction == 0 ? -1 : 1;
    for (int i = 0; i < kHorizontalArrows; ++i) {
      renderer_->DrawHorizontalArrow(cx + sign * (i + 1) * horizontalStep, cy,
                                     kArrowSizes[static_cast<size_t>(i)], direction, kPtzColour);
    }
  }
  const int verticalStep = (Height(rect) / 2 - kArrowMargin) / kVerticalArrows;
  for (int direction = 0; direction < 2; ++direction) {
    const int sign = direction == 0 ? -1 : 1;
    for (int i = 0; i < kVerticalArrows; ++i) {
      renderer_->DrawVerticalArrow(cx, cy + sign * (i + 1) * verticalStep,
                                   kArrowSizes[static_cast<size_t>(i)], direction, kPtzColour);
    }
  }
}

bool CLayoutList::DrawCellBorder(int slot, BorderState state) {
  const RenderView view = View();
  const BorderStyle& borders = view.chrome.borders;
  const SelectionState& selection = view.chrome.selection;
  const CCell* cell = view.grid.Cell(slot);
  if (!borders.enabled || cell == nullptr || !renderer_) return true;
  const auto drawSelection = [renderer = renderer_.get()](const RECT& rect) {
    if (!IsEmpty(rect)) renderer->DrawRect(&rect, kSelectionColour, 1);
  };
  if (selection.zoomMode) {
    if (selection.zoomDragActive && selection.zoomDragSlot == slot) {
      drawSelection(selection.rect);
    }
    drawSelection(cell->overviewSource);
  } else if (selection.rubberBandActive && selection.rubberBandSlot == slot) {
    drawSelection(selection.rect);
  }

  const float width =
      static_cast<float>(borders.width) + (state == BorderState::Selected ? 1.0F : 0.0F);
  RECT rect{cell->rect.left, cell->rect.top, cell->rect.right - 1, cell->rect.bottom - 1};
  Argb colour = 0;
  switch (state) {
    case BorderState::Normal: colour = borders.normal; break;
    case BorderState::Selected: {
      const auto phase =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Now().time_since_epoch()) /
          kBlinkPhase;
      colour = phase % 2 != 0 ? borders.normal : borders.blink;
      break;
    }
    case BorderState::Focused:
      if (borders.focusHighlight || IsSingleCellLayout()) {
        colour = borders.focus;
        rect = KeepStrokeInside(rect, renderer_->GetKind());
      } else {
        colour = borders.normal;
      }
      break;
    case BorderState::Event: colour = borders.event; break;
  }
  renderer_->DrawRect(&rect, colour | kOpaque, width);
  return true;
}

void CLayoutList::DrawClock(int position, ClockPhase phase) {
  const RenderView view = View();
  if (position == 0 || !view.chrome.clock.shown || !renderer_) return;
  const RECT rect = GetClockRect(position);
  // Direct3D 9 draws the box under the 2-D phase, Direct3D 11 draws it in that phase.
  const bool direct3D9 = renderer_->GetKind() == RendererKind::Direct3D9;
  if (phase == (direct3D9 ? ClockPhase::UnderTwoD : ClockPhase::TwoD)) {
    renderer_->FillRoundRect(&rect, kClockRadius, kClockColour);
  }
  if (phase == ClockPhase::TwoD) {
    const std::string now = FormatDateTime(ToLocalTime(Clock::WallNow()), true);
    renderer_->DrawText(kTextFont, &rect, now, kCentred, kTextNotOutlined, kTextNoLockAsked);
  }
}

RECT CLayoutList::GetClockRect(int position) const {
  const Guard guard(layoutLock_);
  const RECT client = ClientRect();
  RECT rect{client.left + kClockMarginX, client.top + kClockMarginY, client.right - kClockMarginX,
            client.bottom - kClockMarginY};
  const LONG centredLeft = rect.left + (Width(rect) - kClockWidth) / 2;
  switch (position) {
    case 1: return {rect.left, rect.top, rect.left + kClockWidth, rect.top + kClockHeight};
    case 2: return {centredLeft, rect.top, centredLeft + kClockWidth, rect.top + kClockHeight};
    case 3: return {rect.right - kClockWidth, rect.top, rect.right, rect.top + kClockHeight};
    case 4: return {rect.left, rect.bottom - kClockHeight, rect.left + kClockWidth, rect.bottom};
    case 5:
      return {centredLeft, rect.bottom - kClockHeight, centredLeft + kClockWidth, rect.bottom};
    case 6: return {rect.right - kClockWidth, rect.bottom - kClockHeight, rect.right, rect.bottom};
    default: return rect;
  }
}

std::string_view CLayoutList::TranslateText(std::string_view text) const {
  const Guard guard(layoutLock_);
  return chrome_.Translate(text);
}

const std::string& CLayoutList::Chrome::CornerText(int channel, int corner) const {
  return cornerTexts[static_cast<size_t>(channel) * kCornerCount + static_cast<size_t>(corner)];
}

std::string_view CLayoutList::Chrome::Translate(std::string_view text) const {
  const auto found = translations.find(text);
  if (found == translations.end()) return text;
  return found->second;
}

}  // namespace corvana
