/*
 * Runs CSerialPtz against a simulated camera that is both its serial link and the source of its
 * replies. A command runs on a thread of its own and sends frames through SendSerial, which
 * records them and queues an answer. The camera's receiver thread hands each answer to
 * OnSerialReply, and those not taken are kept as delivered data. The tests compare the sent
 * frames, the position read back, the rest time and the result, for cameras that answer fully,
 * partly or not at all.
 */
#include "devices/ptz/serial_ptz.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/text/strings.h"
#include "support/hex_bytes.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::HexText;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr int32_t kChannel = 2;

// A camera behind the serial line: it answers position queries from its position, by the
// receiving side's rules, on a thread of its own as a device's receive thread would.
class SerialCamera final : public ISerialPtzLink {
 public:
  struct Behaviour {
    bool answersInitialisation = true;
    bool answersPositions = true;
  };

  explicit SerialCamera(Behaviour behaviour) : behaviour_(behaviour) {}
  SerialCamera() : SerialCamera(Behaviour{}) {}
  // Stops the receiver before the members it uses are destroyed. Replies still queued at that
  // point are dropped.
  ~SerialCamera() {
    {
      const std::lock_guard guard(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    receiver_.join();
  }

  // Runs a command on a thread of its own while the clock is hurried through its waits.
  DeviceResult Run(PtzProtocol protocol, std::string_view query, PtzPosition* out = nullptr) {
    // The command waits for replies and pauses on the clock, which this thread has to move on
    // meanwhile. The lambda refers to the arguments of Run, which stay alive because get() below
    // does not return before the command has ended.
    auto command = std::async(std::launch::async, [&] {
      return ptz_.Run(protocol, kChannel, CTokenList::FromOptions(query), out);
    });
    EXPECT_TRUE(
        test::HurryUntil([&] { return command.wait_for(0s) == std::future_status::ready; }, 50ms));
    return command.get();
  }

  void MoveTo(PtzPosition position) {
    const std::lock_guard guard(mutex_);
    position_ = position;
  }
  void CutTheLine() {
    const std::lock_guard guard(mutex_);
    connected_ = false;
  }
  // What the camera was sent, one message a line, and on which lines.
  std::vector<std::string> Sent() {
    const std::lock_guard guard(mutex_);
    return sent_;
  }
  std::vector<SerialLine> Lines() {
    const std::lock_guard guard(mutex_);
    return lines_;
  }
  std::vector<std::string> Delivered() {
    const std::lock_guard guard(mutex_);
    return delivered_;
  }
  // Clears the frames only; the lines and the delivered data go on growing over the whole test.
  void ClearSent() {
    const std::lock_guard guard(mutex_);
    sent_.clear();
  }
  std::time_t RestTime() const { return restTime_; }

  CSerialPtz& Ptz() { return ptz_; }

  // Called on the command's thread. Replies are queued instead of being handed over here, so that
  // they arrive from another thread, and after the cut of the line nothing is recorded or
  // answered.
  bool SendSerial(int32_t channel, SerialLine line, ByteView bytes) override {
    EXPECT_EQ(channel, kChannel);
    const std::lock_guard guard(mutex_);
    if (!connected_) return false;
    sent_.push_back(HexText(bytes));
    lines_.push_back(line);
    if (auto reply = Answer(ByteVector(bytes.begin(), bytes.end()))) {
      replies_.push_back(std::move(*reply));
      changed_.notify_all();
    }
    return true;
  }
  void ExpectReply(int32_t length) override { expected_ = length; }
  void SetRestTime(std::time_t restSince) override { restTime_ = restSince; }
  CLock& PtzLock() override { return ptzLock_; }

 private:
  // Under mutex_.
  std::optional<ByteVector> Answer(const ByteVector& bytes) {
    // Splits the value into high and low byte, 1000 into 03 E8. The last byte stays 0 and is no
    // check sum, so the reading of replies must not depend on it.
    const auto pelco = [](uint8_t command, int32_t value) {
      ByteVector reply = {
          0xFF, 0x01, 0x00, command, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
          0x00};
      return reply;
    };
    if (bytes == pelco_d::QueryPosition(PtzAxis::Pan)) return Position(pelco(0x59, position_.pan));
    if (bytes == pelco_d::QueryPosition(PtzAxis::Tilt)) {
      return Position(pelco(0x5B, position_.tilt));
    }
    if (bytes == pelco_d::QueryPosition(PtzAxis::Zoom)) {
      return Position(pelco(0x5D, position_.zoom));
    }
    if (bytes == wqrt::Initialise()) {
      // Says nothing at all, which leaves the older zoom form in use.
      if (!behaviour_.answersInitialisation) return std::nullopt;
      return test::HexBytes("A0 0F 68 C5 8D 00 00 00 00 00 00 00 00 00 A5");
    }
    if (bytes == wqrt::PanTiltQuery()) {
      // Four leading bytes, eight hex digits and three closing bytes make the fifteen that the 0F
      // announces. Pan 1000 and tilt 200 become 03E800C8.
      ByteVector reply = test::HexBytes("A0 0F 60 00");
      const std::string text = FormatHex(position_.pan) + FormatHex(position_.tilt);
      reply.insert(reply.end(), text.begin(), text.end());
      reply.insert(reply.end(), {0x00, 0x00, 0xA5});
      return Position(reply);
    }
    // The two zoom replies hold the same two bytes at different places: from index 7 in the form
    // of fifteen bytes, from index 5 in that of twelve.
    const auto high = static_cast<uint8_t>(position_.zoom >> 8);
    const auto low = static_cast<uint8_t>(position_.zoom);
    if (bytes == wqrt::ZoomQuery(true)) {
      return Position({0xA0, 0x0F, 0x68, 0xC5, 0x36, 0, 0, high, low, 0, 0, 0, 0, 0, 0xA5});
    }
    if (bytes == wqrt::ZoomQuery(false)) {
      return Position({0xA0, 0x0C, 0x68, 0xA0, 0x82, high, low, 0, 0, 0, 0, 0xA5});
    }
    // Every other WQRT-417ZM frame is acknowledged.
    if (bytes[0] == 0xA0) return test::HexBytes("A0 05 00 00 A5");
    // Reached by frames that do not start with A0, such as the Pelco-D moves. Spd3750 frames do
    // start with A0, so they are acknowledged above as well.
    return std::nullopt;
  }
  // Every position reply passes through here, so one switch silences them all while the
  // initialisation is still answered.
  std::optional<ByteVector> Position(ByteVector reply) const {
    if (!behaviour_.answersPositions) return std::nullopt;
    return reply;
  }
  // Gives four digits for 0 to 65535 only. A negative value would print as eight and make the
  // reply longer than its stated length.
  static std::string FormatHex(int32_t value) {
    return FormatString("%04X", static_cast<unsigned>(value));
  }

  void Receive() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return closing_ || !replies_.empty(); });
      if (closing_) return;
      const ByteVector reply = std::move(replies_.front());
      replies_.pop_front();
      // Released during the call, so that the command's thread can enter SendSerial while a reply
      // is being handled.
      lock.unlock();
      const bool taken = ptz_.OnSerialReply(reply, expected_);
      lock.lock();
      // A reply that was not taken is the camera's own data, which a device would pass on to its
      // reader.
      if (!taken) delivered_.push_back(HexText(reply));
    }
  }

  const Behaviour behaviour_;
  CLock ptzLock_;
  CSerialPtz ptz_{*this};
  std::atomic<int32_t> expected_ = 0;
  // Starts at -1, so that a rest time of 0 proves that a command has set it.
  std::atomic<std::time_t> restTime_ = -1;

  std::mutex mutex_;
  std::condition_variable changed_;
  PtzPosition position_ = {1000, 200, 30};
  bool connected_ = true;
  bool closing_ = false;
  std::vector<std::string> sent_;
  std::vector<SerialLine> lines_;
  std::vector<std::string> delivered_;
  std::deque<ByteVector> replies_;
  // Has to stay the last member: the thread starts here and uses the mutex, the queue and ptz_,
  // which must be constructed by then.
  std::thread receiver_{&SerialCamera::Receive, this};
};

