#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/audio/audio_capture_thread.h"
#include "devices/audio/sonvelt_codec.h"
#include "devices/command_entry.h"
#include "devices/native/morvexa_cmd.h"
#include "devices/native/morvexa_live.h"
#include "devices/native/native_channel.h"
#include "devices/native/native_session.h"
#include "devices/native/native_talk.h"
#include "devices/ptz/home_return.h"
#include "devices/ptz/preset_tour.h"
#include "devices/ptz/ptz_query.h"
#include "devices/ptz/serial_ptz.h"
#include "foundation/records/fixed_text.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"

namespace corvana {

// One camera channel on a recording server that is reached through the native session library.
// Live connects are counted: the first opens the session and starts the receive and live
// threads, the last stops them and closes it. PTZ goes to the server on that session, as the
// server's own codes or as serial frames for the camera, whose answers come back on the session;
// it also runs preset tours and the home return.
//
// ExecCommand runs on its callers' threads (the manager's, the audio server's, a tour's, a group
// member's sender) and answers PTZ, home, raw serial, talk and audio commands at once; the
// device's thread executes the rest and runs the home return when it is idle. The receive thread
// hands in the camera's serial replies; the microphone's capture thread encodes and sends.
class CMorvexaDev : public CBaseDev,
                    public INativeChannel,
                    public ISerialPtzLink,
                    public IPresetTourOwner {
 public:
  // How long a step waits for a command before it looks at the home return.
  static constexpr Milliseconds kIdleWait = 100ms;
  // How long the last disconnect waits for each of the session's threads.
  static constexpr Seconds kThreadStopLimit = 2s;
  static constexpr Seconds kMicStopLimit = 2s;
  static constexpr size_t kMicBatchSize = 4096;
  static constexpr size_t kAudioBatchSize = 1024;

  CMorvexaDev(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~CMorvexaDev() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;

  int32_t LiveUsers() const;
  int32_t SessionUsers() const;
  int32_t AudioUsers() const;
  // The protocol of the last PTZ command.
  std::string ProtocolName() const;

  // INativeChannel
  CBaseDev& Device() override { return *this; }
  NativeRoute Route() const override;
  NativeSession& Session() override { return session_->Get(); }
  FrameQueue& Frames() override { return live_.Frames(); }
  bool TakeSerialReply(ByteView reply, int32_t expected) override;

  // ISerialPtzLink
  bool SendSerial(int32_t channel, SerialLine line, ByteView bytes) override;
  void ExpectReply(int32_t length) override;
  void SetRestTime(std::time_t restSince) override REQUIRES(ptzLock_);
  CLock& PtzLock() override { return ptzLock_; }

  // IPresetTourOwner
  void RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) override;
  bool HasTour() const { return tours_.HasTour(); }

 protected:
  bool OnThreadRun() override;

 private:
  using ImmediateEntry = DeviceCommandEntry<CMorvexaDev, DeviceResult, const CommandRecord&>;
  using QueuedEntry = DeviceCommandEntry<CMorvexaDev, DeviceResult, const QueuedCommand&>;
  static const ImmediateEntry kImmediate[];
  static const QueuedEntry kQueued[];

  // Under usersLock_.
  struct Users {
    int32_t live = 0;
    int32_t session = 0;
    int32_t audio = 0;
    bool audioActive = false;
    // The session is one that talk or audio opened, which no thread of the device reads; only
    // such a session is closed by them.
    bool audioSession = false;
    bool playback = false;
  };

  // morvexa_dev.cpp
  DeviceResult ConnectLive(uint64_t p1, uint64_t p2, uint64_t p3);
  DeviceResult DisconnectLive(bool forced);
  DeviceResult SetDigitalOutput(uint32_t value);
  // The mask of "STYP": live users, session users, audio.
  uint32_t SessionTypeMask(const Users& users) const;
  std::shared_ptr<CNativeSession> CurrentSession() const;
  // The stream path's text read as the server's port.
  std::optional<uint32_t> PortOf(int32_t stream) const;
  void Reset();
  void StopSessionThreads();

  // morvexa_talk.cpp: the commands take usersLock_; the helpers run under it, but the
  // microphone's callback.
  DeviceResult Talk(bool on);
  DeviceResult TalkOpen(uint32_t* codec, native::TalkFormat* format);
  DeviceResult TalkData(const uint8_t* data, uint32_t length);
  DeviceResult TalkClose();
  DeviceResult SendAudioPieces(uint32_t length, const uint8_t* data);
  DeviceResult AudioOn();
  DeviceResult AudioOff();
  static void OnMicAudio(std::span<const uint8_t> pcm, void* context);
  bool StartMicrophone(const kelvaro::AudioFormat& format);
  // Stops the capture thread before its encoder closes.
  void StopMicrophone();
  void EndAudio() REQUIRES(usersLock_);
  // Whether the live session, or a session that the device's threads read, is there to be told.
  bool HasSharedSession() const REQUIRES(usersLock_);
  // Sends "STYP" with the mask on the open session; false without one or when it fails.
  bool SendSessionType(uint32_t mask) REQUIRES(usersLock_);
  bool OpenAudioSession() REQUIRES(usersLock_);
  void CloseAudioSession() REQUIRES(usersLock_);
  void SendBatch(native::CAudioBatch& batch);
  void FlushAudioBatch() REQUIRES(usersLock_);

  // morvexa_playback.cpp, on the device's thread.
  DeviceResult ConnectPlayback(uint64_t p1, uint64_t p2, uint64_t p3);
  DeviceResult DisconnectPlayback();

  // morvexa_ptz.cpp: every PTZ command runs under ptzLock_.
  DeviceResult QueuePtz(const CommandRecord& command);
  DeviceResult HandlePtz(uint32_t channel, std::string_view query, int32_t* positions)
      REQUIRES(ptzLock_);
  DeviceResult PtzInternal(uint32_t channel, const PtzQuery& tokens) REQUIRES(ptzLock_);
  DeviceResult PtzSerial(PtzProtocol protocol, uint32_t channel, const PtzQuery& tokens,
                         int32_t* positions) REQUIRES(ptzLock_);
  DeviceResult StartTourCommand(uint32_t channel, const PtzQuery& tokens) REQUIRES(ptzLock_);
  DeviceResult StopTourCommand() REQUIRES(ptzLock_);
  // 1 when no tour ran, else whether it ended within the wait.
  int StopTour();
  DeviceResult SendPtzFrame(uint32_t channel, const uint8_t* bytes, uint32_t count, uint16_t code);
  DeviceResult SetHomePreset(bool on, const char* query) REQUIRES(ptzLock_);
  void SetHomeDwell(bool off) REQUIRES(ptzLock_);
  void CheckHomeReturn();
  void ResetPtz();

  FixedText<16> address_;  // passed to the session library when it holds text

  // The live thread outlives the receive thread, which fills its queue.
  CMorvexaLive live_;
  CMorvexaCmd cmd_;

  mutable CLock usersLock_;  // never held together with ptzLock_
  Users users_ GUARDED_BY(usersLock_);
  // Set before the threads start, cleared after they stop.
  NativeRoute route_ GUARDED_BY(usersLock_);

  // Changed under usersLock_ and sessionMutex_, read under either; a PTZ command keeps its copy
  // while it sends, so the session closes after it.
  mutable std::mutex sessionMutex_;
  std::shared_ptr<CNativeSession> session_;

  // Talk from the microphone: opened, and the batch emptied, before the capture thread starts;
  // then the capture thread's until it has stopped. The encoder outlives the thread.
  CSonvelt encoder_;
  native::CAudioBatch micBatch_{kMicBatchSize};
  CACapThread mic_;
  native::CAudioBatch audioBatch_ GUARDED_BY(usersLock_){kAudioBatchSize};

  mutable CLock ptzLock_;
  CHomeReturn home_ GUARDED_BY(ptzLock_);
  // Its commands run under ptzLock_; it keeps the protocol of the last one.
  CSerialPtz serial_{*this};
  // Started under ptzLock_; the device's end waits for its tours without the lock.
  CTourKeeper tours_;
};

}  // namespace corvana
