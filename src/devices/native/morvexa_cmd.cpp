/*
 * Receives a native session's messages on its own thread and turns them into records on the
 * owner's frame queue. Each step waits briefly, fetches one message and, for video and status
 * messages, compares the state bits before it handles the content. Video, audio and serial
 * handlers all read the session's current message, so each must finish with it before the next
 * step. The video loss flag, shared with the live thread, decides whether pictures and sound are
 * queued or dropped.
 */
#include "devices/native/morvexa_cmd.h"

#include <algorithm>
#include <chrono>

#include "devices/native/native_media.h"

namespace corvana {
namespace {

using kelvaro::FourCC;
using kelvaro::MessageType;

// A session whose library answers "busy" or "nothing" is asked again after these pauses.
constexpr Milliseconds kEndedPause = 3ms;
constexpr Milliseconds kBusyPause = 6ms;
constexpr Milliseconds kIdlePause = 10ms;
constexpr uint32_t kWaitMicroseconds = 100000;
constexpr int kLargestMillisecond = 999;

bool Bit(uint32_t code, uint32_t bit) { return (code & bit) != 0; }

}  // namespace

// The thread uses this object's fields until it ends, so it is joined before they go.
CMorvexaCmd::~CMorvexaCmd() { StopAndJoin(); }

// A running thread keeps its owner: a second start is refused before owner_ is touched.
bool CMorvexaCmd::Start(INativeChannel& owner) {
  if (IsRunning()) return false;
  owner_ = &owner;
  return CThread::Start(ThreadName("CMorvexaCmd-", owner.Device().Settings().key.View()));
}

// On a timeout nothing is cleared, since the thread may still be using the owner and the fields.
bool CMorvexaCmd::WaitForStop(Seconds limit) {
  if (!CThread::WaitForStop(limit)) return false;
  Forget();
  return true;
}

// Clearing prefix_ and the counters keeps one session's leftovers out of the first frame of the
// next.
void CMorvexaCmd::Forget() {
  owner_ = nullptr;
  states_ = {};
  serverVideoLoss_ = false;
  lastSecond_ = 0;
  milliseconds_ = 0;
  frameNumber_ = 0;
  prefix_.clear();
  serial_.Reset();
}

bool CMorvexaCmd::OnThreadRun() {
  INativeChannel& owner = *owner_;
  NativeSession& session = owner.Session();
  // The wait is limited to 100000 microseconds, a tenth of a second, so that a silent server does
  // not hold up a step for long.
  session.Wait(0, kWaitMicroseconds);
  const uint32_t code = session.NextMessage();
  if (code == kelvaro::kSessionEnded) return false;
  const MessageType type = kelvaro::TypeOf(code);
  if (type == MessageType::None) {
    const uint32_t top = kelvaro::TopOf(code);
    // Without a message type, the top value of the code decides: 1 or 2 ends the thread, 0 pauses
    // for 10 ms and anything else for 6 ms before the session is asked again.
    if (top == 1 || top == 2) {
      Pause(kEndedPause);
      return false;
    }
    Pause(top == 0 ? kIdlePause : kBusyPause);
    return true;
  }
  // The states come before the content, because PushMedia tests the loss flag that this message
  // may have just changed.
  if (type == MessageType::Video || type == MessageType::Status) OnStatusMessage(owner, code);
  switch (type) {
    case MessageType::Video: OnVideo(owner); break;
    case MessageType::Audio: OnAudio(owner); break;
    case MessageType::Serial: OnSerial(owner); break;
    default: break;
  }
  return true;
}

void CMorvexaCmd::OnStatusMessage(INativeChannel& owner, uint32_t code) {
  Report(owner, FrameRecordType::Motion, states_.motion, Bit(code, kelvaro::kMotionBit));
  Report(owner, FrameRecordType::AlarmInput, states_.alarm, Bit(code, kelvaro::kAlarmInputBit));
  // Only a video message updates the loss flag; a status message leaves it as it was.
  if (kelvaro::TypeOf(code) == MessageType::Video) {
    const bool lost = (owner.Session().current.status & kelvaro::kHasVideoBit) == 0;
    // Report needs a plain bool reference, so the atomic flag goes through a local copy. If the
    // live thread clears the flag while the loss lasts, the next video message reports the loss
    // again.
    bool last = serverVideoLoss_;
    Report(owner, FrameRecordType::CameraStatus, last, lost);
    serverVideoLoss_ = last;
  }
  Report(owner, FrameRecordType::NativeStatus, states_.state5, Bit(code, kelvaro::kCameraStateBit));
}

// The states start as false, so a session that begins with a state off reports nothing until it
// first turns on.
void CMorvexaCmd::Report(INativeChannel& owner, FrameRecordType type, bool& last, bool state) {
  if (state == last) return;
  last = state;
  const NativeRoute route = owner.Route();
  Push(owner,
       owner.Device().MakeEvent(type, state ? 1 : 0, route.route, static_cast<uint32_t>(route.id),
                                static_cast<uint32_t>(route.stream)));
}

void CMorvexaCmd::OnVideo(INativeChannel& owner) {
  const kelvaro::Message& message = owner.Session().current;
  const ByteView payload(message.payload, message.length);
  const bool h264 = message.videoCodec == FourCC("H264");
  // Prefix units make no record of their own; they gather in prefix_ until the next frame takes
  // them along. If a unit would bring the total to kPrefixCapacity or more, it is dropped together
  // with those gathered, and the frame numbers restart at 0.
  if (h264 && native::IsH264PrefixUnit(payload)) {
    if (prefix_.size() + payload.size() < native::kPrefixCapacity) {
      prefix_.insert(prefix_.end(), payload.begin(), payload.end());
    } else {
      prefix_.clear();
      frameNumber_ = 0;
    }
    return;
  }

  // The clock gives whole seconds, so the milliseconds are counted from the frame rate. At 25 fps
  // each frame adds 40: the first in a second gets 0, the next 40, then 80. A 26th would reach
  // 1000 and is held at 999, so that its time does not run into the next second. A rate of 0
  // leaves the count unchanged.
  const std::time_t now = Clock::WallSeconds();
  if (now != lastSecond_) {
    lastSecond_ = now;
    milliseconds_ = 0;
  } else if (message.fps > 0) {
    milliseconds_ = std::min(milliseconds_ + 1000 / message.fps, kLargestMillisecond);
  }

  const NativeRoute route = owner.Route();
  FrameRecordPtr record = owner.Device().MakeRecord(FrameRecordType::Video);
  record->id = static_cast<uint32_t>(route.id);
  record->stream = static_cast<uint32_t>(route.stream);
  record->SetTime(std::chrono::system_clock::from_time_t(now) + Milliseconds(milliseconds_));

  VideoTail& video = record->Video();
  const bool prefixed = !prefix_.empty();
  // One buffer holds the prefix followed by the frame: 30 and 5000 bytes give 5030. The prefix is
  // cleared after the copy, so that only this frame carries it.
  video.data = MediaBuffer(prefix_.size() + payload.size());
  std::ranges::copy(prefix_, video.data.Data());
  std::ranges::copy(payload, video.data.Data() + prefix_.size());
  prefix_.clear();
  video.format = native::VideoFormatOf(message.videoCodec);
  // A frame that carries a prefix counts as a key frame, whatever kind the message gives.
  video.keyKind = prefixed ? KeyKind::Key : native::FrameKindOf(message.frameKind);
  video.fps = message.fps;
  // The record keeps the low 8 bits of the number, so 255 is followed by 0.
  video.sequence = static_cast<uint8_t>(frameNumber_++);
  video.width = message.width;
  video.height = message.height;
  // The layout describes the joined buffer and depends on the key kind, so both must be set before
  // it.
  if (h264) video.layout = native::H264Layout(video.data.View(), video.keyKind == KeyKind::Key);
  PushMedia(owner, std::move(record));
}

void CMorvexaCmd::OnAudio(INativeChannel& owner) {
  const kelvaro::Message& message = owner.Session().current;
  const NativeRoute route = owner.Route();
  FrameRecordPtr record = owner.Device().MakeRecord(FrameRecordType::Audio);
  record->id = static_cast<uint32_t>(route.id);
  record->stream = static_cast<uint32_t>(route.stream);
  // Audio blocks carry whole seconds.
  record->SetTime(std::chrono::system_clock::from_time_t(Clock::WallSeconds()));
  AudioTail& audio = record->Audio();
  const native::AudioFormat format = native::AudioFormatOf(message.audioCodec);
  audio.format = format.format;
  audio.data = MediaBuffer(ByteView(message.payload, message.length));
  audio.params = native::AudioParamsOf(format.bitRate, message.audioRate, message.audioChannels,
                                       message.audioBits);
  PushMedia(owner, std::move(record));
}

// A message that does not parse is dropped. Full blocks from the collector go out first, then a
// finished reply, if there is one.
void CMorvexaCmd::OnSerial(INativeChannel& owner) {
  const kelvaro::Message& message = owner.Session().current;
  const auto serial = native::ParseSerialMessage(ByteView(message.payload, message.length));
  if (!serial) return;
  CSerialCollector::Collected collected = serial_.Add(serial->data);
  for (const ByteVector& full : collected.full) DeliverSerial(owner, full, serial->rs232);
  if (!collected.reply) return;
  // The owner is offered the reply first; only one that it does not take goes out as a serial
  // record.
  if (owner.TakeSerialReply(*collected.reply, collected.expected)) return;
  DeliverSerial(owner, *collected.reply, serial->rs232);
}

// Splits the bytes into records of at most SerialTail::kCapacity each, in order. Two and a half
// capacities make three records, the last half full; empty input makes none.
void CMorvexaCmd::DeliverSerial(INativeChannel& owner, ByteView bytes, bool rs232) {
  const NativeRoute route = owner.Route();
  while (!bytes.empty()) {
    const ByteView piece = bytes.first(std::min(bytes.size(), SerialTail::kCapacity));
    bytes = bytes.subspan(piece.size());
    FrameRecordPtr record = owner.Device().MakeEvent(FrameRecordType::SerialData, 0, route.route,
                                                     static_cast<uint32_t>(route.id),
                                                     static_cast<uint32_t>(route.stream));
    SerialTail& tail = record->Serial();
    tail.rs232 = rs232;
    tail.length = static_cast<uint32_t>(piece.size());
    std::ranges::copy(piece, tail.bytes.begin());
    Push(owner, std::move(record));
  }
}

// Events go through Push directly, so the report of the loss itself still gets out.
void CMorvexaCmd::PushMedia(INativeChannel& owner, FrameRecordPtr record) {
  // What comes while the server says that it has no video from the camera is not the camera's
  // picture or sound, and is freed unseen. The message's own status decides, so that it is judged
  // by the state that it came with.
  if (!serverVideoLoss_) Push(owner, std::move(record));
}

void CMorvexaCmd::Push(INativeChannel& owner, FrameRecordPtr record) {
  // A full queue refuses the record, which the handle then frees.
  owner.Frames().Push(std::move(record));
}

}  // namespace corvana
