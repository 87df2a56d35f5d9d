#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/audio/sonvelt_codec.h"
#include "devices/native/morvexa_dev.h"
#include "devices/native/native_host.h"
#include "support/native_server.h"
#include "support/tone.h"
#include "support/wait.h"

namespace corvana::test {

inline constexpr std::string_view kTalkUser = "talker";
inline constexpr std::string_view kTalkPassword = "t4lk pass";
inline constexpr std::string_view kTalkKey = "talker:t4lk pass@127.0.0.1/native";
inline constexpr double kToneFrequency = 500;
inline constexpr double kToneAmplitude = 8000;
inline constexpr uint32_t kToneRate = 8000;
inline constexpr uint32_t kSessionType = kelvaro::FourCC("STYP");

// A G.711 A-law code as the camera turns it back into a linear sample.
inline int16_t AlawToLinear(uint8_t code) {
  code ^= 0x55;
  const int segment = (code >> 4) & 0x07;
  int magnitude = (code & 0x0F) << 4 | 0x08;
  if (segment > 0) magnitude = (magnitude | 0x100) << (segment - 1);
  return static_cast<int16_t>((code & 0x80) != 0 ? magnitude : -magnitude);
}

// The G.711 codes of the pieces of batches sent to the server, each piece behind its header
// 00 01 n/2 00, turned back into samples. Nothing when a batch does not split into such pieces.
inline std::vector<int16_t> DecodePieces(const std::vector<NativeServer::Audio>& blocks,
                                         int16_t (*decode)(uint8_t)) {
  std::vector<int16_t> samples;
  for (const NativeServer::Audio& block : blocks) {
    ByteReader reader(block.data);
    while (reader.Ok() && reader.Remaining() > 0) {
      const auto header = reader.Bytes(4);
      if (!reader.Ok() || header[0] != 0 || header[1] != 1 || header[3] != 0) return {};
      for (const uint8_t code : reader.Bytes(size_t{header[2]} * 2)) {
        samples.push_back(decode(code));
      }
    }
    if (!reader.Ok()) return {};
  }
  return samples;
}

inline std::vector<int16_t> DecodeAlawPieces(const std::vector<NativeServer::Audio>& blocks) {
  return DecodePieces(blocks, &AlawToLinear);
}

inline DeviceSettings TalkSettings(const std::string& port, std::string_view key = kTalkKey) {
  DeviceSettings settings;
  settings.key = key;
  settings.name = "native";
  settings.type = DeviceType::NativeAudioServer;
  settings.host = "127.0.0.1";
  settings.user = kTalkUser;
  settings.password = kTalkPassword;
  settings.channelCount = 1;
  settings.streamPaths[0] = port;  // audio sessions
  settings.streamPaths[1] = port;
  return settings;
}

inline NativeServer::Control SessionType(uint8_t mask) { return {kSessionType, {mask, 0, 0, 0}}; }

// A native device with its thread running against a server on loopback.
class NativeTalk : public testing::Test {
 protected:
  void SetUp() override {
    device_ =
        std::make_unique<CMorvexaDev>(nullptr, TalkSettings(server_.PortText()), host_.Callbacks());
    ASSERT_EQ(device_->PostCommand(kTalkKey, DEVCMD_START), DeviceResult::Done);
  }

  DeviceResult Command(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    return device_->PostCommand(kTalkKey, code, p1, p2, p3);
  }
  // Queues the command and waits for its result.
  DeviceResult Queued(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    const size_t before = host_.Results().size();
    EXPECT_EQ(Command(code, p1, p2, p3), DeviceResult::Done);
    EXPECT_TRUE(WaitUntil([&] { return host_.Results().size() > before; }));
    const auto results = host_.Results();
    return results.size() > before ? results[before].second : DeviceResult::Unreachable;
  }
  DeviceResult ConnectLive() { return Queued(DEVCMD_CONNECT_VIDEO, 0x010203, 0, 1); }
  std::vector<NativeServer::Control> SessionTypes() const {
    std::vector<NativeServer::Control> controls = server_.Controls();
    std::erase_if(controls, [](const auto& control) { return control.tag != kSessionType; });
    return controls;
  }
  bool Stop() {
    return Command(DEVCMD_STOP) == DeviceResult::Done &&
           WaitUntil([&] { return !device_->IsThreadRunning(); });
  }

  NativeServer server_{std::string(kTalkUser), std::string(kTalkPassword)};
  NativeHost host_;
  std::unique_ptr<CMorvexaDev> device_;
};

}  // namespace corvana::test
