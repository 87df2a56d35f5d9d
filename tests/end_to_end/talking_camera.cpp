/*
 * Runs a test camera that writes the sound sent to it into a file, and operates it as a device of
 * a manager, either its own or a borrowed one. Connect registers the device and starts its video;
 * after that WaitForBackchannel and Run can talk to it. What the camera heard is read back from
 * the file, while the sound and results the manager delivers arrive through callbacks and are kept
 * under one mutex. Those callbacks are set only on an own manager.
 */
#include "end_to_end/talking_camera.h"

#include <algorithm>

#include "end_to_end/child_process.h"
#include "foundation/text/strings.h"
#include "support/tone.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

constexpr std::string_view kMount = "h264";
// Longer than the camera takes to decode what reached it.
constexpr Milliseconds kSilence = 1500ms;

}  // namespace

// The file's path is built from the folder and then handed to the camera, so the members must be
// declared in that order. The manager keeps a pointer to this object for its callbacks. When the
// camera fails to start, the key stays empty and Connect refuses.
TalkingCamera::TalkingCamera()
    : talkFile_((folder_.Path() / "talk.pcm").string()), camera_({"--talk-file", talkFile_}) {
  ownManager_ = std::make_unique<CJXW>(HostCallbacks{
      .frame = &TalkingCamera::OnFrame, .result = &TalkingCamera::OnResult, .context = this});
  manager_ = ownManager_.get();
  if (camera_.Start()) {
    key_ = FormatString("127.0.0.1:%d/%.*s", camera_.Port(), static_cast<int>(kMount.size()),
                        kMount.data());
  }
}

// The borrowed manager must outlive this object, whose destructor still sends it commands. The
// name only tells the sound files apart.
TalkingCamera::TalkingCamera(CJXW& manager, std::string_view name)
    : talkFile_((folder_.Path() / (std::string(name) + ".pcm")).string()),
      camera_({"--talk-file", talkFile_}),
      manager_(&manager) {
  if (camera_.Start()) {
    key_ = FormatString("127.0.0.1:%d/%.*s", camera_.Port(), static_cast<int>(kMount.size()),
                        kMount.data());
  }
}

TalkingCamera::~TalkingCamera() { Delete(); }

bool TalkingCamera::Connect() {
  if (key_.empty()) return false;
  const DeviceSettings settings = Settings();
  return manager_->CreateDevice(&settings) && manager_->Command(key_, DEVCMD_CONNECT_VIDEO);
}

DeviceSettings TalkingCamera::Settings() const {
  DeviceSettings settings;
  settings.key = key_;
  settings.name = "Gate";
  settings.type = DeviceType::RtspCamera;
  settings.host = "127.0.0.1";
  settings.port = camera_.Port();
  settings.channelCount = 1;
  settings.streamPaths[0] = kMount;
  settings.transports[0] = RtspTransport::Tcp;
  return settings;
}

// Asks again until the format is answered with Done, which leaves it in format_ for later use.
bool TalkingCamera::WaitForBackchannel() {
  return WaitUntil(
      [this] { return Run(DEVCMD_GET_TALK_FORMAT, 0, ToParam(&format_)) == DeviceResult::Done; });
}

// After Delete there is no manager left, and the answer is Unreachable.
DeviceResult TalkingCamera::Run(DeviceCommandCode code, uint64_t p1, uint64_t p2, uint64_t p3) {
  if (!manager_) return DeviceResult::Unreachable;
  CommandRecord command{{}, code, DeviceResult::Done, p1, p2, p3};
  command.name = key_;
  manager_->Dispatch(command);
  return command.result;
}

std::vector<Result> TalkingCamera::Results() const {
  const std::lock_guard guard(mutex_);
  return results_;
}

// Counts all results since construction, not since this call: to wait for a second answer to the
// same code, pass 2.
bool TalkingCamera::WaitForResult(DeviceCommandCode code, size_t count) {
  return WaitUntil([&] {
    const std::vector<Result> results = Results();
    return static_cast<size_t>(std::ranges::count(results, code, &Result::code)) >= count;
  });
}

// Searches from the newest backwards; Unreachable also stands for no result at all.
DeviceResult TalkingCamera::LastResult(DeviceCommandCode code) const {
  const std::vector<Result> results = Results();
  const auto last = std::ranges::find(results.rbegin(), results.rend(), code, &Result::code);
  return last == results.rend() ? DeviceResult::Unreachable : last->result;
}

std::vector<int16_t> TalkingCamera::Heard() const {
  const std::string pcm = ReadFile(talkFile_);
  // The camera may be in the middle of writing a sample, so an odd last byte is left out: 321
  // bytes give 160 samples.
  return SamplesOf(AsBytes(pcm).first(pcm.size() / 2 * 2));
}

bool TalkingCamera::WaitToHear(size_t samples) const {
  return WaitUntil([&] { return Heard().size() >= samples; });
}

bool TalkingCamera::FallsSilent() const {
  // What was sent before the end may still be on its way.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Silent means that the file did not grow during one pause. Ten tries make about 15 seconds at
    // most, and a camera that never heard anything passes at the first.
    const size_t before = Heard().size();
    std::this_thread::sleep_for(kSilence);
    if (Heard().size() == before) return true;
  }
  return false;
}

size_t TalkingCamera::AudioRecords() const {
  const std::lock_guard guard(mutex_);
  return audioRecords_;
}

ByteVector TalkingCamera::ListenedAudio() const {
  const std::lock_guard guard(mutex_);
  return listened_;
}

MediaFormatCode TalkingCamera::ListenedFormat() const {
  const std::lock_guard guard(mutex_);
  return listenedFormat_;
}

// Can be called again, as the cleared pointer ends a second call at once. An own manager is shut
// down here, while the mutex and the records that its callbacks use still exist; a borrowed one
// only loses this device.
void TalkingCamera::Delete() {
  if (!manager_) return;
  manager_->Command(key_, DEVCMD_DISCONNECT_VIDEO);
  manager_->DeleteDevice(key_);
  manager_ = nullptr;
  if (!ownManager_) return;
  ownManager_->Shutdown();
  ownManager_.reset();
}

int TalkingCamera::OnFrame(FrameRecord* record, void* context) {
  auto& self = *static_cast<TalkingCamera*>(context);
  // Video and empty audio records are passed over, so the count covers only records that carried
  // sound.
  if (record->type != FrameRecordType::Audio || record->Audio().data.Size() == 0) return 0;
  const std::lock_guard guard(self.mutex_);
  ++self.audioRecords_;
  const ByteView data = record->Audio().data.View();
  self.listened_.insert(self.listened_.end(), data.begin(), data.end());
  self.listenedFormat_ = record->Audio().format;
  return 0;
}

void TalkingCamera::OnResult(CommandRecord* record, void* context) {
  auto& self = *static_cast<TalkingCamera*>(context);
  const std::lock_guard guard(self.mutex_);
  self.results_.push_back({record->code, record->result});
}

}  // namespace corvana::test
