#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/command_entry.h"
#include "devices/recorder/recorder_requests.h"
#include "devices/recorder/recorder_stream_thread.h"
#include "devices/recorder/stream_frame.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"

namespace corvana {

// Playback from a network video recorder over HTTP: the host maps recorder channels to its display
// channels, searches what is recorded, previews single frames and plays; the stream thread hands
// the frames of each play or method reply to the host. The recorder's login travels in every
// request's query, as its protocol has it.
//
// ExecCommand runs on the host's threads and sends the requests there; the device's own thread only
// answers queued commands and the stop.
class CQuorvelKVTPB : public CBaseDev, private RecorderStreamOwner {
 public:
  using CChannel = RecorderChannel;

  static constexpr Seconds kCommandWait = 30s;
  static constexpr Seconds kStopWait = 2s;
  static constexpr int kCloseChecks = 100;
  static constexpr Milliseconds kClosePause = 10ms;
  // A preview gives at most this many frames for each mapped channel.
  static constexpr int kPreviewFramesPerChannel = 2;

  CQuorvelKVTPB(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~CQuorvelKVTPB() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;

  DeviceResult Start(const char* use);
  DeviceResult Stop(bool fromOwnThread);
  DeviceResult AddChannel(std::string_view pairs, const char* name);
  DeviceResult RemoveChannel(int32_t deviceChannel);
  // The body of the reply into the text.
  DeviceResult Search(RecorderSearch search, std::string_view extra, std::string* reply);
  // In: the room of the array; out: the frames read, also after a failure.
  DeviceResult Preview(std::string_view extra, FrameRecord* records, int32_t* count);
  DeviceResult Play(std::string_view extra, int64_t direction, int64_t speed, int32_t channel);
  DeviceResult RunMethod(std::string_view extra, std::string_view method, int32_t channel,
                         bool closeFirst);
  DeviceResult Clear();
  uint32_t PlayState() const { return playState_; }
  bool IsStreamConnected() { return stream_.IsConnected(); }

  // The list of every mapped channel's device channel + 1.
  std::string MappedChannelList() const;

 protected:
  bool OnThreadRun() override;

 private:
  using Entry = DeviceCommandEntry<CQuorvelKVTPB, DeviceResult, const CommandRecord&>;
  static const Entry kEntries[];

  RecorderLogin Login() const;
  void RemoveAllChannels();

  std::string RecorderHost() const override;
  uint16_t RecorderPort() const override;
  std::string KeepAlive() const override;
  std::optional<RecorderChannel> FindChannel(uint32_t deviceChannel) const override;
  std::vector<RecorderChannel> MappedChannels() const override;
  bool HandToHost(FrameRecord& record) override;

  mutable CPlainLock mapLock_;  // no call re-enters it
  std::map<int32_t, CChannel> channels_ GUARDED_BY(mapLock_);
  std::string use_ GUARDED_BY(mapLock_);
  std::atomic<uint32_t> playState_ = 0;  // nothing sets another value yet
  CQuorvelKVTPBThread stream_;
};

// The device kind's entry in the manager's table.
std::unique_ptr<CBaseDev> MakeRecorderPlayback(DeviceOwner owner, const DeviceSettings& settings,
                                               const HostCallbacks& callbacks);

}  // namespace corvana
