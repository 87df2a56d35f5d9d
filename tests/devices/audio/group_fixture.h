#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_manager.h"
#include "foundation/threads/base_dev.h"

namespace corvana::test {

// A device of the manager that writes down the commands and the audio pieces that reach it. Its
// entry can be made to hold each piece until released, as a member that has stalled. Connected to
// audio, its thread hands its host an audio record with a rising count every few milliseconds, and
// a video record beside it, as a relay source does.
class FakeMember : public CBaseDev {
 public:
  struct Piece {
    ByteVector bytes;
    const uint8_t* address;
    Clock::TimePoint time;
  };

  FakeMember(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks);
  ~FakeMember() override;

  DeviceResult ExecCommand(const CommandRecord& command) override;

  void Stall();
  void Release();
  // A piece is being held in the entry.
  bool InSend() const { return inSend_; }

  std::vector<DeviceCommandCode> Codes() const;
  size_t CountOf(DeviceCommandCode code) const;
  std::vector<Piece> Pieces() const;
  size_t PieceCount() const;

 protected:
  bool OnThreadRun() override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stalled_ = false;  // under mutex_
  std::atomic<bool> inSend_ = false;
  std::vector<DeviceCommandCode> codes_;
  std::vector<Piece> pieces_;

  bool connected_ = false;  // the thread's
  uint64_t sent_ = 0;
};

// What the host of the manager was handed.
struct HostRecord {
  std::string device;
  FrameRecordType type;
  ByteVector bytes;
};

// A manager with one group audio server, "group", and fake devices of both families to be its
// members.
class GroupAudio : public testing::Test {
 protected:
  static constexpr double kFrequency = 500;
  static constexpr double kAmplitude = 8000;
  static constexpr uint32_t kRate = 8000;
  // What the codec makes of one 320-byte piece: a byte a sample.
  static constexpr size_t kEncodedPiece = 160;

  GroupAudio();
  ~GroupAudio() override;

  // Makes the device and adds it to the group, as the relay source with relay.
  FakeMember& Add(std::string_view key, DeviceType type = DeviceType::RtspCamera,
                  bool relay = false);
  FakeMember& Member(std::string_view key);
  // Dispatches a command with the key.
  bool Send(std::string_view key, DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0,
            uint64_t p3 = 0);
  bool ToGroup(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    return Send("group", code, p1, p2, p3);
  }
  // Gives the group's thread time to take what was sent to it.
  void Settle() { ASSERT_TRUE(ToGroup(DEVCMD_GROUP_SETTLE)); }

  std::vector<HostRecord> HostRecords(std::string_view device, FrameRecordType type) const;
  std::vector<std::pair<NotifyCode, std::string>> Notifications() const;

  static FakeMember* Find(std::string_view key);

  std::unique_ptr<CJXW> manager_;

 private:
  static std::unique_ptr<CBaseDev> MakeFake(DeviceOwner owner, const DeviceSettings& settings,
                                            const HostCallbacks& callbacks);
  HostCallbacks Callbacks();

  mutable std::mutex mutex_;
  std::vector<HostRecord> records_;
  std::vector<std::pair<NotifyCode, std::string>> notifications_;
};

// The PCM that mu-law pieces stand for.
std::vector<int16_t> DecodeMuLaw(const std::vector<FakeMember::Piece>& pieces);

}  // namespace corvana::test
