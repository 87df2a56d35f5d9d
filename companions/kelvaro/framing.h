#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "kelvaro/kelvaro.h"

// The frames of a session's connection, as FRAMING.md describes them: pure functions from a
// frame's fields to its bytes and back, shared by the library and by the test server.
namespace kelvaro::framing {

using corvana::ByteVector;
using corvana::ByteView;

inline constexpr size_t kHeaderSize = 8;
inline constexpr uint32_t kLargestBody = 4u << 20;
inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kChallengeSize = 16;
inline constexpr size_t kProofSize = 16;

enum class Kind : uint8_t {
  Hello = 1,
  Login = 2,
  LoginReply = 3,
  Control = 4,
  Audio = 5,
  Message = 6,
};

enum class LoginStatus : uint32_t { Accepted = 0, BadCredentials = 1, Refused = 2 };

using Challenge = std::array<uint8_t, kChallengeSize>;
using Proof = std::array<uint8_t, kProofSize>;

struct Hello {
  uint8_t version = kVersion;
  Challenge challenge{};
};

struct Login {
  SessionMode mode = SessionMode::Live;
  uint8_t channel = 0;
  std::string user;
  std::string address;
  Proof proof{};
};

struct LoginReply {
  LoginStatus status = LoginStatus::Accepted;
  AudioFormat audio;
};

struct Control {
  uint32_t tag = 0;
  ByteView data;
};

struct AudioData {
  uint32_t codec = 0;
  uint8_t channels = 0;
  uint8_t bits = 0;
  uint32_t rate = 0;
  ByteView data;
};

// The payload of a Message frame points into the frame that it was read from.
struct MessageFrame {
  uint32_t code = 0;
  Message fields;
  ByteView payload;
};

// What proves the password without sending it: MD5 of the challenge, the user, ":" and the
// password.
Proof LoginProof(const Challenge& challenge, std::string_view user, std::string_view password);

ByteVector EncodeHello(const Hello& hello);
ByteVector EncodeLogin(const Login& login);
ByteVector EncodeLoginReply(const LoginReply& reply);
ByteVector EncodeControl(uint32_t tag, ByteView data);
ByteVector EncodeAudio(const AudioData& audio);
// The fields' payload pointer and length are not read; the payload is.
ByteVector EncodeMessage(uint32_t code, const Message& fields, ByteView payload);

struct FrameView {
  Kind kind{};
  ByteView body;
};

// Each decoder gives none for a body that is short, too long or of another kind.
std::optional<Hello> DecodeHello(const FrameView& frame);
std::optional<Login> DecodeLogin(const FrameView& frame);
std::optional<LoginReply> DecodeLoginReply(const FrameView& frame);
std::optional<Control> DecodeControl(const FrameView& frame);
std::optional<AudioData> DecodeAudio(const FrameView& frame);
std::optional<MessageFrame> DecodeMessage(const FrameView& frame);

// Gathers the bytes of a connection and cuts whole frames from them. A header that states a body
// above kLargestBody, or a kind outside the list, fails the reader for good.
class FrameReader {
 public:
  void Append(ByteView bytes);
  // The next whole frame, valid until the next call; none while it is incomplete.
  std::optional<FrameView> Next();
  bool HasFrame() const;
  bool Failed() const { return failed_; }

 private:
  ByteVector buffer_;
  size_t consumed_ = 0;  // bytes of buffer_ already handed out
  bool failed_ = false;
};

}  // namespace kelvaro::framing
