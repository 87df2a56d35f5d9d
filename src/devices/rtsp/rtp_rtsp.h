#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "devices/command_entry.h"
#include "devices/rtsp/stream_url.h"
#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"
#include "streaming/rtp/rtp_receiver.h"
#include "streaming/rtsp/base_rtsp.h"

namespace corvana {

// The backchannel's audio as talk needs it: fourteen 32-bit words, of which only these five carry
// anything. Valid when the camera offers a backchannel and all five are non-zero.
struct TalkFormat {
  uint32_t codec = 0;  // the backchannel's MediaFormatCode
  std::array<uint32_t, 4> reserved{};
  uint32_t bitRate = 0;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  std::array<uint32_t, 5> reserved2{};

  bool IsValid() const { return codec && bitRate && sampleRate && channels && bitsPerSample; }
  bool operator==(const TalkFormat&) const = default;
};
static_assert(sizeof(TalkFormat) == 7 * sizeof(uint64_t));

// How a channel's sessions are opened; each new worker takes a copy.
struct RtspSessionOptions {
  RtspAuthMode authMode = RtspAuthMode::Basic;
  bool ignoreQop = false;
  bool setUpBackchannel = false;  // the open sets up the backchannel itself
  bool metadataWanted = true;
  // Which ONVIF notifications become motion and alarm records; none match until it is given.
  OnvifEventConfig events;
};

// Which session a worker opens, as its channel has it at the time of the open.
struct SessionChoice {
  int32_t pathIndex = -1;  // the stream path and the transport
  StreamRoute route;       // stamped by the receiver into every record
};

// What a session worker needs of its camera channel. Called on the worker's thread.
class IRtspChannel {
 public:
  // The session URL of the channel's present stream path; none when it has none.
  virtual std::optional<std::string> BuildStreamUrl() = 0;
  virtual bool HasMetadataRequest() const = 0;
  // Whether the stream should offer talk; the session then asks the camera for a backchannel.
  virtual bool WantsBackchannel(uint32_t stream) = 0;
  virtual SessionChoice Session() const = 0;
  virtual FrameQueue& Frames() = 0;
  // The session has a backchannel now, so talk that was asked for before may begin.
  virtual void OnBackchannelReady() = 0;

 protected:
  ~IRtspChannel() = default;
};

// The session worker of one camera channel: a device thread that opens the channel's RTSP session
// through the client, starts the RTP receiver on it, keeps it alive, carries the backchannel's
// requests and packets, and, when the session fails or its data stops, closes it and opens it again
// five seconds later until it is stopped.
//
// Its own thread runs every command; the channel creates it, sets it closing, reads the talk format
// and changes the receiver's route from the channel's threads.
class CRTPRTSP : public CBaseDev {
 public:
  static constexpr Seconds kStopLimit = 10s;
  // The wait before a lost or failed session is opened again, in steps that watch for a stop.
  static constexpr Seconds kRetryPause = 5s;
  static constexpr Milliseconds kRetryStep = 100ms;
  // How long the thread waits for a command before it looks at its stop flag again.
  static constexpr Milliseconds kCommandWait = 1000ms;
  // Talk's audio that comes while the backchannel's SETUP awaits its answer is held, at most this
  // much of it, counted at the PCM rate of the talk format, which no codec's output exceeds; the
  // oldest goes first. Meanwhile the thread looks for the answer this often.
  static constexpr Seconds kHeldAudio = 2s;
  static constexpr Milliseconds kHeldAudioPoll = 20ms;
  static constexpr std::string_view kNameSuffix = "-rtsp";

  CRTPRTSP(IRtspChannel& channel, DeviceOwner owner, const DeviceSettings& settings,
           const HostCallbacks& callbacks, const RtspSessionOptions& options);
  ~CRTPRTSP() override;

  // The name under which the worker's thread runs and its commands are posted.
  std::string WorkerName() const;

  // Set while the channel tears down: an open under way gives up, and no re-open follows.
  void SetClosing() { closing_ = true; }
  // Sets it closing too, so that an open under way ends within its next wait.
  void RequestStop() override;
  bool IsClosing() const { return closing_; }

  // None without a usable backchannel.
  std::optional<TalkFormat> GetTalkFormat() const;
  // Hands the channel's present route to the receiver, when a session plays. Never under the
  // channel's state lock, which it takes.
  void RefreshRoute();

 protected:
  bool OnThreadRun() override;

 private:
  using CommandEntry = DeviceCommandEntry<CRTPRTSP, void, QueuedCommand&>;
  static const CommandEntry kCommands[];

  // True once the session plays.
  bool Connect(uint32_t stream);
  void Disconnect(bool retry);
  bool CreateClient(RtspTransport transport);
  bool StartReceiver(RtspTransport transport);
  void OnConnected();
  // Waits out the pause before a re-open; false when a stop or a disconnect ends the retries.
  bool WaitToRetry();
  void SendAudio(const QueuedCommand& command);
  void HoldAudio(ByteView block);
  // Sends the held audio once the backchannel's channel is known, and drops it once no answer is
  // awaited any more; otherwise it stays held.
  void ReleaseHeldAudio();
  void DropHeldAudio();
  void Reset();

  IRtspChannel& channel_;
  StopFlag closing_ = false;

  // The worker's thread. The open updates the auth mode of the options for the next attempt.
  RtspSessionOptions options_;
  uint32_t stream_ = 0;
  std::string url_;
  StreamAddress address_;
  std::unique_ptr<CBaseRTSP> client_;
  std::deque<ByteVector> heldAudio_;  // oldest first
  size_t heldBytes_ = 0;

  mutable CPlainLock sessionMutex_;
  // Wanted before the open, offered after it.
  bool backchannel_ GUARDED_BY(sessionMutex_) = false;
  TalkFormat talkFormat_ GUARDED_BY(sessionMutex_);

  // Taken before the channel's state lock. The receiver is set and cleared under it, so that a
  // route can reach it; it is stopped outside it, by the worker's thread alone. Declared after the
  // client, which it reads, so that it goes first.
  std::mutex receiverMutex_;
  std::unique_ptr<CBaseRTP> receiver_;
};

}  // namespace corvana