TEST(SerialPtz, SendsAMoveOnTheLineOfItsPortAndCountsTheRestFromAStop) {
  SerialCamera camera;
  EXPECT_EQ(camera.Run(PtzProtocol::Spd3750, "Command=Right&Speed=5&Port=RS485"),
            DeviceResult::Done);
  // A move that is under way sets the rest time to 0; the stop below sets the time from which the
  // rest counts.
  EXPECT_EQ(camera.RestTime(), 0);
  EXPECT_EQ(camera.Run(PtzProtocol::PelcoD, "Command=Left&Stop=1"), DeviceResult::Done);
  EXPECT_GT(camera.RestTime(), 0);
  // A command that the protocol refuses fails before anything is sent, which is why two frames are
  // listed below for three commands.
  EXPECT_EQ(camera.Run(PtzProtocol::PelcoD, "Command=WiperOn"), DeviceResult::Failed);
  EXPECT_THAT(camera.Sent(),
              ElementsAre("A0 01 00 00 02 30 00 00 00 AF CC", "FF 01 00 00 00 00 01"));
  EXPECT_THAT(camera.Lines(), ElementsAre(SerialLine::Rs485, SerialLine::Other));
}

TEST(SerialPtz, SetsAPelcoPresetFromTheCamerasRepliesAndMovesBackToIt) {
  SerialCamera camera;
  PtzPosition preset;
  ASSERT_EQ(camera.Run(PtzProtocol::PelcoD, "Command=PresetSet&UseSoftwarePreset=1", &preset),
            DeviceResult::Done);
  EXPECT_EQ(preset, (PtzPosition{1000, 200, 30}));
  EXPECT_THAT(camera.Sent(),
              ElementsAre("FF 01 00 51 00 00 52", "FF 01 00 53 00 00 54", "FF 01 00 55 00 00 56"));
  // The three replies were all used up by the query and none was passed on as camera data.
  EXPECT_THAT(camera.Delivered(), IsEmpty());

  camera.ClearSent();
  // Moved elsewhere first, so the frames below must come from the numbers of the preset and not
  // from the camera's present position.
  camera.MoveTo({5, 5, 5});
  const std::string move = FormatString("Command=PresetMove&UseSoftwarePreset=1&PresetNo=%d,%d,%d",
                                        preset.pan, preset.tilt, preset.zoom);
  ASSERT_EQ(camera.Run(PtzProtocol::PelcoD, move), DeviceResult::Done);
  EXPECT_THAT(camera.Sent(),
              ElementsAre("FF 01 00 4B 03 E8 37", "FF 01 00 4D 00 C8 16", "FF 01 00 4F 00 1E 6E"));
  EXPECT_GT(camera.RestTime(), 0);
}

