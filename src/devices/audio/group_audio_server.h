#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "devices/audio/audio_capture_thread.h"
#include "devices/audio/sonvelt_codec.h"
#include "devices/audio/wav_capture_thread.h"
#include "devices/device_kinds.h"
#include "devices/group_audio.h"
#include "foundation/containers/bytes.h"
#include "foundation/threads/base_dev.h"
#include "platform/lock.h"

namespace corvana {

// Sends one sound to several devices of the same manager: the PC's microphone or a WAV file,
// encoded once for all, or the audio records of another device (the relay source), passed on as
// they come. Every member has a sender thread of its own, so a slow member holds up none of the
// others.
//
// The manager calls the IGroupAudio operations and ExecCommand on its callers' threads; every
// command is queued for the server's thread, which starts and stops the sources. The microphone
// or WAV thread encodes and broadcasts; for relaying, the relay source's own thread calls in with
// each record.
//
// Locks, taken in this order only: sourceLock_, memberLock_, a sender's queue lock. Nothing waits
// for the microphone, WAV, sender or relay threads while holding memberLock_, which they take to
// broadcast, and only the senders call into members, so no caller waits for a member.
class CGroupAudioServer final : public CBaseDev, public IGroupAudio {
 public:
  enum class SourceMode : int32_t { None = -1, Microphone = 0, WavFile = 1, Relay = 2 };

  // What the sources encode to, for the members: mu-law, as the codec library numbers it.
  static constexpr uint32_t kCodec = 34;
  static constexpr uint32_t kBitRate = 64000;
  static constexpr uint32_t kMicSampleRate = 8000;
  // The codec library reads a rate below 1000 in kHz.
  static constexpr uint32_t kWavSampleRate = 16;
  static constexpr uint32_t kChannels = 1;
  static constexpr uint32_t kBitsPerSample = 16;
  // The PCM that one piece encodes: 160 samples, 20 ms of the microphone.
  static constexpr size_t kPieceBytes = 320;
  static constexpr uint32_t kCaptureBuffers = 2;
  // After the first block of a file, the pieces leave at a little more than the pace they play.
  static constexpr Milliseconds kWavPiecePause = 19ms;

  static constexpr Seconds kMicStopWait{2};
  static constexpr Seconds kWavStopWait{3};
  // The pieces that may wait for one member: 2 s of the microphone, well above the first block of
  // a file, which leaves at once.
  static constexpr size_t kSenderQueueDepth = 100;
  // How long the thread waits for a command before it looks at its stop flag again.
  static constexpr Milliseconds kCommandWait = 1000ms;

  CGroupAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                    const HostCallbacks& callbacks);
  // Ends the source and lets every member go.
  ~CGroupAudioServer() override;

  // Queues every command; the WAV path of DEVCMD_AUDIO_ON is copied, since it is the caller's only
  // for this call.
  DeviceResult ExecCommand(const CommandRecord& command) override;

  bool AddMember(CBaseDev& member) override;
  bool SetRelaySource(CBaseDev& member) override;
  // A relay source stops being one, and stays a member if it is one.
  bool RemoveMember(CBaseDev& member) override;
  bool RemoveAllMembers() override;
  bool Forget(CBaseDev& device) override;
  void Detach() override;
  // Also while a sender may still be inside a member, which the group must outlive.
  bool IsInUse() const override;

 protected:
  bool OnThreadRun() override;

 private:
  // One member's sender thread "GAServer::CDevice-%s", which alone calls into the member: it hands
  // on the pieces and turns the member's audio on and off, in the order they were given, so a
  // member that is slow to answer holds up no other thread. Pushes come from the broadcasting
  // thread, the rest from the server.
  class CDevice final : public CThread {
   public:
    using Piece = std::shared_ptr<const ByteVector>;
    enum class Kind { Piece, AudioOn, AudioOff };

    explicit CDevice(CBaseDev& member) : member_(member) {}
    ~CDevice() override;

