#include "support/native_server.h"

#include <algorithm>
#include <array>

#include "platform/random.h"

namespace corvana::test {
namespace {

namespace framing = kelvaro::framing;

constexpr Milliseconds kPoll = 20ms;
constexpr Milliseconds kLoginTimeout = 5s;
constexpr Milliseconds kSendTimeout = 5s;

// A "PCTL" message: the channel and the code before the bytes; these codes relay serial frames.
constexpr uint32_t kPtzControlTag = kelvaro::FourCC("PCTL");
constexpr size_t kPctlHeaderSize = 4;
constexpr uint16_t kRs485Frame = 0x7000;
constexpr uint16_t kOtherLineFrame = 0x7001;

std::optional<framing::Login> ReadLogin(SocketHandle connection) {
  framing::FrameReader reader;
  std::array<uint8_t, 4096> chunk{};
  const Deadline deadline(kLoginTimeout);
  while (!reader.HasFrame()) {
    const IoCount count = RecvSome(connection, chunk, RecvFlag::None, deadline.Left());
    if (count <= 0 || reader.Failed()) return std::nullopt;
    reader.Append(std::span(chunk).first(static_cast<size_t>(count)));
  }
  const auto frame = reader.Next();
  return frame ? framing::DecodeLogin(*frame) : std::nullopt;
}

}  // namespace

NativeServer::NativeServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)), thread_([this] { Serve(); }) {}

NativeServer::~NativeServer() {
  stop_ = true;
  thread_.join();
}

