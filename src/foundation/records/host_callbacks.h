#pragma once

#include <cstdint>

#include "foundation/records/command_record.h"
#include "foundation/records/frame_record.h"

namespace corvana {

enum class NotifyCode : uint32_t {
  SdkLoggedIn = 20100,
  SdkLoggedOut = 20101,
  SdkVoiceStarted = 20102,
  SdkVoiceStopped = 20103,
  WavFileEnded = 40001,
};

struct JXW_NOTIFY_DATA {
  NotifyCode code{};
  DeviceKey deviceName;
  int64_t id1 = 0;  // the sender's video routing byte
  int64_t id2 = 0;  // the sender's video id
};

// A notification as its sender builds it.
class CNotifyData : public JXW_NOTIFY_DATA {
 public:
  CNotifyData(NotifyCode notifyCode, const DeviceKey& sender)
      : JXW_NOTIFY_DATA{notifyCode, sender} {}
  virtual ~CNotifyData() = default;
};

// How devices talk back to their host. Each callback may be null and runs on a device's thread.
struct HostCallbacks {
  // The record is lent for the call. Only recorder playback reads the result: non-zero there means
  // that the callback keeps the record and will pass it to FreeFrameRecord.
  int (*frame)(FrameRecord* record, void* context) = nullptr;
  // A queued command was executed.
  void (*result)(CommandRecord* record, void* context) = nullptr;
  // Returns non-zero when it handled the notification.
  int (*notify)(JXW_NOTIFY_DATA* data, void* context) = nullptr;
  void* context = nullptr;
};

}  // namespace corvana
