#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/bytes.h"
#include "foundation/net/secure_sock.h"
#include "foundation/records/device_settings.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/thread.h"
#include "streaming/rtp/frame_assembler.h"
#include "streaming/rtp/onvif_events.h"
#include "streaming/rtp/rtp_packet.h"
#include "streaming/rtp/rtp_session.h"

namespace corvana {

// The frame queue between the receiver and the session worker's frame-queue thread.
using LiveQueue = FrameQueue;

// Why a receiver's stream ended, after which it is connected again.
enum class StreamEnd {
  None,                 // it has not ended, or a stop ended it
  NoConnection,         // there is no socket to read
  Silence,              // no unit came within the time-out
  Closed,               // the camera closed the connection
  ShortRead,            // a unit, reply or request did not come whole in time
  UnknownUnit,          // neither interleaved nor an RTSP message
  OtherChannelTooLong,  // a unit of a channel that nothing reads, above 1,024 bytes
  BadRtpPacket,         // not version 2, or its CSRC list, extension or padding pass the packet
  Assembly,             // the frame assembler ended it: AssemblyEnd() says why
  KeepAliveRefused,     // a keep-alive that was due could not be handed on
  AudioPayloadSize,     // an audio payload of no bytes or above 16,000
  MetadataPayloadSize,  // a metadata payload of no bytes, or one that would fill the document
  MessageTooLong,       // an RTSP message whose header passes its buffer, or whose body any reply
  BadCameraRequest,     // a request from the camera that is no RTSP request
  AnswerNotSent,        // the answer to the camera's request did not go out
};

// Which stream of which device the records belong to. The channel device's routing command may
// change it while the receiver runs.
struct StreamRoute {
  uint32_t route = 0;      // the routing byte
  uint32_t videoId = ~0u;  // 24 bits used
  uint32_t connectParameter = ~0u;
  uint32_t streamIndex = ~0u;
};

// The reader of one playing RTSP session's media. Its thread ("<device key>-rtp") reads the
// interleaved stream on the client's receiving connection, assembles whole video frames and pushes
// them, audio blocks, metadata documents and ONVIF events onto the live queue. It knows of the
// session only what it takes at the start and the events it raises: a keep-alive due, a reply or
// a camera's request in the stream, the end of the stream when it goes wrong or silent.
//
// Start, Stop and the destructor are the session worker's; SetRoute may come from any thread;
// SendRtp runs on the worker's thread beside the receiving thread. The base reads nothing.
class CBaseRTP : public CThread {
 public:
  static constexpr Seconds kStopLimit = 10s;

  CBaseRTP();
  ~CBaseRTP() override;

  // Starts reading the session on the connection; the events' receiver and the queue must outlive
  // the thread. False for a video format without depacketiser, or when no thread was started.
  bool Start(RtpSession session, RtpSessionEvents& events, SecureSockView connection,
             const StreamRoute& route, LiveQueue* liveQueue);
  // Stops the thread within kStopLimit and forgets the session, so that the receiver can start
  // again; false, forgetting nothing, when the thread did not end in time.
  bool Stop();

  StreamRoute Route() const;
  void SetRoute(const StreamRoute& route);

  // Which ONVIF notifications become motion and alarm records; none until it is given. Give it
  // before Start: Stop forgets it with the rest of the session.
  void SetOnvifEventConfig(const OnvifEventConfig& config) { eventConfig_ = config; }

  // Why the stream ended, once the thread has ended by itself; None before, and after a stop.
  StreamEnd EndReason() const { return end_; }
  // With StreamEnd::Assembly: why the frame assembler ended it.
  AssemblyStatus AssemblyEnd() const { return assemblyEnd_; }

  // Sends one packet of backchannel audio; true when it went out whole. The base sends nothing.
  virtual bool SendRtp(ByteView data);

 protected:
  bool OnThreadInit() override;
  void OnThreadExit() override {}
  void OnThreadStopped() override {}
  // Tells the session that its stream ended.
  void OnThreadEnded() override;

  // The records of one ONVIF document's events, motion first; empty when it matched nothing.
  std::vector<FrameRecordPtr> ParseEventMetadata(std::string_view document) const;
  FrameRecordPtr MakeAudioRecord(ByteView payload, Clock::WallTime now) const;
  // None when the session has no metadata stream.
  FrameRecordPtr MakeMetadataRecord(ByteView text, Clock::WallTime now) const;
  // Fills a record's route, ids and names, which the routing command may have changed.
  void StampSource(FrameRecord& record) const;
  // Gives the record to the live queue; a refused record is freed and the stream goes on.
  void Push(FrameRecordPtr record) const;

