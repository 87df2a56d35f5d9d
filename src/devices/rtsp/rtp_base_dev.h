#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "devices/ptz/home_return.h"
#include "devices/ptz/preset_tour.h"
#include "devices/rtsp/rtp_live.h"
#include "devices/rtsp/rtp_rtsp.h"
#include "foundation/text/tokens.h"
#include "foundation/threads/base_dev.h"
#include "foundation/threads/lock.h"

namespace corvana {

// One channel of an RTSP camera. It counts the channel's video and audio users: the first of them
// starts the frame-queue thread and the session worker, the last stops both. It keeps the ids that
// the host recognises the channel's records by, and the PTZ bookkeeping with the home return; an
// RTSP camera is sent no PTZ and no digital output, so those hooks only answer.
//
// ExecCommand runs on the host's thread under the manager's bucket lock and answers PTZ and home
// commands at once; the channel's own thread executes the rest. The frame-queue thread and the
// session worker read the route through their interfaces; a tour runs its moves on its own thread.
class CRTPBaseDev : public CBaseDev,
                    public ILiveChannel,
                    public IRtspChannel,
                    public IPresetTourOwner {
 public:
  // How long a step waits for a command before it looks at the home return.
  static constexpr Milliseconds kIdleWait = 100ms;

  CRTPBaseDev(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~CRTPBaseDev() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;

  // The ids of listening or talk that the manager sends here instead of to another device.
  void StampVideoRoute(RoutingIds ids);
  // The ONVIF notifications that the channel's sessions report, from the next session on.
  void SetOnvifEventConfig(const OnvifEventConfig& config);

  int32_t VideoUsers() const;
  int32_t AudioUsers() const;
  bool HasUsers() const { return VideoUsers() > 0 || AudioUsers() > 0; }

  // ILiveChannel
  CBaseDev& Device() override { return *this; }
  LiveRoute Route() const override;

  // IRtspChannel
  std::optional<std::string> BuildStreamUrl() override;
  bool HasMetadataRequest() const override { return Settings().HasMetadataRequest(); }
  bool WantsBackchannel(uint32_t) override { return true; }
  SessionChoice Session() const override;
  FrameQueue& Frames() override { return live_.Frames(); }
  void OnBackchannelReady() override;

  // IPresetTourOwner
  void RunTourCommand(const CThread& tour, int32_t channel, std::string_view query) override;
  bool HasTour() const { return tours_.HasTour(); }

 protected:
  bool OnThreadRun() override;
  // Ends the channel's thread and its stream's threads, which call back into the channel. The most
  // derived destructor calls it first.
  void StopThreads();

  // Hooks of a camera of its own kind; here they only answer.
  virtual std::optional<std::string> GetStreamUrl(const DeviceSettings& settings,
                                                  int32_t pathIndex) const;
  virtual bool OnStreamOpen() { return true; }
  virtual bool OnStreamClose() { return true; }
  virtual DeviceResult SetDigitalOutput(const CommandRecord& command);
  virtual bool BeginPtz() { return true; }
  virtual bool SendPtz(const CTokenList&) { return true; }

 private:
  enum class Users { Video, Audio };
  struct ImmediateEntry;
  struct QueuedEntry;
  static const ImmediateEntry kImmediate[];
  static const QueuedEntry kQueued[];

  // Under stateLock_.
  struct State {
    RoutingIds video;
    int32_t connectParameter = -1;  // also the PTZ channel of the home return
    RoutingIds audio;
    int32_t pathIndex = -1;  // the stream path and transport of the settings
    uint32_t streamIndex = 0;
    int32_t videoUsers = 0;
    int32_t audioUsers = 0;
    bool talkWish = false;  // talk was asked for before the session had a backchannel
  };

  DeviceResult Connect(Users users, const CommandRecord& command);
  DeviceResult Disconnect(Users users, bool force);
  DeviceResult SetRouting(const CommandRecord& command);
  DeviceResult ConnectPlayback(const CommandRecord& command);
  DeviceResult DisconnectPlayback();
  // The first user's start: the frame-queue thread and the session worker.
  bool StartStream();
  // Back to idle after the stream stopped or failed to start.
  void EndStream(Seconds liveStopLimit = CRTPLive::kStopLimit);
  bool StartRtspWorker();
  void StopRtspWorker();
  void Reset();

  // The home return and the tours run their commands through here as well.
  DeviceResult HandlePtz(int32_t channel, std::string_view query);
  // Starts or stops a tour; nullopt for any other command, which a tour ends unless it is its own.
  std::optional<DeviceResult> HandleTourCommand(int32_t channel, const CTokenList& query);
  DeviceResult SetHomePreset(bool on, const char* query);
  void SetHomeDwell(bool off);
  void CheckHomeReturn();

  // The frame-queue thread outlives the worker, whose receiver fills its queue.
  CRTPLive live_;

  mutable CLock stateLock_;
  State state_;
  // Under stateLock_, and changed by the channel's thread alone, which uses it without the lock.
  std::unique_ptr<CRTPRTSP> worker_;
  RtspSessionOptions sessionOptions_;  // under the state lock

  CLock ptzLock_;     // never held together with stateLock_
  CHomeReturn home_;  // under ptzLock_
  // Started under ptzLock_; stopped from the channel's thread too, which holds no lock.
  CTourKeeper tours_;
};

// The only kind of channel that a camera makes.
class CRTPGenericDev final : public CRTPBaseDev {
 public:
  using CRTPBaseDev::CRTPBaseDev;
  ~CRTPGenericDev() override;
};

}  // namespace corvana