TEST(SerialPtz, InitialisesAWqrtCameraOncePerSessionAndUsesTheZoomFormItAnswered) {
  SerialCamera camera;
  PtzPosition preset;
  ASSERT_EQ(camera.Run(PtzProtocol::Wqrt417zm, "Command=PresetSet&UseSoftwarePreset=1", &preset),
            DeviceResult::Done);
  EXPECT_EQ(preset, (PtzPosition{1000, 200, 30}));
  EXPECT_THAT(camera.Sent(), ElementsAre(HexText(wqrt::Initialise()), HexText(wqrt::PanTiltQuery()),
                                         HexText(wqrt::ZoomQuery(true))));

  // Pan and tilt unknown: only the zoom is moved, set and committed twice.
  camera.ClearSent();
  ASSERT_EQ(camera.Run(PtzProtocol::Wqrt417zm,
                       "Command=PresetMove&UseSoftwarePreset=1&PresetNo=-1,-1,300"),
            DeviceResult::Done);
  const std::string set = HexText(wqrt::ZoomSet(true, 300));
  const std::string commit = HexText(wqrt::ZoomCommit());
  // No initialisation leads this list, since the session already has one. Each of the four frames
  // is acknowledged, and the receiver thread may still be busy with that, hence the wait below for
  // four deliveries.
  EXPECT_THAT(camera.Sent(), ElementsAre(set, commit, set, commit));
  // The camera's acknowledgements are its own data as well.
  ASSERT_TRUE(test::WaitUntil([&] { return camera.Delivered().size() == 4; }));

  camera.ClearSent();
  // Ends the session, so that the next command has to initialise the camera again, even for a
  // simple move.
  camera.Ptz().Reset();
  ASSERT_EQ(camera.Run(PtzProtocol::Wqrt417zm, "Command=Left&Speed=1"), DeviceResult::Done);
  EXPECT_THAT(camera.Sent(), ElementsAre(HexText(wqrt::Initialise()),
                                         "A0 0E 34 46 46 39 43 00 00 00 00 45 41 A5"));
}

