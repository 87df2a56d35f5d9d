#include "kelvaro/framing.h"

#include "foundation/net/md5.h"

namespace kelvaro::framing {
namespace {

using corvana::AsBytes;
using corvana::ByteReader;
using corvana::ByteWriter;

constexpr size_t kMessageFieldsSize = 28;

ByteVector Frame(Kind kind, const ByteVector& body) {
  ByteVector bytes;
  ByteWriter(bytes)
      .U32LE(static_cast<uint32_t>(body.size()))
      .U8(static_cast<uint8_t>(kind))
      .Zeros(3)
      .Bytes(body);
  return bytes;
}

void WriteText(ByteWriter& writer, std::string_view text) {
  writer.U16LE(static_cast<uint32_t>(text.size())).Bytes(AsBytes(text));
}

std::string ReadText(ByteReader& reader) {
  const uint16_t size = reader.U16LE();
  return std::string(corvana::AsText(reader.Bytes(size)));
}

bool IsKnown(uint8_t kind) {
  return kind >= static_cast<uint8_t>(Kind::Hello) && kind <= static_cast<uint8_t>(Kind::Message);
}

}  // namespace

Proof LoginProof(const Challenge& challenge, std::string_view user, std::string_view password) {
  corvana::Md5Context context;
  corvana::Md5Update(context, challenge);
  corvana::Md5Update(context, AsBytes(user));
  corvana::Md5Update(context, AsBytes(":"));
  corvana::Md5Update(context, AsBytes(password));
  return corvana::Md5Final(context);
}

ByteVector EncodeHello(const Hello& hello) {
  ByteVector body;
  ByteWriter(body).U8(hello.version).Bytes(hello.challenge);
  return Frame(Kind::Hello, body);
}

ByteVector EncodeLogin(const Login& login) {
  ByteVector body;
  ByteWriter writer(body);
  writer.U8(static_cast<uint8_t>(login.mode)).U8(login.channel);
  WriteText(writer, login.user);
  WriteText(writer, login.address);
  writer.Bytes(login.proof);
  return Frame(Kind::Login, body);
}

ByteVector EncodeLoginReply(const LoginReply& reply) {
  ByteVector body;
  ByteWriter(body)
      .U32LE(static_cast<uint32_t>(reply.status))
      .U32LE(reply.audio.codec)
      .U8(reply.audio.channels)
      .U8(reply.audio.bits)
      .Zeros(2)
      .U32LE(reply.audio.rate);
  return Frame(Kind::LoginReply, body);
}

ByteVector EncodeControl(uint32_t tag, ByteView data) {
  ByteVector body;
  ByteWriter(body).U32LE(tag).Bytes(data);
  return Frame(Kind::Control, body);
}

ByteVector EncodeAudio(const AudioData& audio) {
  ByteVector body;
  ByteWriter(body)
      .U32LE(audio.codec)
      .U8(audio.channels)
      .U8(audio.bits)
      .Zeros(2)
      .U32LE(audio.rate)
      .Bytes(audio.data);
  return Frame(Kind::Audio, body);
}

ByteVector EncodeMessage(uint32_t code, const Message& fields, ByteView payload) {
  ByteVector body;
  ByteWriter(body)
      .U32LE(code)
      .U32LE(fields.videoCodec)
      .U8(static_cast<uint8_t>(fields.frameKind))
      .U8(fields.fps)
      .U16LE(fields.width)
      .U16LE(fields.height)
      .U8(fields.status)
      .U8(fields.audioChannels)
      .U32LE(fields.audioCodec)
      .U8(fields.audioBits)
      .Zeros(3)
      .U32LE(fields.audioRate)
      .Bytes(payload);
  return Frame(Kind::Message, body);
}

std::optional<Hello> DecodeHello(const FrameView& frame) {
  if (frame.kind != Kind::Hello) return std::nullopt;
  ByteReader reader(frame.body);
  Hello hello;
  hello.version = reader.U8();
  const ByteView challenge = reader.Bytes(kChallengeSize);
  if (!reader.Ok() || reader.Remaining() != 0) return std::nullopt;
  std::copy(challenge.begin(), challenge.end(), hello.challenge.begin());
  return hello;
}

std::optional<Login> DecodeLogin(const FrameView& frame) {
  if (frame.kind != Kind::Login) return std::nullopt;
  ByteReader reader(frame.body);
  Login login;
  login.mode = static_cast<SessionMode>(reader.U8());
  login.channel = reader.U8();
  login.user = ReadText(reader);
  login.address = ReadText(reader);
  const ByteView proof = reader.Bytes(kProofSize);
  if (!reader.Ok() || reader.Remaining() != 0) return std::nullopt;
  std::copy(proof.begin(), proof.end(), login.proof.begin());
  return login;
}

std::optional<LoginReply> DecodeLoginReply(const FrameView& frame) {
  if (frame.kind != Kind::LoginReply) return std::nullopt;
  ByteReader reader(frame.body);
  LoginReply reply;
  reply.status = static_cast<LoginStatus>(reader.U32LE());
  reply.audio.codec = reader.U32LE();
  reply.audio.channels = reader.U8();
  reply.audio.bits = reader.U8();
  reader.Skip(2);
  reply.audio.rate = reader.U32LE();
  if (!reader.Ok() || reader.Remaining() != 0) return std::nullopt;
  return reply;
}

std::optional<Control> DecodeControl(const FrameView& frame) {
  if (frame.kind != Kind::Control) return std::nullopt;
  ByteReader reader(frame.body);
  Control control;
  control.tag = reader.U32LE();
  if (!reader.Ok()) return std::nullopt;
  control.data = reader.Rest();
  return control;
}

std::optional<AudioData> DecodeAudio(const FrameView& frame) {
  if (frame.kind != Kind::Audio) return std::nullopt;
  ByteReader reader(frame.body);
  AudioData audio;
  audio.codec = reader.U32LE();
  audio.channels = reader.U8();
  audio.bits = reader.U8();
  reader.Skip(2);
  audio.rate = reader.U32LE();
  if (!reader.Ok()) return std::nullopt;
  audio.data = reader.Rest();
  return audio;
}

std::optional<MessageFrame> DecodeMessage(const FrameView& frame) {
  if (frame.kind != Kind::Message || frame.body.size() < kMessageFieldsSize) return std::nullopt;
  ByteReader reader(frame.body);
  MessageFrame message;
  Message& fields = message.fields;
  message.code = reader.U32LE();
  fields.videoCodec = reader.U32LE();
  fields.frameKind = static_cast<char>(reader.U8());
  fields.fps = reader.U8();
  fields.width = reader.U16LE();
  fields.height = reader.U16LE();
  fields.status = reader.U8();
  fields.audioChannels = reader.U8();
  fields.audioCodec = reader.U32LE();
  fields.audioBits = reader.U8();
  reader.Skip(3);
  fields.audioRate = reader.U32LE();
  if (!reader.Ok()) return std::nullopt;
  message.payload = reader.Rest();
  fields.payload = message.payload.data();
  fields.length = static_cast<uint32_t>(message.payload.size());
  return message;
}

void FrameReader::Append(ByteView bytes) {
  if (failed_) return;
  // What was handed out is dropped before the buffer grows, so a frame's view stays valid until
  // the next Next.
  if (consumed_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool FrameReader::HasFrame() const {
  if (failed_) return false;
  ByteReader reader(ByteView(buffer_).subspan(consumed_));
  const uint32_t size = reader.U32LE();
  return reader.Ok() && reader.Remaining() >= kHeaderSize - 4 + size;
}

std::optional<FrameView> FrameReader::Next() {
  if (failed_) return std::nullopt;
  ByteReader reader(ByteView(buffer_).subspan(consumed_));
  const uint32_t size = reader.U32LE();
  const uint8_t kind = reader.U8();
  reader.Skip(3);
  if (!reader.Ok()) return std::nullopt;
  if (size > kLargestBody || !IsKnown(kind)) {
    failed_ = true;
    return std::nullopt;
  }
  const ByteView body = reader.Bytes(size);
  if (!reader.Ok()) return std::nullopt;
  consumed_ += kHeaderSize + size;
  return FrameView{static_cast<Kind>(kind), body};
}

}  // namespace kelvaro::framing