void NativeServer::Serve() {
  framing::FrameReader reader;
  while (!stop_) {
    if (stalled_) {
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    bool open = false;
    {
      const std::lock_guard guard(mutex_);
      open = static_cast<bool>(connection_);
    }
    if (!open) {
      Socket connection = listener_.Accept(kPoll);
      if (!connection) continue;
      auto session = LogIn(std::move(connection));
      if (!session) continue;
      if (session->second == kelvaro::SessionMode::Playback) {
        Play(std::move(session->first));
        continue;
      }
      reader = {};
      const std::lock_guard guard(mutex_);
      connection_ = std::move(session->first);
      continue;
    }
    if (cut_.exchange(false)) {
      Close();
      continue;
    }
    Read(reader);
  }
  Close();
}

std::optional<std::pair<Socket, kelvaro::SessionMode>> NativeServer::LogIn(Socket connection) {
  framing::Hello hello;
  if (!platform::FillRandom(hello.challenge)) return std::nullopt;
  const ByteVector greeting = framing::EncodeHello(hello);
  if (SendAll(connection.Handle(), greeting, kSendTimeout) !=
      static_cast<IoCount>(greeting.size())) {
    return std::nullopt;
  }
  const auto login = ReadLogin(connection.Handle());
  if (!login) return std::nullopt;
  const bool accepted = login->user == user_ &&
                        login->proof == framing::LoginProof(hello.challenge, user_, password_);
  framing::LoginReply reply{accepted ? framing::LoginStatus::Accepted
                                     : framing::LoginStatus::BadCredentials};
  {
    const std::lock_guard guard(mutex_);
    logins_.push_back({login->user, login->mode, login->channel, login->address, accepted});
    if (accepted) reply.audio = audioFormat_;
  }
  const ByteVector answer = framing::EncodeLoginReply(reply);
  SendAll(connection.Handle(), answer, kSendTimeout);
  if (!accepted) return std::nullopt;
  return std::pair{std::move(connection), login->mode};
}

// The records go out as fast as the connection takes them; closing it then ends the session.
void NativeServer::Play(Socket connection) {
  std::vector<Record> records;
  {
    const std::lock_guard guard(mutex_);
    records = playback_;
  }
  for (const Record& record : records) {
    const ByteVector frame = framing::EncodeMessage(record.code, record.fields, record.payload);
    if (SendAll(connection.Handle(), frame, kSendTimeout) != static_cast<IoCount>(frame.size())) {
      return;
    }
  }
}

void NativeServer::Read(framing::FrameReader& reader) {
  SocketHandle handle = platform::kNoSocket;
  {
    const std::lock_guard guard(mutex_);
    handle = connection_.Handle();
  }
  std::array<uint8_t, size_t{64} * 1024> chunk{};
  const IoCount count = RecvSome(handle, chunk, RecvFlag::None, kPoll);
  if (count == kIoFailed) {
    Close();
    return;
  }
  reader.Append(std::span(chunk).first(static_cast<size_t>(count)));
  std::vector<Answer> answers;
  while (const auto frame = reader.Next()) {
    const std::lock_guard guard(mutex_);
    if (const auto control = framing::DecodeControl(*frame)) {
      controls_.push_back({control->tag, ByteVector(control->data.begin(), control->data.end())});
      if (control->tag != kPtzControlTag) continue;
      if (auto answer = AnswerTo(control->data)) answers.push_back(std::move(*answer));
    } else if (const auto audio = framing::DecodeAudio(*frame)) {
      audio_.push_back({audio->codec, audio->channels, audio->bits, audio->rate,
                        ByteVector(audio->data.begin(), audio->data.end())});
    }
  }
  if (reader.Failed()) {
    Close();
    return;
  }
  for (const Answer& answer : answers) {
    for (const ByteVector& piece : answer.pieces) SendSerial(piece, answer.rs232);
  }
}

std::optional<NativeServer::Answer> NativeServer::AnswerTo(ByteView pctl) const {
  if (pctl.size() <= kPctlHeaderSize) return std::nullopt;
  const auto code = static_cast<uint16_t>(pctl[2] | pctl[3] << 8);
  if (code != kRs485Frame && code != kOtherLineFrame) return std::nullopt;
  const ByteView frame = pctl.subspan(kPctlHeaderSize);
  for (const auto& [query, pieces] : answers_) {
    if (std::ranges::equal(query, frame)) return Answer{pieces, code == kOtherLineFrame};
  }
  return std::nullopt;
}

void NativeServer::Close() {
  const std::lock_guard guard(mutex_);
  connection_.Reset();
}

void NativeServer::SetAudioFormat(const kelvaro::AudioFormat& format) {
  const std::lock_guard guard(mutex_);
  audioFormat_ = format;
}

void NativeServer::SetPlayback(std::vector<Record> records) {
  const std::lock_guard guard(mutex_);
  playback_ = std::move(records);
}

bool NativeServer::HasSession() const {
  const std::lock_guard guard(mutex_);
  return static_cast<bool>(connection_);
}

bool NativeServer::WaitForSession(Milliseconds limit) const {
  return WaitUntil([&] { return HasSession(); }, limit);
}

bool NativeServer::WaitForNoSession(Milliseconds limit) const {
  return WaitUntil([&] { return !HasSession(); }, limit);
}

bool NativeServer::Send(uint32_t code, const kelvaro::Message& fields, ByteView payload) {
  const ByteVector frame = framing::EncodeMessage(code, fields, payload);
  const std::lock_guard guard(mutex_);
  if (!connection_) return false;
  return SendAll(connection_.Handle(), frame, kSendTimeout) == static_cast<IoCount>(frame.size());
}

bool NativeServer::SendVideo(uint32_t codec, char kind, ByteView payload, uint32_t states,
                             bool hasVideo) {
  kelvaro::Message fields;
  fields.videoCodec = codec;
  fields.frameKind = kind;
  fields.fps = 25;
  fields.width = 320;
  fields.height = 240;
  fields.status = hasVideo ? kelvaro::kHasVideoBit : 0;
  return Send(kelvaro::MessageCode(kelvaro::MessageType::Video, states), fields, payload);
}

bool NativeServer::SendAudio(uint32_t codec, ByteView payload, uint32_t rate, uint8_t channels,
                             uint8_t bits) {
  kelvaro::Message fields;
  fields.audioCodec = codec;
  fields.audioRate = rate;
  fields.audioChannels = channels;
  fields.audioBits = bits;
  return Send(kelvaro::MessageCode(kelvaro::MessageType::Audio), fields, payload);
}

bool NativeServer::SendStatus(uint32_t states) {
  return Send(kelvaro::MessageCode(kelvaro::MessageType::Status, states), {});
}

bool NativeServer::SendSerial(ByteView data, bool rs232, std::optional<uint32_t> statedLength) {
  ByteVector payload;
  ByteWriter(payload)
      .U32LE(kelvaro::FourCC("SERI"))
      .U32LE(rs232 ? kelvaro::FourCC("P232") : kelvaro::FourCC("P485"))
      .U32LE(statedLength.value_or(static_cast<uint32_t>(data.size())))
      .Zeros(4)
      .Bytes(data);
  return Send(kelvaro::MessageCode(kelvaro::MessageType::Serial), {}, payload);
}

void NativeServer::Cut() {
  cut_ = true;
  [[maybe_unused]] const bool closed = WaitForNoSession();
}

void NativeServer::AnswerSerial(ByteVector frame, std::vector<ByteVector> pieces) {
  const std::lock_guard guard(mutex_);
  answers_.emplace_back(std::move(frame), std::move(pieces));
}

std::vector<NativeServer::Login> NativeServer::Logins() const {
  const std::lock_guard guard(mutex_);
  return logins_;
}

std::vector<NativeServer::Control> NativeServer::Controls() const {
  const std::lock_guard guard(mutex_);
  return controls_;
}

std::vector<NativeServer::Audio> NativeServer::AudioBlocks() const {
  const std::lock_guard guard(mutex_);
  return audio_;
}

bool NativeServer::WaitForControls(size_t count, Milliseconds limit) const {
  return WaitUntil([&] { return Controls().size() >= count; }, limit);
}

bool NativeServer::WaitForAudioBlocks(size_t count, Milliseconds limit) const {
  return WaitUntil([&] { return AudioBlocks().size() >= count; }, limit);
}

}  // namespace corvana::test
