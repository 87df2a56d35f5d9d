#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_manager.h"
#include "devices/rtsp/rtp_rtsp.h"
#include "end_to_end/test_camera.h"
#include "support/result_host.h"
#include "support/temp_folder.h"

namespace corvana::test {

// The test camera with one RTSP camera device on its H.264 stream, held by a device manager as the
// host holds it, for talk: what the camera decodes from its backchannel is written to a file that
// the test reads back. The manager is its own, or one that it shares with other devices; the name
// tells the cameras of one test apart.
class TalkingCamera {
 public:
  TalkingCamera();
  TalkingCamera(CJXW& manager, std::string_view name);
  // Disconnects and deletes the device; with a manager of its own, waits for its threads to end.
  ~TalkingCamera();

  TalkingCamera(const TalkingCamera&) = delete;
  TalkingCamera& operator=(const TalkingCamera&) = delete;

  TestCamera& Camera() { return camera_; }
  CJXW& Manager() { return *manager_; }
  // The device's settings, as Connect creates it.
  DeviceSettings Settings() const;
  const std::string& Key() const { return key_; }

  // Creates the device and connects its video; the session opens from then on.
  bool Connect();
  // Waits until the session offers its backchannel's format.
  bool WaitForBackchannel();
  TalkFormat Format() const { return format_; }

  // What the device answered at once; for a queued command only that it was queued.
  DeviceResult Run(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0);
  // The answers that came later, through the result callback, in order.
  std::vector<Result> Results() const;
  // Waits for the answer to the last queued command of the code.
  bool WaitForResult(DeviceCommandCode code, size_t count = 1);
  DeviceResult LastResult(DeviceCommandCode code) const;

  // The 16-bit samples that the camera has decoded from its backchannel so far.
  std::vector<int16_t> Heard() const;
  // Waits until the camera has decoded this many samples.
  bool WaitToHear(size_t samples) const;
  // Whether the camera hears nothing more over a while.
  bool FallsSilent() const;

  // The camera's own audio that reached the host: how many records, and what they carried.
  size_t AudioRecords() const;
  ByteVector ListenedAudio() const;
  MediaFormatCode ListenedFormat() const;
  // The device goes, with its threads; the camera stays.
  void Delete();

 private:
  static int OnFrame(FrameRecord* record, void* context);
  static void OnResult(CommandRecord* record, void* context);

  TempFolder folder_;  // outlives the camera, which writes into it
  std::string talkFile_;
  TestCamera camera_;
  std::string key_;
  mutable std::mutex mutex_;
  std::vector<Result> results_;                             // under mutex_
  size_t audioRecords_ = 0;                                 // under mutex_
  ByteVector listened_;                                     // under mutex_
  MediaFormatCode listenedFormat_ = MediaFormatCode::None;  // under mutex_
  std::unique_ptr<CJXW> ownManager_;
  CJXW* manager_ = nullptr;
  TalkFormat format_;
};

}  // namespace corvana::test
