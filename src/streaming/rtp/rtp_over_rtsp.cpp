#include <algorithm>
#include <array>

#include "foundation/net/socket.h"
#include "foundation/text/strings.h"
#include "streaming/rtp/rtp_receiver.h"
#include "streaming/rtsp/camera_request.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {
namespace {

constexpr size_t kInterleavedHeaderSize = 4;
constexpr uint8_t kInterleavedMark = '$';
constexpr std::string_view kReplyStart = "RTSP";

// The largest unit that a 16-bit length can announce.
constexpr size_t kLongestUnit = 0xffff;
// Units of channels that nothing reads, RTCP among them, are skipped up to this size; a larger one
// means the stream has lost its framing.
constexpr size_t kLongestOtherUnit = 1024;
constexpr size_t kLongestAudioPayload = 16000;
// The metadata document and its terminating zero must fit this.
constexpr size_t kMetadataCapacity = 128 << 10;
constexpr size_t kReplyBufferSize = 2048;
constexpr int kReplyPeeks = 10;
// A reply in the stream carries a short body at most; a longer announcement is no reply of ours.
constexpr size_t kLongestReplyBody = kLongestRtspReply;

// Silence this long ends the stream; the same time-out bounds the read of a unit's packet.
constexpr Milliseconds kUnitTimeout = 5000ms;
constexpr Milliseconds kPartTimeout = 1000ms;
// Backchannel RTP and the answers to the camera's requests go out within this.
constexpr Milliseconds kBackchannelSendTimeout = 3000ms;

}  // namespace

CRTPoverRTSP::CRTPoverRTSP() : unit_(kLongestUnit) { metadata_.reserve(kMetadataCapacity); }

CRTPoverRTSP::~CRTPoverRTSP() {
  Stop();
  StopAndJoin();
}

CRTPoverHTTP::~CRTPoverHTTP() {
  Stop();
  StopAndJoin();
}

bool CRTPoverRTSP::OnThreadRun() {
  if (!Connection()) return End(StreamEnd::NoConnection);
  std::array<uint8_t, kInterleavedHeaderSize> head{};
  if (!ReadExactly(head, kUnitTimeout, Timer::Protocol)) return false;
  if (head[0] == kInterleavedMark) {
    const uint16_t length = Order() == RtpByteOrder::Network
                                ? static_cast<uint16_t>(head[2] << 8 | head[3])
                                : static_cast<uint16_t>(head[3] << 8 | head[2]);
    return OnUnit(head[1], length);
  }
  const std::string_view start = AsText(head);
  if (EqualsIgnoreCase(start, kReplyStart)) return OnReply(start);
  if (MayStartCameraRequest(start)) return OnCameraRequest(start);
  return End(StreamEnd::UnknownUnit);
}

bool CRTPoverRTSP::ReadExactly(std::span<uint8_t> buffer, Milliseconds timeout, Timer timer) {
  const auto now = [timer] {
    return timer == Timer::Protocol ? Clock::Now() : std::chrono::steady_clock::now();
  };
  const Clock::TimePoint end = now() + timeout;
  while (!buffer.empty()) {
    const auto left = std::chrono::ceil<Milliseconds>(end - now());
    if (IsStopRequested()) return false;
    if (left <= Milliseconds::zero()) {
      return End(timer == Timer::Protocol ? StreamEnd::Silence : StreamEnd::ShortRead);
    }
    const IoCount count = Connection().Recv(buffer, RecvFlag::None, std::min(left, kStopSlice));
    if (count < 0) return End(StreamEnd::Closed);
    buffer = buffer.subspan(static_cast<size_t>(count));
  }
  return true;
}

bool CRTPoverRTSP::OnUnit(uint8_t channel, size_t length) {
  const std::span<uint8_t> unit = std::span(unit_).first(length);
  const RtpSession::Channels& channels = Session().channels;
  const auto is = [&](int32_t wanted) { return wanted == int32_t{channel}; };
  if (is(channels.video)) return ReadExactly(unit, kUnitTimeout) && OnVideoPacket(unit);
  if (is(channels.audio)) return ReadExactly(unit, kUnitTimeout) && OnAudioPacket(unit);
  if (is(channels.metadata)) return ReadExactly(unit, kUnitTimeout) && OnMetadataPacket(unit);
  if (length > kLongestOtherUnit) return End(StreamEnd::OtherChannelTooLong);
  return ReadExactly(unit, kPartTimeout);
}

std::optional<RtpPacket> CRTPoverRTSP::ReadRtpHeader(ByteView unit) const {
  return ParseRtpPacket(unit, Order());
}

bool CRTPoverRTSP::OnVideoPacket(ByteView unit) {
  const std::optional<RtpPacket> packet = ReadRtpHeader(unit);
  if (!packet) return End(StreamEnd::BadRtpPacket);
  AssemblyResult result = Assembler().Push(*packet, Clock::WallNow());
  for (FrameRecordPtr& frame : result.frames) {
    StampSource(*frame);
    Push(std::move(frame));
    if (!OnFrameQueued()) return false;
  }
  return result.status == AssemblyStatus::Continue || EndAssembly(result.status);
}

