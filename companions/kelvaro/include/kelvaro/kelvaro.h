#pragma once

// The native session library: one session is one TCP connection to a recording server, over the
// framing that FRAMING.md describes. NETSESSION_InitEx opens a session; the caller drives it
// through the operations of NativeSession and ends it with Close.
//
// Threads: one thread reads (Wait, NextMessage and the current message); SendControl and
// SendAudio may be called from any other thread at the same time; Close once, after the reading
// has stopped and no send is under way.

#include <cstdint>

namespace kelvaro {

// Four characters as a little-endian number, the first character in the lowest byte.
constexpr uint32_t FourCC(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

enum class SessionMode : uint8_t { Live = 3, Audio = 4, Playback = 16 };

// A message code: the type in bits 24 to 27, camera states in bits 16, 20 and 22; with type None,
// bits 28 to 31 tell an ended session (1 or 2) from a busy one.
enum class MessageType : uint8_t { None = 0, Video = 2, Audio = 3, Status = 7, Serial = 10 };

inline constexpr uint32_t kSessionEnded = 0xFFFFFFFF;
inline constexpr uint32_t kMotionBit = 1u << 16;
inline constexpr uint32_t kAlarmInputBit = 1u << 20;
inline constexpr uint32_t kCameraStateBit = 1u << 22;
// In the status byte: set while the server has video from the camera.
inline constexpr uint8_t kHasVideoBit = 1u << 6;

constexpr MessageType TypeOf(uint32_t code) { return static_cast<MessageType>(code >> 24 & 0xF); }
constexpr uint32_t TopOf(uint32_t code) { return code >> 28; }
constexpr uint32_t MessageCode(MessageType type, uint32_t states = 0) {
  return static_cast<uint32_t>(type) << 24 | states;
}

// What the last NextMessage made current. The payload stays valid until the next NextMessage.
struct Message {
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
  char frameKind = 0;  // 'H' key frame, 'P', 'B'
  uint32_t videoCodec = 0;
  uint8_t fps = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t status = 0;
  uint32_t audioCodec = 0;
  uint8_t audioChannels = 0;
  uint8_t audioBits = 0;
  uint32_t audioRate = 0;  // kHz below 8,000, else Hz
};

// The format in which the server takes the session's audio, which it tells at the login.
struct AudioFormat {
  uint32_t codec = 0;  // "A711", "U711", "G726"; 0 when the server named none
  uint8_t channels = 0;
  uint8_t bits = 0;
  uint32_t rate = 0;  // kHz below 8,000, else Hz
};

class NativeSession {
 public:
  // Ends the session and releases the object.
  virtual void Close() = 0;
  // 0 when sent, else non-zero.
  virtual int SendAudio(uint32_t codec, uint8_t channels, uint8_t bits, uint32_t rate,
                        const uint8_t* data, uint32_t length) = 0;
  // 0 when sent, else non-zero.
  virtual int SendControl(uint32_t tag, const uint8_t* data, uint32_t length) = 0;
  // The next message's code, which makes it current; type None when nothing is ready, and
  // kSessionEnded once the connection has ended.
  virtual uint32_t NextMessage() = 0;
  // Returns when a message may be ready, or after the microseconds at the latest.
  virtual void Wait(uint32_t flags, uint32_t microseconds) = 0;

  Message current;
  // Set before NETSESSION_InitEx returns and never changed, so that any thread may read it.
  AudioFormat audio;

 protected:
  ~NativeSession() = default;
};

}  // namespace kelvaro

// Connects to the server at host and port and logs in; null when the server cannot be reached,
// refuses the login, or does not answer in time. The address may be null.
extern "C" kelvaro::NativeSession* NETSESSION_InitEx(const char* host, uint32_t port,
                                                     uint8_t channel, const char* address,
                                                     const char* user, const char* password,
                                                     uint8_t mode);

using NetSessionInitEx = decltype(&NETSESSION_InitEx);
