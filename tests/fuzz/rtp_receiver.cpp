// The RTP receiver over a real connection: once per process the RTSP client opens one session per
// video format against a small camera on loopback; each input is then what a camera sends on a
// connection of its own once the session plays, read by the receiver's thread to its end. The
// first byte chooses the session (its two low bits: JPEG, MPEG-4, H.264, H.265) and the byte order
// of the header words (bit 2 set: host order); the rest is the stream. The sessions carry audio on
// channel 2 and ONVIF metadata on channel 4 besides the video on channel 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/net/secure_sock.h"
#include "foundation/net/socket.h"
#include "streaming/rtp/rtp_receiver.h"
#include "streaming/rtsp/base_tcp.h"
#include "streaming/rtsp/rtsp_reply.h"

namespace corvana {
namespace {

constexpr uint8_t kFormatBits = 0x03;
constexpr uint8_t kHostOrderBit = 0x04;
constexpr Milliseconds kPatience = 5s;
constexpr std::string_view kCommon =
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n"
    "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n";
// The video section of each session, in the order of the choice's format bits.
constexpr std::array<std::string_view, 4> kVideoSections = {
    "m=video 0 RTP/AVP 26\r\na=control:trackID=1\r\n",
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=control:trackID=1\r\n",
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
    "sprop-parameter-sets=Z0LAHtkDxWhAAAADAEAAAAwDxYuS,aMuMsg==\r\na=control:trackID=1\r\n",
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:trackID=1\r\n"};

// The camera's answer to one request of the open sequence.
std::string Answer(std::string_view request, size_t session) {
  const std::string cseq(GetHeaderValue(request, "CSeq: ", "\r\n").value_or("0"));
  std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
  if (request.starts_with("DESCRIBE")) {
    const std::string sdp =
        std::string("v=0\r\ns=Live\r\nt=0 0\r\n").append(kVideoSections[session]).append(kCommon);
    return reply +
           "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
           "\r\n\r\n" + sdp;
  }
  if (request.starts_with("SETUP")) {
    const char track = request[request.find("trackID=") + 8];
    const int channel = (track - '1') * 2;
    return reply + "Session: 5A3F\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" +
           std::to_string(channel) + "-" + std::to_string(channel + 1) + "\r\n\r\n";
  }
  return reply + "Session: 5A3F\r\n\r\n";
}

// Answers each request on the connection until the client has sent PLAY.
void ServeOpen(Socket connection, size_t session) {
  SocketStream stream(connection.Handle());
  std::string held;
  std::array<uint8_t, 2048> buffer{};
  for (;;) {
    const size_t end = held.find(kHeaderEnd);
    if (end == std::string::npos) {
      const IoCount count = stream.ReceiveSome(buffer, RecvFlag::None, kPatience);
      if (count <= 0) return;
      held.append(AsText(std::span(buffer).first(static_cast<size_t>(count))));
      continue;
    }
    const std::string request = held.substr(0, end + kHeaderEnd.size());
    held.erase(0, request.size());
    if (SendAll(connection.Handle(), AsBytes(Answer(request, session)), kPatience) <= 0) return;
    if (request.starts_with("PLAY")) return;
  }
}

Socket AcceptOne(const Socket& listener) {
  if (platform::WaitFor(listener.Handle(), platform::Direction::Read, kPatience) !=
      platform::Readiness::Ready) {
    return {};
  }
  return platform::Accept(listener.Handle());
}

// The sessions, opened once; their connections to the camera stay idle.
class Sessions {
 public:
  Sessions() : listener_(platform::ListenOnLoopback(0, kBacklog)) {
    port_ = platform::LocalPort(listener_.Handle()).value_or(0);
    for (size_t session = 0; session < clients_.size(); ++session) {
      DeviceSettings settings;
      settings.key = "admin:pw@127.0.0.1:554/live";
      clients_[session] = std::make_unique<CBaseTCP>(nullptr, settings, HostCallbacks{}, &owner_);
      std::thread camera([this, session] { ServeOpen(AcceptOne(listener_), session); });
      RtspAuthMode mode = RtspAuthMode::Basic;
      bool backchannel = false;
      const StopFlag stop{false};
      clients_[session]->Open({.host = "127.0.0.1",
                               .port = port_,
                               .url = "rtsp://127.0.0.1:" + std::to_string(port_) + "/live",
                               .path = "/live",
                               .metadataWanted = true},
                              mode, backchannel, stop);
      camera.join();
    }
    config_.motion.topicA = "tns1:VideoSource/MotionAlarm";
    config_.motion.itemName = "State";
    config_.motion.valueKind = EventValueKind::Boolean;
    config_.alarm.topicA = "tns1:Device/Trigger/DigitalInput";
    config_.alarm.itemName = "LogicalState";
    config_.alarm.valueKind = EventValueKind::Numeric;
  }

  void Play(uint8_t choice, ByteView stream) {
    CBaseTCP& client = *clients_[choice & kFormatBits];
    client.SetNetworkOrder((choice & kHostOrderBit) == 0);
    CSecureSock connection;
    if (!connection.Connect("127.0.0.1", port_, kPatience)) return;
    {
      const Socket camera = AcceptOne(listener_);
      if (!camera ||
          SendAll(camera.Handle(), stream, kPatience) != static_cast<IoCount>(stream.size())) {
        return;
      }
    }  // the camera hangs up after its last byte
    receiver_.SetOnvifEventConfig(config_);
    if (!receiver_.Start(client.ReceiverSession(), client, connection.View(), {}, &live_)) return;
    while (receiver_.IsRunning()) {
      while (live_.Pop()) {
      }
      std::this_thread::yield();
    }
    receiver_.Stop();
    while (live_.Pop()) {
    }
    while (owner_.Pop()) {
    }
  }

 private:
  static constexpr int kBacklog = 4;

  Socket listener_;
  uint16_t port_ = 0;
  CommandQueue owner_{64};
  LiveQueue live_{100};
  OnvifEventConfig config_;
  std::array<std::unique_ptr<CBaseTCP>, kVideoSections.size()> clients_;
  CRTPoverRTSP receiver_;  // stopped before the clients and the queues go
};

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static corvana::Sessions sessions;
  if (size == 0) return 0;
  sessions.Play(data[0], corvana::ByteView(data + 1, size - 1));
  return 0;
}
