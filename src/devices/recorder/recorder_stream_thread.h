#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/recorder/stream_frame.h"
#include "foundation/net/http_client.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/thread.h"
#include "platform/lock.h"

namespace corvana {

// What the stream thread needs of its playback device. Called on the stream thread and, for the
// address, on the thread that sends a request.
class RecorderStreamOwner {
 public:
  virtual std::string RecorderHost() const = 0;
  virtual uint16_t RecorderPort() const = 0;
  virtual std::string KeepAlive() const = 0;
  // Copies, taken under the owner's lock.
  virtual std::optional<RecorderChannel> FindChannel(uint32_t deviceChannel) const = 0;
  virtual std::vector<RecorderChannel> MappedChannels() const = 0;
  // True when the host kept the record, which then is the host's to free.
  virtual bool HandToHost(FrameRecord& record) = 0;

 protected:
  ~RecorderStreamOwner() = default;
};

// The long-lived connection to the recorder that carries play, method and clear requests, and the
// thread that reads the replies: runs of frames, each handed to the host as a record. The
// connection reopens on the next request after a failure, and is kept alive while idle.
//
// SendRequest and RequestClose come from the host's threads while the stream thread reads. Opening,
// sending on and closing the connection happen under connectionMutex_; the reader holds its own
// reference to the connection it reads, so a close from another thread only wakes it, and the
// socket's number is never reused under it.
class CQuorvelKVTPBThread : public CThread {
 public:
  static constexpr Seconds kConnectTimeout = 2s;
  static constexpr Seconds kKeepAliveInterval = 30s;
  static constexpr Milliseconds kIdlePause = 50ms;
  static constexpr size_t kLongestPath = 4095;

  CQuorvelKVTPBThread() = default;
  ~CQuorvelKVTPBThread() override;

  void SetOwner(RecorderStreamOwner* owner) { owner_ = owner; }

  // Sends without reading; the stream thread reads the reply when one is counted. A mode changes
  // the stored mode, none keeps it. Opens the connection when it is closed.
  bool SendRequest(std::string_view path, bool countReply, std::optional<StreamMode> mode);
  StreamMode Mode() const;
  // Closes the connection now; the flag tells the stream thread to drop what it was reading.
  void RequestClose();
  bool IsCloseRequested() const { return closeRequested_; }
  void CloseConnection();
  // Open from a request until a failure, a close or the stop.
  bool IsConnected();

 protected:
  bool OnThreadRun() override;

 private:
  using Connection = std::shared_ptr<CMyHttp>;

  // Reads frames until the reply's last one, a failure or a stop.
  void ReadReply();
  void Idle();
  void Deliver(StreamFrame frame, RecorderStreamOwner& owner);
  void DeliverToAll(const StreamFrame& frame, RecorderStreamOwner& owner);
  void FinishReply();
  // Ends the counting of a reply that is over, whether whole or not.
  void ForgetReply();
  bool TakeCloseRequest();

  Connection CurrentConnection();
  int PendingReplies();
  // Closes the connection unless another has taken its place meanwhile.
  void CloseIfCurrent(const Connection& used);
  void CloseLocked() REQUIRES(connectionMutex_);

  std::atomic<RecorderStreamOwner*> owner_ = nullptr;
  std::atomic<bool> closeRequested_ = false;

  CPlainLock connectionMutex_ ACQUIRED_BEFORE(stampMutex_);
  Connection connection_ GUARDED_BY(connectionMutex_);
  int pendingReplies_ GUARDED_BY(connectionMutex_) = 0;
  std::time_t lastActivity_ GUARDED_BY(connectionMutex_) = 0;  // seconds on the Clock

  mutable CPlainLock stampMutex_;
  StreamMode mode_ GUARDED_BY(stampMutex_) = StreamMode::Play;
  StreamFrameStamper stamper_ GUARDED_BY(stampMutex_);
};

}  // namespace corvana
