/*
 * Holds a channel's state in two ways: text, overlay items and metadata sit behind the text lock
 * and are handed out as copies or shared pointers, while picture size, status and the switches are
 * atomics that need no lock. OnPicture records what an upload delivered; Reset, Clear and
 * SetDewarpMode withdraw it, and they advance the generation before they wait for the picture
 * lock. A caller must therefore not hold the text lock when calling these three.
 */
#include "display/channel.h"

#include <utility>

#include "display/channel_dewarping.h"
#include "foundation/text/strings.h"
#include "foundation/text/tokens.h"

namespace corvana {
namespace {

constexpr std::string_view kPtzDeviceTypes[] = {"PTZ", "Video Server"};

// The whole value must match, in either case: "ptz" counts, "PTZ camera" does not.
bool NamesPtzDevice(const CTokenList& settings) {
  const std::string_view type = settings.Value("DeviceType");
  for (const std::string_view ptz : kPtzDeviceTypes) {
    if (EqualsIgnoreCase(type, ptz)) return true;
  }
  return false;
}

// With status 0x00020001 the high stream gets 2 and the low stream gets 1.
uint32_t HalfOf(uint32_t status, bool high) { return high ? status >> 16 : status & 0xFFFF; }

}  // namespace

// The worker just stores the reference here and runs no thread before its Start, so it doesn't
// matter that later members are not yet constructed.
CChannel::CChannel() : dewarping_(std::make_unique<ChannelDewarping>(*this)) {}

// The worker goes first, while the state that its callback reads is whole.
CChannel::~CChannel() { dewarping_.reset(); }

// Swaps red and blue, since a COLORREF keeps red lowest and ARGB keeps blue lowest: 0x0000FF with
// alpha 0x80 becomes 0x80FF0000.
Argb ArgbOf(COLORREF colour, uint8_t alpha) {
  const uint32_t red = colour & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = (colour >> 16) & 0xFF;
  return uint32_t{alpha} << 24 | red << 16 | green << 8 | blue;
}

void CChannel::SetSettings(std::string_view text) {
  // Parsed before the lock is taken, so readers wait for the assignments alone. The text and the
  // values drawn from it then change in one locked step.
  const CTokenList pairs = CTokenList::FromOptions(text);
  const Guard guard(textLock_);
  settings_ = text;
  ptzDevice_ = NamesPtzDevice(pairs);
  numbers_.dbIndex = pairs.Number("DBIndex");
  numbers_.kvtNo = pairs.Number("KVTNo");
  numbers_.kvtChannel = pairs.Number("KVTChannel");
  numbers_.cameraId = pairs.Number("CameraID");
}

std::string CChannel::GetSettings() const {
  const Guard guard(textLock_);
  return settings_;
}

ChannelNumbers CChannel::GetNumbers() const {
  const Guard guard(textLock_);
  return numbers_;
}

bool CChannel::IsPtzDevice() const {
  const Guard guard(textLock_);
  return ptzDevice_;
}

std::string CChannel::GetSourceName() const {
  const Guard guard(textLock_);
  return sourceName_;
}

std::string CChannel::GetCaption() const {
  const Guard guard(textLock_);
  return caption_;
}

std::string CChannel::GetSecondLine() const {
  const Guard guard(textLock_);
  return secondLine_;
}

void CChannel::SetSourceName(std::string_view text) {
  const Guard guard(textLock_);
  sourceName_ = text;
}

void CChannel::SetCaption(std::string_view text) {
  const Guard guard(textLock_);
  caption_ = text;
}

void CChannel::SetSecondLine(std::string_view text) {
  const Guard guard(textLock_);
  secondLine_ = text;
}

SYSTEMTIME CChannel::GetPictureTime() const {
  const Guard guard(textLock_);
  return pictureTime_;
}

// Both callers hold the picture lock, which keeps the surface from going away during an upload or
// a draw. Without a renderer the surface stays and just the recorded size drops to 0 x 0.
void CChannel::ReleasePicture(IDirect3D* releaseOn) {
  if (releaseOn != nullptr && releaseOn->HasSurface(cell_) != 0) {
    releaseOn->ReleaseCellSurface(cell_);
  }
  pictureWidth_ = 0;
  pictureHeight_ = 0;
}

void CChannel::Reset(bool keepItems, IDirect3D* releaseOn) {
  NewGeneration();
  const Guard picture(pictureLock_);
  const Guard text(textLock_);
  ReleasePicture(releaseOn);
  caption_.clear();
  pictureTime_ = {};
  // Keeping the items also keeps their mask and grid; without the grid size GetItemPoints would
  // refuse every item.
  if (!keepItems) {
    items_ = {};
    itemMask_ = 0;
    itemGridWidth_ = 0;
    itemGridHeight_ = 0;
  }
  pendingFrame_.reset();
  currentFrame_.reset();
  // The version is not touched here, so CopyMetadata can still return a value afterwards, with no
  // items in it.
  meta_.GetItems().clear();
}

void CChannel::Clear(IDirect3D* releaseOn, bool keepAspectByDefault) {
  // Stored directly, because SetDewarpMode takes the picture lock itself. As there, the mode
  // changes before the generation does.
  dewarpMode = 0;
  NewGeneration();
  const Guard picture(pictureLock_);
  const Guard text(textLock_);
  status_ = 0;
  connecting = false;
  sourceName_.clear();
  caption_.clear();
  alarm = false;
  // The slot and position belong to the layout lock, so the caller must hold it, in addition to
  // the locks taken here.
  cellSlot = -1;
  position = -1;
  settings_.clear();
  ptzDevice_ = false;
  // Just the request: waiting here could stall on a worker whose callback wants the picture lock
  // held above.
  dewarping_->BeginStop();
  mark_.marked = false;
  pictureTime_ = {};
  keepAspect = keepAspectByDefault;
  ReleasePicture(releaseOn);
}

bool CChannel::SetOverlayItem(int index, OverlayItem item) {
  // The point limit is enforced on entry because GetItemPoints writes into a span of exactly that
  // size.
  if (index < 0 || index >= kOverlayItemCount || item.points.size() > OverlayItem::kMaxPoints) {
    return false;
  }
  const Guard guard(textLock_);
  items_[static_cast<size_t>(index)] = std::move(item);
  return true;
}

// Bit n of the mask shows item n, so an item that was set stays hidden until its bit is. Points
// are stored in grid units, so a new grid size moves the existing items too.
void CChannel::SetOverlayItems(uint32_t mask, int gridWidth, int gridHeight) {
  const Guard guard(textLock_);
  itemMask_ = mask;
  itemGridWidth_ = gridWidth;
  itemGridHeight_ = gridHeight;
}

uint32_t CChannel::ItemMask() const {
  const Guard guard(textLock_);
  return itemMask_;
}

std::optional<OverlayStyle> CChannel::GetItemStyle(int index) const {
  if (index < 0 || index >= kOverlayItemCount) return std::nullopt;
  const Guard guard(textLock_);
  return items_[static_cast<size_t>(index)].style;
}

// On -1 neither the points nor the colour are written. A shown item without points returns 0,
// which is not a refusal.
int CChannel::GetItemPoints(int index, std::span<POINT, OverlayItem::kMaxPoints> points,
                            COLORREF& colour, const RECT& rect) const {
  const Guard guard(textLock_);
  if (index < 0 || index >= kOverlayItemCount || itemGridWidth_ < 1 || itemGridHeight_ < 1) {
    return -1;
  }
  const OverlayItem& item = items_[static_cast<size_t>(index)];
  if (item.points.size() > OverlayItem::kMaxPoints || (itemMask_ & (1U << index)) == 0) return -1;
  const int64_t width = rect.right - rect.left;
  const int64_t height = rect.bottom - rect.top;
  for (size_t i = 0; i < item.points.size(); ++i) {
    // The product is formed in 64 bits before the division, so large coordinates don't overflow
    // and precision isn't lost early. In a grid 100 wide and a rectangle from 50 to 450, x = 25
    // gives 50 + 25 * 400 / 100 = 150.
    points[i] = {static_cast<LONG>(rect.left + item.points[i].x * width / itemGridWidth_),
                 static_cast<LONG>(rect.top + item.points[i].y * height / itemGridHeight_)};
  }
  colour = item.style.lineColour;
  return static_cast<int>(item.points.size());
}

void CChannel::SetMarkedRect(const MarkedRect& mark) {
  const Guard guard(textLock_);
  mark_ = mark;
}

// Rectangle and grid size are read under one lock, so the caller scales the mark by the grid that
// was in force with it.
MarkedRect CChannel::GetMarkedRect(int& gridWidth, int& gridHeight) const {
  const Guard guard(textLock_);
  gridWidth = itemGridWidth_;
  gridHeight = itemGridHeight_;
  return mark_;
}

void CChannel::SetMetadata(CJXWMeta meta, int64_t time) {
  const Guard guard(textLock_);
  meta_ = std::move(meta);
  metaTime_ = time;
}

std::optional<TimedMeta> CChannel::CopyMetadata() const {
  const Guard guard(textLock_);
  if (meta_.GetVersion().empty()) return std::nullopt;
  return TimedMeta{meta_, metaTime_};
}

void CChannel::SetMetaFrame(std::shared_ptr<const MetaFrame> frame, int64_t time) {
  const Guard guard(textLock_);
  pendingFrame_ = std::move(frame);
  frameTime_ = time;
}

std::shared_ptr<const MetaFrame> CChannel::PendingMetaFrame(int64_t& time) const {
  const Guard guard(textLock_);
  // Written even when no list is pending, and Reset leaves the old time in place, so test the
  // pointer before using the time.
  time = frameTime_;
  return pendingFrame_;
}

// Shared ownership lets the caller go on reading the list after the lock is released and a newer
// one has replaced it.
std::shared_ptr<const MetaFrame> CChannel::TakeMetaFrame() {
  const Guard guard(textLock_);
  if (pendingFrame_) currentFrame_ = pendingFrame_;
  return pendingFrame_;
}

void CChannel::OnPicture(PictureSize size, std::string_view caption, std::string_view secondLine,
                         const SYSTEMTIME& time) {
  pictureWidth_ = size.width;
  pictureHeight_ = size.height;
  // Clears both halves at once: a picture of either stream ends the status of both.
  status_ = 0;
  connecting = false;
  const Guard guard(textLock_);
  caption_ = caption;
  pictureTime_ = time;
  secondLine_ = secondLine;
}

void CChannel::SetDewarpMode(uint32_t mode) {
  // The mode first: a picture queued under the new generation is then made for the new mode.
  if (dewarpMode.exchange(mode) == mode) return;
  NewGeneration();
  // Waits out a result being uploaded, so that none of the old generation follows the change.
  const Guard picture(pictureLock_);
}

ChannelStatus CChannel::Status(bool highStream) const {
  return static_cast<ChannelStatus>(HalfOf(status_, highStream));
}

// Both halves go in with one atomic store, so a reader can't see one new and one old. The low
// value must fit in 16 bits, or its upper bits would mix into the high half.
void CChannel::SetStatus(ChannelStatus low, ChannelStatus high) {
  status_ = static_cast<uint32_t>(high) << 16 | static_cast<uint32_t>(low);
}

}  // namespace corvana
