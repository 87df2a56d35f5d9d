#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "devices/native/morvexa_live.h"
#include "devices/native/native_channel.h"
#include "devices/native/serial_collector.h"
#include "foundation/threads/thread.h"

namespace corvana {

// The receive thread of a native device's session: it reads the server's messages one per step,
// turns video frames and audio blocks into records for the live thread's queue, raises camera
// events when a state changes, and gathers the camera's serial replies.
//
// Start, WaitForStop and Collector belong to the device's threads; the rest to this thread, except
// HasServerVideoLoss, which the live thread reads, and ClearServerVideoLoss, which it calls.
class CMorvexaCmd : public CThread, public IServerVideoLoss {
 public:
  CMorvexaCmd() = default;
  ~CMorvexaCmd() override;

  // Starts the thread as "CMorvexaCmd-" and the device's key. The owner outlives the thread.
  bool Start(INativeChannel& owner);
  // Once the thread has ended, also forgets the owner and the session's state.
  bool WaitForStop(Seconds limit) override;

  // IServerVideoLoss
  bool HasServerVideoLoss() const override { return serverVideoLoss_; }
  void ClearServerVideoLoss() override { serverVideoLoss_ = false; }
  // Where PTZ commands wish for a reply of a given length.
  CSerialCollector& Collector() { return serial_; }

 protected:
  bool OnThreadRun() override;

 private:
  // The camera states that a status change reports, each once per change.
  struct States {
    bool alarm = false;
    bool state5 = false;
    bool motion = false;
  };

  void OnStatusMessage(INativeChannel& owner, uint32_t code);
  void OnVideo(INativeChannel& owner);
  void OnAudio(INativeChannel& owner);
  void OnSerial(INativeChannel& owner);
  void DeliverSerial(INativeChannel& owner, ByteView bytes, bool rs232);
  // Reports the state when it differs from the last one reported.
  void Report(INativeChannel& owner, FrameRecordType type, bool& last, bool state);
  void PushMedia(INativeChannel& owner, FrameRecordPtr record);
  void Push(INativeChannel& owner, FrameRecordPtr record);
  void Forget();

  // Set by Start before the thread runs, cleared once it has ended.
  std::atomic<INativeChannel*> owner_ = nullptr;
  std::atomic<bool> serverVideoLoss_ = false;
  CSerialCollector serial_;

  // This thread's, and Forget's once it has ended.
  States states_;
  std::time_t lastSecond_ = 0;
  int32_t milliseconds_ = 0;
  uint32_t frameNumber_ = 0;
  ByteVector prefix_;
};

}  // namespace corvana
