// Binding channels to cells, feeding them pictures and keeping the host's dewarping records.

#include <algorithm>
#include <memory>
#include <optional>

#include "display/channel_dewarping.h"
#include "display/layout_list.h"
#include "foundation/text/strings.h"
#include "foundation/text/tokens.h"
#include "render/picture.h"

namespace corvana {
namespace {

std::string CameraNameOf(std::string_view settings) {
  return std::string(CTokenList::FromOptions(settings).Value("CameraName"));
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

// Takes out one entry for the channel and drops the camera with its last one, so no camera is left
// with an empty list. An unknown camera or channel changes nothing.
void RemoveFirst(std::map<std::string, std::vector<int>>& cameras, const std::string& camera,
                 int channel) {
  const auto found = cameras.find(camera);
  if (found == cameras.end()) return;
  auto& channels = found->second;
  const auto entry = std::find(channels.begin(), channels.end(), channel);
  if (entry != channels.end()) channels.erase(entry);
  if (channels.empty()) cameras.erase(found);
}

}  // namespace

// A settings text leads to one channel, the last one filed under it. If channel 2 holds a text and
// channel 5 is filed with the same one, previous is 2, the camera's list loses 2 and gains 5, and
// the text now leads to 5. Filing the same channel again removes its entry first, so it is not
// listed twice.
void CLayoutList::ChannelNames::File(const std::string& settingsText, const std::string& camera,
                                     int channel) {
  int previous = -1;
  if (const auto found = settings.find(settingsText); found != settings.end()) {
    previous = found->second;
    settings.erase(found);
  }
  settings[settingsText] = channel;
  RemoveFirst(cameras, camera, previous);
  auto& channels = cameras[camera];
  channels.push_back(channel);
  // ChannelsOfCamera hands this list out as it stands, so its ascending order is made here.
  std::sort(channels.begin(), channels.end());
}

void CLayoutList::ChannelNames::Forget(const std::string& settingsText, const std::string& camera,
                                       int channel) {
  settings.erase(settingsText);
  RemoveFirst(cameras, camera, channel);
}

// The pointer is not counted. Callers hold layoutLock_ while they use it, since the renderer is
// replaced and released under that lock.
IDirect3D* CLayoutList::SurfaceOwner() const {
  // A display that keeps drawing a connecting channel's last picture keeps its surface.
  return drawWhileConnecting_ ? nullptr : renderer_.get();
}

// Switching on only sets the flag; binding and naming are done by OpenChannel. Switching off
// undoes them: the cell's picture state, the names, the position's binding and then the channel's
// own contents.
bool CLayoutList::SetChannelActive(int channel, bool on) {
  if (!ValidChannel(channel)) return false;
  CChannel& target = Channel(channel);
  if (on) {
    target.active = true;
    return true;
  }
  {
    const Guard guard(layoutLock_);
    if (CCell* cell = ChannelCellLocked(channel)) {
      cell->picture = {};
      cell->zoom = false;
      cell->source = {};
      cell->overviewSource = {};
    }
    // The names are filed by this text, so it is read before Clear touches the channel.
    const std::string settings = target.GetSettings();
    {
      // Taken inside layoutLock_, as in OpenChannel. Taking the two in the opposite order
      // elsewhere could deadlock.
      const Guard list(listLock_);
      names_.Forget(settings, CameraNameOf(settings), channel);
      table_.Unbind(target.position);
    }
    target.active = false;
    target.Clear(SurfaceOwner(), defaultKeepAspect_);
  }
  // The worker was asked to stop under the locks; its last result may need them.
  target.Dewarping().FinishStop();
  return true;
}

// Works on channel 0 at position 0 whatever the settings say. The binding is made under both
// locks, while the dewarping mode found in the host's store is applied after they are released.
bool CLayoutList::OpenChannel(std::string_view settings) {
  constexpr int kChannel = 0;
  CChannel& channel = Channel(kChannel);
  std::shared_ptr<DewarpingChannel> record;
  {
    const Guard guard(layoutLock_);
    const Guard list(listLock_);
    // Position 0 is in a cell only when the page starts there.
    const int slot = -grid_.pageStart;
    // A page starting at position 0 gives slot 0; one starting at 4 gives -4, which is stored as
    // -1 for a channel in no cell.
    channel.cellSlot = slot >= 0 && slot < grid_.count ? slot : -1;
    channel.position = 0;
    channel.SetSettings(settings);
    table_.Bind(0, kChannel);
    names_.File(std::string(settings), CameraNameOf(settings), kChannel);
    channel.active = true;

    // Only a channel with a cell on the page has a rectangle to bind. The picture lock is taken
    // inside layoutLock_, the order Init and ReleaseRenderer use too.
    if (const CCell* cell = ChannelCellLocked(kChannel); cell != nullptr && renderer_) {
      const Guard picture(channel.PictureLock());
      renderer_->BindCellRect(channel.Cell(), &cell->rect);
    }

    const ChannelNumbers numbers = channel.GetNumbers();
    // A negative camera number has no record to look up. The host's function runs with both locks
    // held, so it must not wait for a thread that needs either.
    if (numbers.cameraId >= 0 && dewarpStore_.get != nullptr) {
      dewarpStore_.get(record, static_cast<uint32_t>(numbers.dbIndex), numbers.cameraId,
                       dewarpStore_.context);
    }
  }
  // Without the locks, which a dewarping worker being stopped may be waiting for.
  if (record) {
    // Angle and parameter go in before the mode, because setting the mode may start the worker
    // that uses them.
    channel.Dewarping().angle = static_cast<int32_t>(record->parameter1);
    channel.Dewarping().parameter = record->parameter2;
    SetDewarpModeByName(kChannel, record->modeName);
  }
  FireEvent(DisplayEventCode::ChannelOpened, 0, 0);
  return true;
}

// True means a new picture was uploaded and there is something to draw. A picture handed to the
// dewarping worker gives false, since OnDewarped uploads and renders the result later.
bool CLayoutList::OnFrame(int channel, const ChannelPicture& picture) {
  if (!ValidChannel(channel) || !Renderer()) return false;
  CChannel& target = Channel(channel);
  // An early way out, taken without the picture lock, that spares copying a picture from another
  // source. UploadPicture repeats the test under the lock, and that one decides.
  if (!EqualsIgnoreCase(target.GetSourceName(), picture.sourceName)) return false;
  if (QueueForDewarping(channel, picture)) return false;
  return UploadPicture(channel, picture, std::nullopt);
}

// Shared by direct pictures, which pass no generation, and by worker results, which pass the one
// their job was queued with. Sizes and captions change only after the upload has succeeded.
bool CLayoutList::UploadPicture(int channel, const ChannelPicture& picture,
                                std::optional<uint32_t> generation) {
  // The copy keeps the renderer object alive through the upload even if the list drops its own
  // reference meanwhile. It is fetched before the picture lock because Renderer takes layoutLock_.
  const std::shared_ptr<IDirect3D> renderer = Renderer();
  if (!renderer) return false;
  CChannel& target = Channel(channel);
  {
    const Guard lock(target.PictureLock());
    // The source may have changed while the lock was awaited, and a worker's result may have
    // been overtaken by a reset or a change of mode.
    if (!EqualsIgnoreCase(target.GetSourceName(), picture.sourceName)) return false;
    // A job queued at generation 7 is dropped here once the channel has moved on to 8.
    if (generation && *generation != target.PictureGeneration()) return false;
    if (renderer->UploadFrame(target.Cell(), picture.hardware ? 1 : 0, picture.data,
                              picture.size.width, picture.size.height, picture.rotation,
                              picture.colour) == 0) {
      return false;
    }
    target.OnPicture(picture.size, picture.caption, picture.secondLine, picture.time);
  }
  // Taken only now that the picture lock is released. Init and OpenChannel hold layoutLock_ while
  // they wait for a picture lock, so nesting them the other way round here could deadlock.
  const Guard guard(layoutLock_);
  if (CCell* cell = ChannelCellLocked(channel)) cell->picture = picture.size;
  return true;
}

// False leaves the picture to the caller, who uploads it undistorted by any worker. True means the
// worker has taken charge of it, even when its queue was full and the picture was dropped.
bool CLayoutList::QueueForDewarping(int channel, const ChannelPicture& picture) {
  CChannel& target = Channel(channel);
  // The generation before the mode, which changes first: a job never carries a newer generation
  // than the mode it was made under.
  const uint32_t generation = target.PictureGeneration();
  if (target.dewarpMode == 0 || picture.hardware || picture.data == nullptr) return false;
  CChannel::ChannelDewarping& worker = target.Dewarping();
  const size_t bytes = Yv12Bytes(picture.size);
  if (!worker.IsStarted() || bytes == 0) return false;

  auto job = std::make_unique<DewarpJob>();
  job->width = picture.size.width;
  job->height = picture.size.height;
  job->sourceName = picture.sourceName;
  job->caption = picture.caption;
  job->secondLine = picture.secondLine;
  const auto* data = static_cast<const uint8_t*>(picture.data);
  // The worker reads the picture after this call has returned, so the job owns a copy of the bytes
  // and does not point into the caller's buffer.
  job->picture.assign(data, data + bytes);
  job->colour = picture.colour;
  job->callback = &CLayoutList::OnDewarped;
  // A bare pointer to the list. The destructor stops the workers before anything is released, so a
  // job cannot call back into a destroyed list.
  job->context = this;
  job->channel = channel;
  job->generation = generation;
  job->rotation = picture.rotation;
  job->time = picture.time;
  {
    // Held only to read the cell's flag and released before the job is pushed.
    const Guard guard(layoutLock_);
    const CCell* cell = ChannelCellLocked(channel);
    job->highStream = cell != nullptr && cell->highStream;
  }
  // A full queue drops the picture; the worker is behind and shows a newer one soon.
  worker.Push(job);
  return true;
}

// Runs as the job's callback and turns the result back into a picture. The size is that of the
// output, not of the job, while captions, time and rotation come from the job. The picture points
// into output, which is enough because UploadPicture finishes with it before returning. Nobody
// waits for this result, so it renders by itself.
void CLayoutList::OnDewarped(const DewarpJob& job, std::span<const uint8_t> output, uint32_t width,
                             uint32_t height) {
  auto* list = static_cast<CLayoutList*>(job.context);
  if (list == nullptr || !ValidChannel(job.channel)) return;
  ChannelPicture picture;
  picture.data = output.data();
  picture.size = {width, height};
  picture.rotation = job.rotation;
  picture.colour = job.colour;
  picture.sourceName = job.sourceName;
  picture.caption = job.caption;
  picture.secondLine = job.secondLine;
  picture.time = job.time;
  if (list->UploadPicture(job.channel, picture, job.generation)) list->Render();
}

void CLayoutList::SetConnecting(int channel) {
  if (!ValidChannel(channel)) return;
  Channel(channel).connecting = true;
  ResetChannel(channel, true);
}

void CLayoutList::ResetChannel(int channel, bool keepItems) {
  if (!ValidChannel(channel)) return;
  const Guard guard(layoutLock_);
  Channel(channel).Reset(keepItems, SurfaceOwner());
}

void CLayoutList::SetDewarpMode(int channel, uint32_t mode) {
  // This bound also keeps the lookup of kDewarpModeNames in StoreDewarpMode within the table.
  if (!ValidChannel(channel) || mode >= kDewarpModeCount) return;
  CChannel& target = Channel(channel);
  // The worker runs before the channel sends it pictures and stops after it sends none; it is
  // waited for with no lock held, since its last result may need them.
  if (mode != 0) target.Dewarping().Start(channel);
  target.SetDewarpMode(mode);
  if (mode == 0) target.Dewarping().Stop();
  StoreDewarpMode(target, mode);
}

// Writes the mode into the host's record of the camera. An existing record changes its mode name
// only and keeps its two parameters; a missing one is created for a mode other than 0. Without a
// camera number or with any of the three functions absent, nothing is stored. The host's functions
// run under layoutLock_.
void CLayoutList::StoreDewarpMode(const CChannel& target, uint32_t mode) {
  const Guard guard(layoutLock_);
  const ChannelNumbers numbers = target.GetNumbers();
  const DewarpStore& store = dewarpStore_;
  if (numbers.cameraId < 0 || store.get == nullptr || store.put == nullptr ||
      store.commit == nullptr) {
    return;
  }
  const auto dbIndex = static_cast<uint32_t>(numbers.dbIndex);
  std::shared_ptr<DewarpingChannel> record;
  store.get(record, dbIndex, numbers.cameraId, store.context);
  const std::string_view name = kDewarpModeNames[mode];
  if (record) {
    record->modeName = name;
  } else if (mode == 0) {
    // No record already reads as mode 0, so none is created and nothing is committed.
    return;
  } else {
    store.put(std::make_shared<DewarpingChannel>(DewarpingChannel{
                  dbIndex, numbers.cameraId, std::string(name), 0, kDefaultDewarpParameter}),
              store.context);
  }
  store.commit(store.context);
}

// Call it with no list lock held: Stop waits for each worker, and a worker's last result may be
// waiting for layoutLock_ in UploadPicture.
void CLayoutList::StopDewarping() {
  for (CChannel& channel : channels_) channel.Dewarping().Stop();
}

// A name that is not in the table counts as mode 0, which stops the worker. The mode is also
// written back, so a record with an unknown name ends up with the name of mode 0.
void CLayoutList::SetDewarpModeByName(int channel, std::string_view name) {
  uint32_t mode = 0;
  for (uint32_t i = 0; i < kDewarpModeCount; ++i) {
    if (EqualsIgnoreCase(kDewarpModeNames[i], name)) {
      mode = i;
      break;
    }
  }
  SetDewarpMode(channel, mode);
}

// Converts the marked rectangle from the channel's grid to the cell's area, one pixel inside its
// edge. On false, rect and colour keep the caller's values.
bool CLayoutList::GetMarkRect(int channel, RECT& rect, COLORREF& colour) const {
  if (!ValidChannel(channel)) return false;
  const Guard guard(layoutLock_);
  const CCell* cell = ChannelCellLocked(channel);
  int gridWidth = 0;
  int gridHeight = 0;
  const MarkedRect mark = Channel(channel).GetMarkedRect(gridWidth, gridHeight);
  if (cell == nullptr || !mark.marked) return false;
  rect =
      FitRect(mark.rect, Shrunk(cell->rect, 1), gridWidth, gridHeight, Channel(channel).keepAspect);
  colour = mark.colour;
  return true;
}

// The whole text has to match exactly; -1 when no channel is filed under it.
int CLayoutList::ChannelOfSettings(const std::string& settings) const {
  const Guard list(listLock_);
  const auto found = names_.settings.find(settings);
  return found == names_.settings.end() ? -1 : found->second;
}

std::vector<int> CLayoutList::ChannelsOfCamera(const std::string& camera) const {
  const Guard list(listLock_);
  const auto found = names_.cameras.find(camera);
  return found == names_.cameras.end() ? std::vector<int>{} : found->second;
}

}  // namespace corvana
