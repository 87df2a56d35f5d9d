#include "devices/recorder/recorder_stream_thread.h"

#include <algorithm>
#include <utility>

#include "devices/recorder/recorder_requests.h"

namespace corvana {

CQuorvelKVTPBThread::~CQuorvelKVTPBThread() {
  StopAndJoin();
  CloseConnection();
}

bool CQuorvelKVTPBThread::SendRequest(std::string_view path, bool countReply,
                                      std::optional<StreamMode> mode) {
  RecorderStreamOwner* owner = owner_;
  if (!owner || path.size() > kLongestPath) return false;
  const std::string host = owner->RecorderHost();
  const uint16_t port = owner->RecorderPort();

  const PlainGuard guard(connectionMutex_);
  std::string request(path);
  if (!connection_) {
    lastActivity_ = Clock::WallSeconds();
    auto connection = std::make_shared<CMyHttp>();
    if (!connection->Connect(host, port, kConnectTimeout)) return false;
    connection_ = std::move(connection);
    pendingReplies_ = 0;  // those of a closed connection never come
    request = WithRefresh(path);
  }
  if (mode) {
    const PlainGuard stamps(stampMutex_);
    if (*mode != mode_) {
      stamper_.Clear();
      mode_ = *mode;
    }
  }
  if (!connection_->SendGet(request)) {
    CloseLocked();
    return false;
  }
  if (countReply) ++pendingReplies_;
  lastActivity_ = Clock::WallSeconds();
  return true;
}

StreamMode CQuorvelKVTPBThread::Mode() const {
  const PlainGuard guard(stampMutex_);
  return mode_;
}

void CQuorvelKVTPBThread::RequestClose() {
  closeRequested_ = true;
  CloseConnection();
}

void CQuorvelKVTPBThread::CloseConnection() {
  const PlainGuard guard(connectionMutex_);
  CloseLocked();
}

bool CQuorvelKVTPBThread::IsConnected() {
  const PlainGuard guard(connectionMutex_);
  return connection_ != nullptr;
}

bool CQuorvelKVTPBThread::OnThreadRun() {
  if (PendingReplies() > 0) {
    ReadReply();
  } else {
    Idle();
  }
  return true;
}

void CQuorvelKVTPBThread::ReadReply() {
  while (!IsStopRequested()) {
    if (TakeCloseRequest()) return;
    const Connection connection = CurrentConnection();
    RecorderStreamOwner* owner = owner_;
    if (!connection || !owner) return;
    SecureSockView stream = connection->Connection();
    std::optional<StreamFrame> frame = ReadStreamFrame(stream);
    if (!frame) {
      CloseIfCurrent(connection);
      ForgetReply();
      return;
    }
    if (TakeCloseRequest()) return;
    if (frame->header.type == StreamFrameType::Mark) {
      DeliverToAll(*frame, *owner);
      continue;  // a mark never ends a reply
    }
    const bool last = frame->header.last;
    Deliver(std::move(*frame), *owner);
    if (last) {
      FinishReply();
      return;
    }
  }
}

void CQuorvelKVTPBThread::Idle() {
  TakeCloseRequest();
  if (RecorderStreamOwner* owner = owner_) {
    const std::string keepAlive = owner->KeepAlive();
    const PlainGuard guard(connectionMutex_);
    const std::time_t now = Clock::WallSeconds();
    // A clock that went back would otherwise hold the keep-alive back for as long.
    if (connection_ && (now - lastActivity_ >= kKeepAliveInterval.count() || now < lastActivity_)) {
      if (connection_->SendGet(keepAlive)) {
        lastActivity_ = now;
      } else {
        CloseLocked();
      }
    }
  }
  Pause(kIdlePause);
}

void CQuorvelKVTPBThread::Deliver(StreamFrame frame, RecorderStreamOwner& owner) {
  FrameRecordPtr record;
  if (const std::optional<RecorderChannel> channel = owner.FindChannel(frame.header.channel)) {
    if (frame.header.type == StreamFrameType::Video) {
      const PlainGuard guard(stampMutex_);
      stamper_.Stamp(frame.header, mode_);
    }
    record = ConvertStreamHeader(frame.header, std::move(frame.payload), *channel);
  } else {
    record = MakeFrameRecord(FrameRecordType::None);  // the payload goes with the frame
  }
  if (owner.HandToHost(*record)) static_cast<void>(record.release());
}

void CQuorvelKVTPBThread::DeliverToAll(const StreamFrame& frame, RecorderStreamOwner& owner) {
  for (const RecorderChannel& channel : owner.MappedChannels()) {
    FrameRecordPtr record = ConvertStreamHeader(frame.header, {}, channel);
    if (owner.HandToHost(*record)) static_cast<void>(record.release());
  }
}

void CQuorvelKVTPBThread::FinishReply() {
  {
    const PlainGuard guard(connectionMutex_);
    pendingReplies_ = std::max(pendingReplies_ - 1, 0);
  }
  ForgetReply();
}

void CQuorvelKVTPBThread::ForgetReply() {
  // Each play reply counts its frames from the start, also after one that broke off.
  const PlainGuard guard(stampMutex_);
  if (mode_ == StreamMode::Play) stamper_.Clear();
}

bool CQuorvelKVTPBThread::TakeCloseRequest() {
  if (!closeRequested_) return false;
  CloseConnection();
  ForgetReply();
  closeRequested_ = false;  // only now, so that the requester finds the connection closed
  return true;
}

CQuorvelKVTPBThread::Connection CQuorvelKVTPBThread::CurrentConnection() {
  const PlainGuard guard(connectionMutex_);
  return connection_;
}

int CQuorvelKVTPBThread::PendingReplies() {
  const PlainGuard guard(connectionMutex_);
  return pendingReplies_;
}

void CQuorvelKVTPBThread::CloseIfCurrent(const Connection& used) {
  const PlainGuard guard(connectionMutex_);
  if (connection_ == used) CloseLocked();
}

void CQuorvelKVTPBThread::CloseLocked() {
  if (connection_) connection_->Hangup();
  connection_.reset();
  pendingReplies_ = 0;
}

}  // namespace corvana