    bool Start();
    // A member that does not keep up loses the oldest of the pieces that wait for it.
    void Push(Piece piece);
    void Tell(Kind kind);
    // The member leaves the group: the pieces that wait are dropped, its audio is turned off
    // after what it was told already when closeAudio, and then the thread ends.
    void Leave(bool closeAudio);
    void RequestStop() override;

   protected:
    bool OnThreadRun() override;
    void OnThreadExit() override;

   private:
    struct Item {
      Kind kind = Kind::Piece;
      Piece piece;
    };
    void Deliver(const Item& item);
    // Under queueMutex_: drops the pieces that wait; what the member was told stays queued.
    void ClearQueue();

    CBaseDev& member_;
    std::mutex queueMutex_;
    std::condition_variable arrived_;
    // Under queueMutex_.
    std::deque<Item> queue_;
    size_t pieces_ = 0;
    bool leaving_ = false;
    // What the group no longer holds once the member has left, kept while the thread may still
    // call it; set under queueMutex_, dropped by the thread at its end.
    std::optional<CBaseDev::Visit> farewell_;
  };
  using Senders = std::map<CBaseDev*, std::unique_ptr<CDevice>>;

  // Each gives the command's result: Done, or Failed when the source could not start.
  DeviceResult StartMicSource() REQUIRES(sourceLock_);
  DeviceResult StartWavSource(std::string_view path, bool loop) REQUIRES(sourceLock_);
  DeviceResult StartRelaySource() REQUIRES(sourceLock_);
  DeviceResult StopMicSource() REQUIRES(sourceLock_);
  DeviceResult StopWavSource() REQUIRES(sourceLock_);
  DeviceResult StopRelaySource() REQUIRES(sourceLock_);
  DeviceResult StopSource(SourceMode mode) REQUIRES(sourceLock_);
  DeviceResult StartEncoded(SourceMode mode, std::string_view path, bool loop)
      REQUIRES(sourceLock_);
  void FailStart() REQUIRES(sourceLock_);
  void PrepareMembers() REQUIRES(sourceLock_);
  void ReleaseMembers() REQUIRES(sourceLock_);
  void EndRelay() REQUIRES(sourceLock_);
  void DropRelaySource(CBaseDev& device) REQUIRES(sourceLock_);
  bool HasMembers() const REQUIRES(sourceLock_);

  static void EncodeMicPcm(std::span<const uint8_t> pcm, void* context);
  static void EncodeWavPcm(std::span<const uint8_t> data, void* user, bool firstBlock,
                           CWCapThread& reader);
  static void OnWavEnd(void* user);
  static int OnRelayFrame(FrameRecord* record, void* context);
  // Encodes one piece and broadcasts what the codec gives; on the microphone or WAV thread.
  void EncodePiece(std::span<const uint8_t> pcm);
  bool Broadcast(ByteView data);
  // The senders end on their own threads, once done with their members; with closeAudio those
  // members' audio is turned off first. No one waits for them.
  void Retire(Senders senders, bool closeAudio) REQUIRES(memberLock_);

  CLock sourceLock_ ACQUIRED_BEFORE(memberLock_);
  SourceMode mode_ GUARDED_BY(sourceLock_) = SourceMode::None;
  bool sourceActive_ GUARDED_BY(sourceLock_) = false;
  // Under sourceLock_, and read by the microphone or WAV thread while it runs.
  std::shared_ptr<CSonvelt> codec_;
  // The relay source whose callbacks the server holds.
  CBaseDev* relaying_ GUARDED_BY(sourceLock_) = nullptr;
  HostCallbacks savedCallbacks_ GUARDED_BY(sourceLock_);  // its own, while it relays
  CACapThread micThread_;
  CWCapThread wavThread_;

  mutable CLock memberLock_;
  Senders members_ GUARDED_BY(memberLock_);
  CBaseDev* relaySource_ GUARDED_BY(memberLock_) = nullptr;
  // Senders of members that left, until they end.
  std::vector<std::unique_ptr<CDevice>> departed_ GUARDED_BY(memberLock_);
};

// The group kind's entry in the manager's table.
GroupAudioServer MakeGroupAudioServer(DeviceOwner owner, const DeviceSettings& settings,
                                      const HostCallbacks& callbacks);

}  // namespace corvana
