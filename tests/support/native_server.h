#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kelvaro/framing.h"
#include "kelvaro/kelvaro.h"
#include "support/loopback.h"

namespace corvana::test {

// A recording server on loopback that speaks the native session framing: it checks each login
// against its one user, then serves one session at a time. The test sends messages on the
// session; the server writes down what the client sent. A playback session is served from the
// records that the test gave: the server sends them all and then ends the session. Its own thread
// reads; the test thread sends and asks.
class NativeServer {
 public:
  struct Login {
    std::string user;
    kelvaro::SessionMode mode{};
    uint8_t channel = 0;
    std::string address;
    bool accepted = false;
  };
  struct Control {
    uint32_t tag = 0;
    ByteVector data;
    bool operator==(const Control&) const = default;
  };
  struct Audio {
    uint32_t codec = 0;
    uint8_t channels = 0;
    uint8_t bits = 0;
    uint32_t rate = 0;
    ByteVector data;
  };
  struct Record {
    uint32_t code = 0;
    kelvaro::Message fields;
    ByteVector payload;
  };

  NativeServer(std::string user, std::string password);
  ~NativeServer();

  // The format that the next logins are told to send audio in; A-law, mono, 16 bits, 8 kHz at
  // first.
  void SetAudioFormat(const kelvaro::AudioFormat& format);
  // What each playback session is served.
  void SetPlayback(std::vector<Record> records);

  uint16_t Port() const { return listener_.Port(); }
  std::string PortText() const { return std::to_string(Port()); }

  // Whether a session is logged in and open.
  bool HasSession() const;
  [[nodiscard]] bool WaitForSession(Milliseconds limit = kPatience) const;
  [[nodiscard]] bool WaitForNoSession(Milliseconds limit = kPatience) const;

  // Each sends one message on the open session; false without one.
  bool Send(uint32_t code, const kelvaro::Message& fields, ByteView payload = {});
  bool SendVideo(uint32_t codec, char kind, ByteView payload, uint32_t states = 0,
                 bool hasVideo = true);
  bool SendAudio(uint32_t codec, ByteView payload, uint32_t rate, uint8_t channels, uint8_t bits);
  bool SendStatus(uint32_t states);
  // A serial message of the line; the stated length is the data's unless it is given.
  bool SendSerial(ByteView data, bool rs232 = true, std::optional<uint32_t> statedLength = {});
  // Ends the open session's connection from the server's side.
  void Cut();
  // From now on it neither accepts, reads nor answers, as a server that hangs: a login waits for
  // its greeting, and what is sent waits in the connection.
  void Stall() { stalled_ = true; }
  // Answers a serial frame as the camera on its line would: whenever a "PCTL" message relays
  // exactly these bytes to a camera, each piece goes back as one serial message of that line.
  void AnswerSerial(ByteVector frame, std::vector<ByteVector> pieces);

  std::vector<Login> Logins() const;
  std::vector<Control> Controls() const;
  std::vector<Audio> AudioBlocks() const;
  [[nodiscard]] bool WaitForControls(size_t count, Milliseconds limit = kPatience) const;
  [[nodiscard]] bool WaitForAudioBlocks(size_t count, Milliseconds limit = kPatience) const;

 private:
  void Serve();
  // The connection, once its login was accepted, and the mode that it logged in with.
  std::optional<std::pair<Socket, kelvaro::SessionMode>> LogIn(Socket connection);
  void Play(Socket connection);
  void Read(kelvaro::framing::FrameReader& reader);
  // Under mutex_: the pieces that answer a relayed serial frame, and on which line.
  struct Answer {
    std::vector<ByteVector> pieces;
    bool rs232 = false;
  };
  std::optional<Answer> AnswerTo(ByteView pctl) const;
  void Close();

  const std::string user_;
  const std::string password_;
  LoopbackListener listener_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> cut_ = false;
  std::atomic<bool> stalled_ = false;

  mutable std::mutex mutex_;
  Socket connection_;  // the server thread changes it, under mutex_; senders use it under mutex_
  std::vector<Login> logins_;
  std::vector<Control> controls_;
  std::vector<Audio> audio_;
  std::vector<std::pair<ByteVector, std::vector<ByteVector>>> answers_;
  kelvaro::AudioFormat audioFormat_{kelvaro::FourCC("A711"), 1, 16, 8};
  std::vector<Record> playback_;

  std::thread thread_;  // last, so that it starts after the members that it uses
};

}  // namespace corvana::test
