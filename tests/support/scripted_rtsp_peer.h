#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/clock.h"
#include "platform/socket.h"

namespace corvana::test {

// One step of a scripted peer: read a request from one connection, then answer on one.
struct PeerStep {
  static constexpr int kNone = -1;

  // The connection, in the order accepted, whose next request this step reads; kNone reads none.
  // A connection not accepted yet is waited for.
  int read = 0;
  bool base64 = false;     // the request comes base64-encoded, as on a tunnel's POST connection
  std::string expect;      // the request must start with this
  bool expectEnd = false;  // instead of a request, the client closes without sending more
  int write = 0;           // where the answer goes, waiting for the connection as read does
  std::string reply;       // "{cseq}" stands for the request's CSeq; empty sends nothing
  // With read kNone, "{cseq}" stands for the CSeq of the request of this index among those read,
  // so that an answer can come late, after later requests.
  int answers = kNone;
  bool close = false;    // closes every connection afterwards
  Milliseconds pause{};  // waited before the step
  // Instead of a request, this many bytes are read, decoded when base64, and kept with the
  // requests: what a client sends that is no request, such as RTP.
  size_t readBytes = 0;
};

// A server on loopback that plays a table of expected requests and canned answers, so that a test
// can be the camera that a well-behaved server never is. Its own thread runs the script.
class ScriptedRtspPeer {
 public:
  static constexpr Milliseconds kStepLimit = 5s;

  explicit ScriptedRtspPeer(std::vector<PeerStep> script);
  ~ScriptedRtspPeer();

  ScriptedRtspPeer(const ScriptedRtspPeer&) = delete;
  ScriptedRtspPeer& operator=(const ScriptedRtspPeer&) = delete;

  uint16_t Port() const { return port_; }
  // Waits until the script has run; false when it broke off. Failure then says why.
  bool Finish();
  std::string Failure() const;
  // Every request read, decoded, in order.
  std::vector<std::string> Requests() const;
  size_t Connections() const;

 private:
  struct Connection {
    platform::Socket socket;
    std::string raw;      // received and not yet taken
    std::string decoded;  // base64 already decoded, not yet taken
  };

  void Run(std::vector<PeerStep> script);
  bool RunStep(const PeerStep& step);
  // The CSeq that a step's "{cseq}" stands for when it reads no request.
  std::string AnsweredCSeq(const PeerStep& step) const;
  bool Accept(size_t count);
  bool Receive(Connection& connection, bool& ended);
  bool ReadRequest(Connection& connection, bool base64, std::string& request);
  bool ReadBytes(Connection& connection, bool base64, size_t count, std::string& bytes);
  // Moves whole base64 groups from the raw bytes to the decoded ones.
  bool Decode(Connection& connection);
  bool WaitForEnd(Connection& connection);
  bool Send(int index, const std::string& text);
  bool Fail(std::string why);

  platform::Socket listener_;
  uint16_t port_ = 0;
  std::vector<Connection> connections_;  // the peer's thread

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::string failure_;
  size_t accepted_ = 0;

  std::atomic<bool> stop_ = false;
  std::atomic<bool> done_ = false;
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace corvana::test
