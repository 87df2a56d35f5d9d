#pragma once

#include <atomic>
#include <ctime>
#include <functional>

#include "devices/ptz/serial_frames.h"
#include "foundation/records/command_record.h"
#include "foundation/threads/clock.h"
#include "platform/lock.h"

namespace corvana {

// What a serial PTZ command needs of its device: the camera's serial line, the collection of the
// camera's replies, the rest that the home return counts from, and the lock of PTZ commands.
class ISerialPtzLink {
 public:
  // One message of serial bytes to the camera of the PTZ channel; false when it could not go.
  virtual bool SendSerial(int32_t channel, SerialLine line, ByteView bytes) = 0;
  // Drops what was collected of a reply and collects this many bytes before the next one is read;
  // 0 reads every message as it comes.
  virtual void ExpectReply(int32_t length) = 0;
  // When the camera came to rest; 0 while it moves.
  virtual void SetRestTime(std::time_t restSince) = 0;
  virtual CLock& PtzLock() = 0;

 protected:
  ~ISerialPtzLink() = default;
};

// Runs PTZ commands of the serial protocols for one device, with the software presets of Pelco-D
// and WQRT-417ZM: the camera is asked for its position, and later driven back to it.
//
// A command runs on the thread that gives it, under the device's PTZ lock, waits included: a
// second command waits for the first. The device's receive thread hands in the camera's replies;
// what they report is kept in atomics that the command polls.
class CSerialPtz {
 public:
  static constexpr Milliseconds kPollInterval = 100ms;

  explicit CSerialPtz(ISerialPtzLink& link) : link_(link) {}

  // Done, or Failed for a command that the protocol lacks, a message that could not be sent, or
  // a position that the camera did not report in time. A software "PresetSet" writes the position
  // into the out value when there is one.
  DeviceResult Run(PtzProtocol protocol, int32_t channel, const PtzQuery& query,
                   PtzPosition* out = nullptr);

  // The protocol of the last PTZ command, of the server's own codes too: it tells replies apart.
  void SetLastProtocol(PtzProtocol protocol) { lastProtocol_ = protocol; }
  PtzProtocol LastProtocol() const { return lastProtocol_; }

  // Collected serial bytes, with the length that was expected of them. True when they were a
  // reply to a query and are taken; false when they are the camera's own data, to be delivered.
  bool OnSerialReply(ByteView bytes, int32_t expectedLength);

  // The session ended: positions unknown, and WQRT-417ZM is initialised again in the next one.
  void Reset();

 private:
  DeviceResult PtzPelcoD(int32_t channel, const PtzQuery& query, PtzPosition* out);
  DeviceResult PtzSpd3750(int32_t channel, const PtzQuery& query);
  // The initialisation once a session, the command, and the camera's acknowledgement.
  DeviceResult RunWqrt(int32_t channel, const PtzQuery& query, PtzPosition* out);
  DeviceResult PtzWqrt(int32_t channel, const PtzQuery& query, PtzPosition* out);
  void InitialiseWqrt(int32_t channel, SerialLine line);

  DeviceResult PelcoPresetSet(int32_t channel, SerialLine line, PtzPosition* out);
  DeviceResult PelcoPresetMove(int32_t channel, SerialLine line, const PtzQuery& query);
  DeviceResult WqrtPresetSet(int32_t channel, SerialLine line, PtzPosition* out);
  DeviceResult WqrtPresetMove(int32_t channel, SerialLine line, const PtzQuery& query);

  bool Send(int32_t channel, SerialLine line, ByteView bytes) {
    return link_.SendSerial(channel, line, bytes);
  }
  // Looks every poll interval, at most the number of times; true once the condition held.
  static bool PollUntil(const std::function<bool()>& condition, int attempts);
  void ForgetPosition();
  PtzPosition Position() const;

  ISerialPtzLink& link_;

  std::atomic<PtzProtocol> lastProtocol_ = PtzProtocol::Internal;
  // Written by the receive thread, polled by the command.
  std::atomic<int32_t> pan_ = -1;
  std::atomic<int32_t> tilt_ = -1;
  std::atomic<int32_t> zoom_ = -1;
  std::atomic<bool> initAnswered_ = false;
  std::atomic<bool> acknowledged_ = false;
  // Written by the command under the PTZ lock, and cleared by the reset.
  std::atomic<bool> initSent_ = false;
};

}  // namespace corvana
