#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devices/audio/audio_capture_thread.h"
#include "devices/audio/pcm_format.h"
#include "devices/audio/sonvelt_codec.h"
#include "devices/audio/wav_capture_thread.h"
#include "devices/command_entry.h"
#include "devices/ptz/home_return.h"
#include "devices/ptz/preset_tour.h"
#include "devices/ptz/ptz_query.h"
#include "devices/rtsp/rtp_live.h"
#include "devices/rtsp/rtp_rtsp.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"

namespace corvana {

// One channel of an RTSP camera. It counts the channel's video and audio users: the first of them
// starts the frame-queue thread and the session worker, the last stops both. It keeps the ids that
// the host recognises the channel's records by, and the PTZ bookkeeping with the home return; an
// RTSP camera is sent no PTZ and no digital output, so those hooks only answer. It talks to the
// camera through the session's backchannel, from the microphone, a WAV file or the host, one talk
// at a time.
//
// ExecCommand runs on the host's thread under the manager's bucket lock and answers PTZ, home and
// talk commands at once; the channel's own thread executes the rest, microphone talk among them.
// The frame-queue thread and the session worker read the route through their interfaces; a tour
// runs its moves on its own thread; the microphone and WAV threads encode and send talk audio.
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
  virtual bool SendPtz(const PtzQuery&) { return true; }

  // Talk. The sends post to the session worker, from whose thread all backchannel traffic leaves.
  // A copy of the encoded piece goes to the worker as one backchannel packet; false without one.
  virtual bool SendTalkData(ByteView data);
  // None without a session that offers a backchannel, and while the stream closes.
  virtual std::optional<TalkFormat> GetTalkFormat() const;
  // Asks the worker to set up the backchannel; false without one.
  virtual bool OpenTalkChannel();
  virtual void CloseTalkChannel();
  virtual bool StartMicCapture(const TalkFormat& format);
  // Closes the capture device and waits for the microphone thread to end.
  virtual void StopMicCapture();
  virtual bool StartWavFile(const TalkFormat& format, std::string_view path);
  // Waits for the WAV thread to end.
  virtual void StopWavFile();
  virtual PcmFormat MakePcmFormat(const TalkFormat& format) const;
  // On the microphone thread: the PCM in whole pieces, encoded and sent; the rest is dropped.
  virtual bool OnMicAudio(ByteView pcm);
  // On the WAV thread: the block in pieces of the backchannel's 20 ms, paced after the first block.
  virtual void OnWavAudio(ByteView data, bool firstBlock, CWCapThread& reader);
  // On the WAV thread, at the end of the file.
  virtual void OnWavEnd();

 private:
  enum class Users { Video, Audio };
  enum class TalkSource { None, Microphone, WavFile, Host };
  using ImmediateEntry = DeviceCommandEntry<CRTPBaseDev, DeviceResult, const CommandRecord&>;
  using QueuedEntry = DeviceCommandEntry<CRTPBaseDev, DeviceResult, const QueuedCommand&>;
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
    TalkSource talking = TalkSource::None;
  };

  DeviceResult ConnectVideo(const CommandRecord& command) { return Connect(Users::Video, command); }
  DeviceResult ConnectAudio(const CommandRecord& command) { return Connect(Users::Audio, command); }
  // A forced disconnect drops every user of its kind; the stream stops once no user is left.
  DeviceResult DisconnectVideo(bool force) { return Disconnect(Users::Video, force); }
  DeviceResult DisconnectAudio(bool force) { return Disconnect(Users::Audio, force); }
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
  DeviceResult HandlePtz(int32_t channel, std::string_view query) REQUIRES(ptzLock_);
  // The rest that the home return counts from, then the command to the camera; Failed for a
  // command that the camera is not given.
  DeviceResult TrackPtzActivity(const PtzQuery& query) REQUIRES(ptzLock_);

  DeviceResult Talk(bool on);
  DeviceResult TalkFile(const char* path);
  // Fills the host's talk format and PCM format blocks, either of which may be absent.
  DeviceResult TalkOpen(void* format, void* pcm);
  // Ends the talk of any source; a talk off and a file's stop do the same.
  DeviceResult TalkClose();
  DeviceResult TalkFileStop() { return TalkClose(); }
  DeviceResult GetTalkFormat(void* out) const;
  // p3 the bytes, p2 their length.
  DeviceResult SendHostAudio(const CommandRecord& command);
  // Whether a talk runs. When none does, what a file that ended by itself left behind is cleared,
  // so that a new talk can start.
  bool TalkRuns() REQUIRES(talkMutex_);
  void SetTalking(TalkSource source);
  // Ends the talk that runs, stopping its source before its encoder and the backchannel go, and
  // waits for a source whose talk has ended on its own.
  void EndTalk() REQUIRES(talkMutex_);
  // Under talkMutex_: opens an encoder for the backchannel's format.
  static std::unique_ptr<CSonvelt> OpenEncoder(const TalkFormat& format);
  // Ends a WAV talk whose reader stopped without reaching the end of its file.
  void CheckWavTalk();
  // Starts or stops a tour; nullopt for any other command, which a tour ends unless it is its own.
  std::optional<DeviceResult> HandleTourCommand(int32_t channel, const PtzQuery& query);
  DeviceResult SetHomePreset(bool on, const char* query) REQUIRES(ptzLock_);
  void SetHomeDwell(bool off) REQUIRES(ptzLock_);
  void CheckHomeReturn();

  // The frame-queue thread outlives the worker, whose receiver fills its queue.
  CRTPLive live_;

  mutable CLock stateLock_;
  State state_ GUARDED_BY(stateLock_);
  // Under stateLock_, and changed by the channel's thread alone, which uses it without the lock.
  std::unique_ptr<CRTPRTSP> worker_;
  RtspSessionOptions sessionOptions_ GUARDED_BY(stateLock_);

  CLock ptzLock_;  // never held together with stateLock_
  CHomeReturn home_ GUARDED_BY(ptzLock_);
  // Started under ptzLock_; stopped from the channel's thread too, which holds no lock.
  CTourKeeper tours_;

  // One start or end of a talk at a time; taken before stateLock_. The sources' threads never take
  // it, so an end waits for them while it holds it.
  CPlainLock talkMutex_ ACQUIRED_BEFORE(stateLock_);
  // Set under talkMutex_ before their source's thread starts, and that thread's while it runs; an
  // encoder goes only after its thread has ended, or on the WAV thread itself at the end of the
  // file. The WAV format goes with the WAV encoder.
  std::unique_ptr<CSonvelt> micEncoder_;
  std::unique_ptr<CSonvelt> wavEncoder_;
  TalkFormat wavFormat_;
  // Started and stopped under talkMutex_; declared after the encoders, so that they end first.
  CACapThread micThread_;
  CWCapThread wavThread_;
};

// The only kind of channel that a camera makes.
class CRTPGenericDev final : public CRTPBaseDev {
 public:
  using CRTPBaseDev::CRTPBaseDev;
  ~CRTPGenericDev() override;
};

}  // namespace corvana