  const RtpSession& Session() const { return session_; }
  // Null while the receiver is not started.
  RtpSessionEvents* Events() const { return events_; }
  SecureSockView& Connection() { return connection_; }
  FrameAssembler& Assembler() { return *assembler_; }
  // At a queued video frame: hands on a keep-alive that is due; false when it was refused.
  bool OnFrameQueued();
  // Notes why the stream ends, unless a reason was noted already or a stop ends it; false, for
  // the step to return.
  bool End(StreamEnd reason);
  bool EndAssembly(AssemblyStatus status);
  RtpByteOrder Order() const { return session_.order; }
  // The sequence number of the next backchannel packet.
  uint16_t NextBackchannelSequence() { return backchannelSequence_++; }

 private:
  // Set by Start before the thread runs and cleared by Stop after it has ended.
  RtpSession session_;  // its keep-alive schedule is the receiving thread's
  RtpSessionEvents* events_ = nullptr;
  LiveQueue* liveQueue_ = nullptr;
  SecureSockView connection_;
  std::unique_ptr<FrameAssembler> assembler_;  // used by the receiving thread only
  OnvifEventConfig eventConfig_;

  // Each word is read once per record.
  std::atomic<uint32_t> route_ = 0;
  std::atomic<uint32_t> videoId_ = ~0u;
  std::atomic<uint32_t> connectParameter_ = ~0u;
  std::atomic<uint32_t> streamIndex_ = ~0u;

  std::atomic<uint16_t> backchannelSequence_ = 0;  // the worker's thread

  // Written by the receiving thread, read by anyone once it has ended.
  std::atomic<StreamEnd> end_ = StreamEnd::None;
  std::atomic<AssemblyStatus> assemblyEnd_ = AssemblyStatus::Continue;
};

// Reads RTSP over TCP with its media interleaved, and answers in the stream.
class CRTPoverRTSP : public CBaseRTP {
 public:
  CRTPoverRTSP();
  ~CRTPoverRTSP() override;

  // On the session worker's thread, through the client, so that a tunnel encodes it.

  bool SendRtp(ByteView data) override;

 protected:
  bool OnThreadRun() override;

 private:
  // How a read's time-out is kept: a stream's silence is a protocol timer, on the Clock that a
  // test can hurry; a short read guards against a real delay.
  enum class Timer { Real, Protocol };

  // Reads the whole buffer within the time-out, in waits short enough to see a stop.
  bool ReadExactly(std::span<uint8_t> buffer, Milliseconds timeout, Timer timer = Timer::Real);
  bool OnUnit(uint8_t channel, size_t length);
  // The RTP packet that a unit holds, in the session's byte order; none when it is not one.
  std::optional<RtpPacket> ReadRtpHeader(ByteView unit) const;
  bool OnVideoPacket(ByteView unit);
  bool OnAudioPacket(ByteView unit);
  bool OnMetadataPacket(ByteView unit);
  void OnMetadataDocument();
  // An RTSP message in the middle of the stream, whose first bytes were read: its header, with
  // any body it announces read past; none when it does not come whole.
  std::optional<std::string> ReadMessage(std::string_view start);
  // A reply to one of our requests.
  bool OnReply(std::string_view start);
  // A request from the camera, which is answered.
  bool OnCameraRequest(std::string_view start);

  ByteVector unit_;      // one interleaved unit, the receiving thread's
  ByteVector metadata_;  // the metadata document being gathered, the receiving thread's
};

// The same reader for a session tunnelled in HTTP: the client hides the tunnel.
class CRTPoverHTTP final : public CRTPoverRTSP {
 public:
  using CRTPoverRTSP::CRTPoverRTSP;
  ~CRTPoverHTTP() override;
};

// An interleaved unit of backchannel audio on the channel: none when it would pass
// kLongestBackchannelUnit bytes.
inline constexpr size_t kLongestBackchannelUnit = 1400;
std::optional<ByteVector> MakeBackchannelUnit(ByteView data, uint8_t channel,
                                              const RtpSendHeader& header, RtpByteOrder order);

// The receiver for a session's transport.
std::unique_ptr<CBaseRTP> MakeRtpReceiver(RtspTransport transport);

}  // namespace corvana
