#include "streaming/rtp/rtp_receiver.h"

#include <utility>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr std::string_view kThreadSuffix = "-rtp";

SessionParameterSets SessionSetsOf(const SdpParameterSets& sdp) {
  return {.vps = sdp.vps,
          .sps = sdp.sps,
          .pps = sdp.pps,
          .maxDonDiff = sdp.maxDonDiff,
          .config = sdp.config};
}

FrameRecordPtr MakeEventRecord(FrameRecordType type, uint32_t state) {
  FrameRecordPtr record = MakeFrameRecord(type);
  record->Event().state = state;
  return record;
}

}  // namespace

CBaseRTP::CBaseRTP() = default;

CBaseRTP::~CBaseRTP() {
  Stop();
  StopAndJoin();
}

bool CBaseRTP::Start(RtpSession session, RtpSessionEvents& events, SecureSockView connection,
                     const StreamRoute& route, LiveQueue* liveQueue) {
  if (IsRunning()) return false;
  std::unique_ptr<FrameAssembler> assembler =
      FrameAssembler::Make(session.videoCodec, SessionSetsOf(session.parameterSets));
  if (!assembler) return false;
  session_ = std::move(session);
  events_ = &events;
  liveQueue_ = liveQueue;
  connection_ = std::move(connection);
  assembler_ = std::move(assembler);
  end_ = StreamEnd::None;
  assemblyEnd_ = AssemblyStatus::Continue;
  SetRoute(route);
  const std::string name = std::string(WithoutCredentials(session_.key)).append(kThreadSuffix);
  if (CThread::Start(name)) return true;
  Stop();
  return false;
}

bool CBaseRTP::Stop() {
  RequestStop();
  if (!WaitForStop(kStopLimit)) return false;
  session_ = {};
  events_ = nullptr;
  liveQueue_ = nullptr;
  connection_ = SecureSockView();
  assembler_.reset();
  eventConfig_ = {};
  SetRoute({});
  backchannelSequence_ = 0;
  return true;
}

StreamRoute CBaseRTP::Route() const {
  return {.route = route_,
          .videoId = videoId_,
          .connectParameter = connectParameter_,
          .streamIndex = streamIndex_};
}

void CBaseRTP::SetRoute(const StreamRoute& route) {
  route_ = route.route;
  videoId_ = route.videoId;
  connectParameter_ = route.connectParameter;
  streamIndex_ = route.streamIndex;
}

bool CBaseRTP::SendRtp(ByteView) { return true; }

bool CBaseRTP::OnThreadInit() { return assembler_ != nullptr; }

void CBaseRTP::OnThreadEnded() {
  // A read that a stop cut short is no failure of the stream.
  if (events_ && !IsStopRequested()) events_->OnStreamEnded();
}

bool CBaseRTP::OnFrameQueued() {
  return session_.keepAlive.OnFrame(Clock::WallSeconds(), KeepAliveSpread(), [this] {
    return events_->OnKeepAliveDue();
  }) || End(StreamEnd::KeepAliveRefused);
}

bool CBaseRTP::End(StreamEnd reason) {
  StreamEnd none = StreamEnd::None;
  if (!IsStopRequested()) end_.compare_exchange_strong(none, reason);
  return false;
}

bool CBaseRTP::EndAssembly(AssemblyStatus status) {
  if (end_ == StreamEnd::None && !IsStopRequested()) assemblyEnd_ = status;
  return End(StreamEnd::Assembly);
}

std::vector<FrameRecordPtr> CBaseRTP::ParseEventMetadata(std::string_view document) const {
  std::vector<FrameRecordPtr> records;
  if (!session_.metadataPresent) return records;
  const std::optional<OnvifEvents> events = ParseEventXml(document, eventConfig_);
  if (!events) return records;
  if (events->motion) records.push_back(MakeEventRecord(FrameRecordType::Motion, *events->motion));
  if (events->alarm) {
    records.push_back(MakeEventRecord(FrameRecordType::AlarmInput, *events->alarm));
  }
  const Clock::WallTime now = Clock::WallNow();
  for (const FrameRecordPtr& record : records) {
    StampSource(*record);
    record->SetTime(now);
  }
  return records;
}

FrameRecordPtr CBaseRTP::MakeAudioRecord(ByteView payload, Clock::WallTime now) const {
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Audio);
  StampSource(*record);
  record->SetTime(now);
  AudioTail& audio = record->Audio();
  audio.format = session_.audio.codec;
  audio.data = MediaBuffer(payload);
  audio.params = session_.audio.params;
  return record;
}

FrameRecordPtr CBaseRTP::MakeMetadataRecord(ByteView text, Clock::WallTime now) const {
  if (!session_.metadataPresent) return nullptr;
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Metadata);
  StampSource(*record);
  record->SetTime(now);
  record->Metadata().text = MediaBuffer(text);
  return record;
}

void CBaseRTP::StampSource(FrameRecord& record) const {
  record.route = route_;
  record.id = videoId_;
  record.stream = streamIndex_;
  record.name = session_.key;
  record.secondName = session_.secondName;
}

void CBaseRTP::Push(FrameRecordPtr record) const {
  if (record && liveQueue_) liveQueue_->Push(std::move(record));
}

std::optional<ByteVector> MakeBackchannelUnit(ByteView data, uint8_t channel,
                                              const RtpSendHeader& header, RtpByteOrder order) {
  constexpr size_t kInterleavedHeaderSize = 4;
  const size_t size = kInterleavedHeaderSize + kRtpHeaderSize + data.size();
  if (size > kLongestBackchannelUnit) return std::nullopt;
  const auto length = static_cast<uint16_t>(kRtpHeaderSize + data.size());
  ByteVector unit;
  unit.reserve(size);
  ByteWriter out(unit);
  out.U8('$').U8(channel);
  if (order == RtpByteOrder::Network) {
    out.U16BE(length);
  } else {
    out.U16LE(length);
  }
  WriteRtpHeader(out, header, order);
  out.Bytes(data);
  return unit;
}

std::unique_ptr<CBaseRTP> MakeRtpReceiver(RtspTransport transport) {
  switch (transport) {
    case RtspTransport::Tcp: return std::make_unique<CRTPoverRTSP>();
    case RtspTransport::Http: return std::make_unique<CRTPoverHTTP>();
  }
  return nullptr;
}

}  // namespace corvana