bool CRTPoverRTSP::OnAudioPacket(ByteView unit) {
  const std::optional<RtpPacket> packet = ReadRtpHeader(unit);
  if (!packet) return End(StreamEnd::BadRtpPacket);
  if (packet->payload.empty() || packet->payload.size() > kLongestAudioPayload) {
    return End(StreamEnd::AudioPayloadSize);
  }
  // Audio that the session did not choose is dropped.
  if (Session().audio.codec != MediaFormatCode::None) {
    Push(MakeAudioRecord(packet->payload, Clock::WallNow()));
  }
  return true;
}

bool CRTPoverRTSP::OnMetadataPacket(ByteView unit) {
  const std::optional<RtpPacket> packet = ReadRtpHeader(unit);
  if (!packet) return End(StreamEnd::BadRtpPacket);
  if (packet->payload.empty() || metadata_.size() + packet->payload.size() >= kMetadataCapacity) {
    return End(StreamEnd::MetadataPayloadSize);
  }
  metadata_.insert(metadata_.end(), packet->payload.begin(), packet->payload.end());
  if (!packet->header.marker) return true;
  OnMetadataDocument();
  metadata_.clear();
  return true;
}

void CRTPoverRTSP::OnMetadataDocument() {
  switch (Session().metadataKind) {
    case MetadataKind::Onvif:
      for (FrameRecordPtr& record : ParseEventMetadata(AsText(metadata_))) Push(std::move(record));
      break;
    case MetadataKind::Own: Push(MakeMetadataRecord(metadata_, Clock::WallNow())); break;
    case MetadataKind::Other: break;
  }
}

std::optional<std::string> CRTPoverRTSP::ReadMessage(std::string_view start) {
  const auto fail = [this](StreamEnd reason) -> std::optional<std::string> {
    End(reason);
    return std::nullopt;
  };
  std::string header(start);
  std::array<uint8_t, kReplyBufferSize> peeked{};
  bool whole = false;
  for (int attempt = 0; attempt < kReplyPeeks && !whole; ++attempt) {
    const size_t room = kReplyBufferSize - 1 - header.size();
    if (IsStopRequested()) return std::nullopt;
    if (room == 0) return fail(StreamEnd::MessageTooLong);
    const IoCount count =
        Connection().ReceiveSome(std::span(peeked).first(room), RecvFlag::Peek, kPartTimeout);
    if (count < 0) return fail(StreamEnd::Closed);
    if (count == 0) return fail(StreamEnd::ShortRead);
    const std::string_view seen = AsText(std::span(peeked).first(static_cast<size_t>(count)));
    // The blank line may begin in what is held already.
    const size_t from = header.size() - std::min(header.size(), kHeaderEnd.size() - 1);
    const size_t end = (header + std::string(seen)).find(kHeaderEnd, from);
    size_t take = seen.size();
    if (end != std::string::npos) {
      take = end + kHeaderEnd.size() - header.size();
      whole = true;
    }
    header.append(seen.substr(0, take));
    if (!ReadExactly(std::span(peeked).first(take), kPartTimeout)) return std::nullopt;
  }
  if (!whole) return fail(StreamEnd::ShortRead);

  // The body, if the message has one, is no part of the media that follows.
  size_t body = ContentLength(header).value_or(0);
  if (body > kLongestReplyBody) return fail(StreamEnd::MessageTooLong);
  while (body > 0) {
    const size_t part = std::min(body, peeked.size());
    if (!ReadExactly(std::span(peeked).first(part), kPartTimeout)) return std::nullopt;
    body -= part;
  }
  return header;
}

bool CRTPoverRTSP::OnReply(std::string_view start) {
  const std::optional<std::string> reply = ReadMessage(start);
  if (!reply) return false;
  Events()->OnReplyInStream(*reply);
  return true;
}

bool CRTPoverRTSP::OnCameraRequest(std::string_view start) {
  const std::optional<std::string> header = ReadMessage(start);
  if (!header) return false;
  const std::optional<CameraRequest> request = ParseCameraRequest(*header);
  if (!request) return End(StreamEnd::BadCameraRequest);
  // A camera that waits for its answer in vain would end the session.
  return Events()->SendAnswer(AnswerCameraRequest(*request), kBackchannelSendTimeout) ||
         End(StreamEnd::AnswerNotSent);
}

bool CRTPoverRTSP::SendRtp(ByteView data) {
  RtpSessionEvents* const events = Events();
  if (!events) return false;
  // Without a channel from the camera there is nowhere to send to.
  const int32_t channel = events->BackchannelChannel();
  if (channel < 0 || channel > 0xff) return false;
  // Checked first, so that a refused packet takes no sequence number.
  if (kInterleavedHeaderSize + kRtpHeaderSize + data.size() > kLongestBackchannelUnit) return false;
  const RtpSendHeader header{.marker = true,
                             .payloadType = Session().backchannelPayloadType,
                             .sequence = NextBackchannelSequence(),
                             .timestamp = BackchannelTimestamp(Clock::WallNow())};
  const std::optional<ByteVector> unit =
      MakeBackchannelUnit(data, static_cast<uint8_t>(channel), header, Order());
  return unit && events->SendBackchannelPacket(*unit, kBackchannelSendTimeout);
}

}  // namespace corvana