TEST(SerialPtz, AsksAWqrtCameraThatNeverAnsweredTheInitialisationInTheOlderForm) {
  SerialCamera camera({.answersInitialisation = false});
  PtzPosition preset;
  ASSERT_EQ(camera.Run(PtzProtocol::Wqrt417zm, "Command=PresetSet&UseSoftwarePreset=1", &preset),
            DeviceResult::Done);
  EXPECT_EQ(preset, (PtzPosition{1000, 200, 30}));
  EXPECT_EQ(camera.Sent().back(), HexText(wqrt::ZoomQuery(false)));

  camera.ClearSent();
  ASSERT_EQ(camera.Run(PtzProtocol::Wqrt417zm,
                       "Command=PresetMove&UseSoftwarePreset=1&PresetNo=100,200,300"),
            DeviceResult::Done);
  // The unanswered initialisation isn't repeated within the session. Pan and tilt are stopped
  // before they are set, and the older zoom form is sent once, without a commit.
  EXPECT_THAT(camera.Sent(),
              ElementsAre(HexText(wqrt::PanTiltStop()), HexText(wqrt::PanTiltSet(100, 200)),
                          HexText(wqrt::ZoomSet(false, 300))));
}

TEST(SerialPtz, FailsASoftwarePresetThatTheCameraDoesNotReport) {
  for (const PtzProtocol protocol : {PtzProtocol::PelcoD, PtzProtocol::Wqrt417zm}) {
    SerialCamera camera({.answersPositions = false});
    PtzPosition preset;
    EXPECT_EQ(camera.Run(protocol, "Command=PresetSet&UseSoftwarePreset=1", &preset),
              DeviceResult::Failed);
    // The caller's position is left untouched when the replies fail to come.
    EXPECT_EQ(preset, PtzPosition{});
  }
}

TEST(SerialPtz, FailsAPresetMoveThatCouldNotBeSentOrHasNotThreeNumbers) {
  for (const PtzProtocol protocol : {PtzProtocol::PelcoD, PtzProtocol::Wqrt417zm}) {
    SerialCamera camera;
    EXPECT_EQ(camera.Run(protocol, "Command=PresetMove&UseSoftwarePreset=1&PresetNo=100"),
              DeviceResult::Failed);
    EXPECT_EQ(camera.Run(protocol, "Command=PresetMove&UseSoftwarePreset=1&PresetNo=1,2,3,4"),
              DeviceResult::Failed);
    camera.CutTheLine();
    EXPECT_EQ(camera.Run(protocol, "Command=PresetMove&UseSoftwarePreset=1&PresetNo=1,2,3"),
              DeviceResult::Failed);
    EXPECT_EQ(camera.Run(protocol, "Command=Left"), DeviceResult::Failed);
    // Only a WQRT-417ZM initialisation went out, before the line was cut.
    EXPECT_LE(camera.Sent().size(), 1u);
  }
}

}  // namespace
}  // namespace corvana
