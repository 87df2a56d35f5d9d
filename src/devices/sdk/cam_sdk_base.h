#pragma once

#include <array>
#include <cstdint>

#include "foundation/containers/bytes.h"
#include "foundation/records/command_record.h"

namespace corvana {

class ILiveChannel;

// Talk and listening through a camera maker's own SDK in place of the RTSP backchannel. The camera
// device owns one for its first channel, whose names, ids and callbacks it uses.
//
// Open, Close and the asynchronous pair come from the host's thread through the camera device and
// must not block; an adapter whose library blocks runs its calls elsewhere.
class CCamSDKBase {
 public:
  explicit CCamSDKBase(ILiveChannel& owner) : owner_(owner) {}
  virtual ~CCamSDKBase() = default;

  CCamSDKBase(const CCamSDKBase&) = delete;
  CCamSDKBase& operator=(const CCamSDKBase&) = delete;

  // False when the SDK cannot be used; the camera works on without it.
  virtual bool Init() = 0;
  // Ends what Init began. Nothing of the adapter runs after it has returned.
  virtual void Uninit() = 0;
  // Listening on and off.
  virtual bool Open() { return true; }
  virtual bool Close() { return true; }
  // Hands a block of the camera's sound to the host as an audio record.
  virtual void OnAudioData(ByteView data);
  // Talk on and off.
  virtual bool OpenAsync() { return true; }
  virtual bool CloseAsync() { return true; }
  // True when the command is to wait for the camera's own thread instead of being handled at once.
  virtual bool ShouldDefer(const CommandRecord& command, DeviceCommandCode code) = 0;

 protected:
  ILiveChannel& Owner() const { return owner_; }

 private:
  // The codec, then the bit rate, sample rate, channels and bits per sample of the SDK's sound.
  // Nothing sets them: no adapter asks its SDK for the sound yet.
  struct AudioFormat {
    uint32_t codec = 0;
    std::array<uint32_t, 4> params{};
  };

  ILiveChannel& owner_;
  AudioFormat audioFormat_;
};

}  // namespace corvana
