// A native server's session, from its greeting to its end: the input's bytes after the first are
// all that the server sends on one connection, at once, before it stops sending. The session
// library reads its greeting and login answer from them; once logged in, the device's receive
// thread reads the messages that follow to the session's end, as it does for a live connect, and
// its records are checked as the host would read them. The first byte stands for the PTZ command
// before the session: its two low bits the protocol (the server's own, Pelco-D, SPD-3750,
// WQRT-417ZM), its six high bits the length of the reply that the command waits for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <variant>

#include "devices/native/morvexa_cmd.h"
#include "devices/native/native_session.h"
#include "devices/ptz/serial_ptz.h"
#include "foundation/net/socket.h"
#include "foundation/text/paths.h"
#include "platform/library.h"

namespace corvana {
namespace {

constexpr Seconds kPatience{5};
constexpr uint8_t kProtocolBits = 0x03;
constexpr int kReplyLengthShift = 2;
constexpr std::array kProtocols = {PtzProtocol::Internal, PtzProtocol::PelcoD, PtzProtocol::Spd3750,
                                   PtzProtocol::Wqrt417zm};

// A fault that the sanitizers cannot see: libFuzzer keeps the input that led to it.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The camera behind the server: it takes no command, and its replies go to the PTZ state.
class SilentCamera final : public ISerialPtzLink {
 public:
  bool SendSerial(int32_t, SerialLine, ByteView) override { return false; }
  void ExpectReply(int32_t) override {}
  void SetRestTime(std::time_t) override {}
  CLock& PtzLock() override { return lock_; }

 private:
  CLock lock_;
};

// What the receive thread needs of its device, for one session.
class Channel final : public INativeChannel {
 public:
  Channel(std::shared_ptr<CNativeSession> session, PtzProtocol protocol)
      : session_(std::move(session)) {
    ptz_.SetLastProtocol(protocol);
  }

  CBaseDev& Device() override { return device_; }
  NativeRoute Route() const override { return {.route = 1, .id = 7, .channel = 0, .stream = 0}; }
  NativeSession& Session() override { return session_->Get(); }
  FrameQueue& Frames() override { return frames_; }
  bool TakeSerialReply(ByteView reply, int32_t expected) override {
    return ptz_.OnSerialReply(reply, expected);
  }

 private:
  static DeviceSettings Settings() {
    DeviceSettings settings;
    settings.key = "admin:pw@127.0.0.1:7000";
    return settings;
  }

  std::shared_ptr<CNativeSession> session_;
  CBaseDev device_{nullptr, Settings(), HostCallbacks{}};
  // Room for every record of a long input: none is refused while the thread reads.
  FrameQueue frames_{FrameQueue::kUnbounded};
  SilentCamera camera_;
  CSerialPtz ptz_{camera_};
};

// A record's bytes and layout as the host reads them.
void CheckRecord(const FrameRecord& record) {
  if (record.type == FrameRecordType::Video) {
    const VideoTail& video = record.Video();
    const size_t size = video.data.View().size();
    const auto* layout = std::get_if<NalLayout>(&video.layout);
    if (!layout) return;
    for (const NalLayout::ParameterSet& set : {layout->vps, layout->sps, layout->pps}) {
      Require(size_t{set.offset} + set.length <= size);
    }
    Require(size_t{layout->pictureOffset} + layout->pictureLength <= size);
  } else if (record.type == FrameRecordType::SerialData) {
    Require(record.Serial().length <= SerialTail::kCapacity);
  }
}

// The server: it sends the bytes and stops sending, then reads what the client sends until the
// client hangs up, so that the client reads every byte before the connection goes.
void Serve(const Socket& listener, ByteView bytes) {
  if (platform::WaitFor(listener.Handle(), platform::Direction::Read, kPatience) !=
      platform::Readiness::Ready) {
    return;
  }
  const Socket connection = platform::Accept(listener.Handle());
  if (!connection || SendAll(connection.Handle(), bytes, kPatience) < 0) return;
  platform::ShutdownSend(connection.Handle());
  std::array<uint8_t, 4096> buffer{};
  while (RecvSome(connection.Handle(), buffer, RecvFlag::None, kPatience) > 0) {
  }
}

void RunSession(const Socket& listener, uint16_t port, uint8_t choice, ByteView server) {
  std::thread serving([&] { Serve(listener, server); });
  std::shared_ptr<CNativeSession> session = CNativeSession::Open(
      {.host = "127.0.0.1", .port = port, .channel = 1, .user = "admin", .password = "pw"});
  if (session) {
    Channel channel(std::move(session), kProtocols[choice & kProtocolBits]);
    CMorvexaCmd cmd;
    cmd.Collector().Expect(choice >> kReplyLengthShift);
    Require(cmd.Start(channel));
    Require(cmd.WaitForStop(kPatience));
    while (FrameRecordPtr record = channel.Frames().Pop()) CheckRecord(*record);
  }
  serving.join();
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each session loads the library and lets it go; held here for the whole run, it stays in
  // place, and so do the coverage counters that libFuzzer follows in it.
  static const corvana::platform::Library kept = corvana::platform::Library::Load(corvana::JoinPath(
      corvana::GetHostExeFolder().value_or("."), corvana::platform::Library::FileName("Kelvaro")));
  static const corvana::Socket listener = corvana::platform::ListenOnLoopback(0, 1);
  static const uint16_t port = corvana::platform::LocalPort(listener.Handle()).value_or(0);
  if (size == 0 || port == 0) return 0;
  corvana::RunSession(listener, port, data[0], corvana::ByteView(data + 1, size - 1));
  return 0;
}
