/*
 * Drives the pan and tilt commands of a camera channel against a subclass that records each query
 * instead of sending it. Direct commands, the return to a home preset after a rest, and a preset
 * tour all end in SendPtz, and the tests check how they give way to one another. Queued commands
 * and home returns run on the channel's thread, so those tests post DEVCMD_START first, and the
 * home tests also stamp a video route. Clock::Advance moves the program's time past the dwells,
 * while short real sleeps let the threads act on it.
 */
#include <gmock/gmock.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "devices/rtsp/rtp_base_dev.h"
#include "foundation/text/strings.h"
#include "support/loopback.h"
#include "support/wait.h"

namespace corvana {
namespace {

using testing::ElementsAre;

constexpr std::string_view kKey = "admin:secret@10.1.2.3:554/live";
// The query names a preset and a dwell but no command. The channel is expected to add the command,
// the stop flag, the speed and the software preset flag, in the exact order below, since the tests
// compare whole strings.
constexpr std::string_view kHome = "Protocol=Internal&PresetNo=4&HomeDwell=3";
constexpr std::string_view kHomeCommand =
    "Protocol=Internal&Command=PresetMove&UseSoftwarePreset=0&PresetNo=4&Stop=0&Speed=5&"
    "HomeDwell=3";

DeviceSettings ChannelSettings() {
  DeviceSettings settings;
  settings.key = kKey;
  settings.type = DeviceType::RtspCamera;
  settings.channelCount = 1;
  return settings;
}

// A channel that writes down the PTZ commands that it would send.
class PtzChannel final : public CRTPBaseDev {
 public:
  PtzChannel() : CRTPBaseDev(nullptr, ChannelSettings(), {}) {}
  // The threads must end here, not in the base destructor: they call the SendPtz below, whose
  // mutex and list are gone by the time the base is destroyed.
  ~PtzChannel() override { StopThreads(); }

  DeviceResult Ptz(std::string_view query) {
    // The copy guarantees a terminating zero, which a string_view doesn't, and it lives until
    // ExecCommand returns.
    const std::string text(query);
    return ExecCommand({.code = DEVCMD_PTZ, .p2 = ToParam(text.c_str())});
  }
  DeviceResult Home(bool on, const char* query) {
    return ExecCommand({.code = DEVCMD_SET_HOME_PRESET, .p2 = on, .p3 = ToParam(query)});
  }
  std::vector<std::string> Sent() {
    const std::lock_guard guard(mutex_);
    return sent_;
  }
  // The tour's moves among them.
  std::vector<std::string> TourMoves() {
    std::vector<std::string> moves;
    // The held command in the last test carries the tour's mark as well, so that it doesn't end
    // the tour; the check for Hold keeps it out of the count.
    std::ranges::copy_if(Sent(), std::back_inserter(moves), [](const std::string& sent) {
      return sent.find("FromTourThread=1") != std::string::npos &&
             sent.find("Hold=1") == std::string::npos;
    });
    return moves;
  }
  // A command with "Hold=1" is sent only once it is let go; until then it holds the PTZ lock.
  bool Holding() {
    const std::lock_guard guard(mutex_);
    return holding_;
  }
  void LetGo() {
    {
      // The flag changes under the mutex so that a command about to wait can't miss it. It is not
      // set back, so later commands with Hold=1 would pass without stopping.
      const std::lock_guard guard(mutex_);
      letGo_ = true;
    }
    changed_.notify_all();
  }
  bool StreamClosed() const { return streamClosed_; }

 protected:
  // Runs on whichever thread carries out the command, so everything it notes down is guarded. The
  // text is rebuilt from the parsed tokens and shows the query as the channel understood it, with
  // pairs in the order of the list.
  bool SendPtz(const CTokenList& query) override {
    std::string text;
    for (const CToken& token : query.Tokens()) {
      text.append(text.empty() ? "" : "&").append(token.name).append("=").append(token.value);
    }
    std::unique_lock lock(mutex_);
    if (query.Value("Hold") == "1") {
      holding_ = true;
      // The wait releases this mutex, so Sent and Holding still answer while a command is held.
      changed_.wait(lock, [&] { return letGo_; });
      holding_ = false;
    }
    sent_.push_back(std::move(text));
    return true;
  }
  bool OnStreamClose() override {
    streamClosed_ = true;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sent_;
  bool holding_ = false;
  bool letGo_ = false;
  // Set when the channel closes its stream and polled from the test's thread, hence atomic.
  std::atomic<bool> streamClosed_ = false;
};

struct PtzCase {
  const char* name;
  std::string_view query;
  DeviceResult result;
};

void PrintTo(const PtzCase& test, std::ostream* out) { *out << test.name; }

class CameraPtz : public testing::TestWithParam<PtzCase> {};

TEST_P(CameraPtz, Answers) {
  // A fresh channel for each case keeps a tour or a home preset from carrying over.
  PtzChannel channel;
  EXPECT_EQ(channel.Ptz(GetParam().query), GetParam().result);
}

// Command and protocol names match in any case. IrisOpen fails as a move, yet with Stop=1 it is
// accepted, so a stop doesn't need a command that the camera can carry out. A foreign protocol is
// told apart from a failure by Unsupported.
INSTANTIATE_TEST_SUITE_P(
    Commands, CameraPtz,
    testing::Values(PtzCase{"AMove", "Command=Left&Speed=5&Stop=0", DeviceResult::Done},
                    PtzCase{"AStop", "Command=IrisOpen&Stop=1", DeviceResult::Done},
                    PtzCase{"APreset", "Command=presetset&PresetNo=2", DeviceResult::Done},
                    PtzCase{"TheServerCodes", "Protocol=internal&Command=Up", DeviceResult::Done},
                    PtzCase{"ASerialProtocol", "Protocol=Pelco-D&Command=Left",
                            DeviceResult::Unsupported},
                    PtzCase{"AnUnknownCommand", "Command=IrisOpen&Stop=0", DeviceResult::Failed},
                    PtzCase{"NoQuery", "", DeviceResult::Failed}),
    [](const testing::TestParamInfo<PtzCase>& test) { return std::string(test.param.name); });

TEST(CameraPtzQueue, AQueuedCommandRunsOnTheChannelThreadWithItsOwnCopyOfTheQuery) {
  PtzChannel channel;
  channel.PostCommand(kKey, DEVCMD_START);
  {
    std::string query = "Command=Down&Stop=0";
    // With p4 set, the call queues the command and reports Done without waiting for it to run.
    ASSERT_EQ(channel.ExecCommand({.code = DEVCMD_PTZ, .p2 = ToParam(query.c_str()), .p4 = 1}),
              DeviceResult::Done);
    // The new text has the same length and overwrites the old characters in place, so a channel
    // that had kept the pointer could send a row of x.
    query.assign(query.size(), 'x');
  }
  ASSERT_TRUE(test::WaitUntil([&] { return !channel.Sent().empty(); }));
  EXPECT_THAT(channel.Sent(), ElementsAre("Command=Down&Stop=0"));
}

// The home return waits for the channel's live ids and runs on its thread.
class HomeReturn : public testing::Test {
 protected:
  HomeReturn() {
    channel_.StampVideoRoute({0, 5});
    channel_.PostCommand(kKey, DEVCMD_START);
  }

  // Gives the channel's thread time to look, with the clock well past every dwell.
  void LetTimePass() {
    for (int step = 0; step < 10; ++step) {
      Clock::Advance(1s);
      std::this_thread::sleep_for(CRTPBaseDev::kIdleWait);
    }
  }
  // Compares the whole command, so moves sent by the test itself don't count.
  size_t Returns() {
    return static_cast<size_t>(std::ranges::count(channel_.Sent(), kHomeCommand));
  }

  PtzChannel channel_;
};

TEST_F(HomeReturn, ComesOnceAfterTheDwellOfRest) {
  ASSERT_EQ(channel_.Home(true, kHome.data()), DeviceResult::Done);
  ASSERT_EQ(channel_.Ptz("Command=Left&Stop=1"), DeviceResult::Done);
  ASSERT_TRUE(test::HurryUntil([&] { return Returns() == 1; }));
  // Another ten seconds, more than three dwells, show that the return's own preset move doesn't
  // start a new wait.
  LetTimePass();
  EXPECT_EQ(Returns(), 1u);
}

TEST_F(HomeReturn, IsCancelledByAMoveWithinTheDwell) {
  channel_.Home(true, kHome.data());
  channel_.Ptz("Command=Left&Stop=1");
  // Stop=0 begins a move that no stop ends, so no new rest starts and the return stays away
  // however long the clock runs.
  channel_.Ptz("Command=Right&Stop=0");
  LetTimePass();
  EXPECT_EQ(Returns(), 0u);
}

TEST_F(HomeReturn, IsDueAtOnceWhenTheDwellIsSwitchedOnAndNeverOnceOff) {
  channel_.Home(true, kHome.data());
  // The camera is left moving, so no rest is being counted. With p2 at 0 the return comes all the
  // same; with 1 further down, a stop and ten seconds bring none, and the count stays at the first
  // one.
  channel_.Ptz("Command=Left&Stop=0");
  ASSERT_EQ(channel_.ExecCommand({.code = DEVCMD_HOME_DWELL, .p2 = 0}), DeviceResult::Done);
  ASSERT_TRUE(test::WaitUntil([&] { return Returns() == 1; }));

  channel_.ExecCommand({.code = DEVCMD_HOME_DWELL, .p2 = 1});
  channel_.Ptz("Command=Left&Stop=1");
  LetTimePass();
  EXPECT_EQ(Returns(), 1u);
}

TEST_F(HomeReturn, NeedsAQueryAndEndsWhenForgotten) {
  EXPECT_EQ(channel_.Home(true, nullptr), DeviceResult::Failed);
  channel_.Home(true, kHome.data());
  // Switching off needs no query. The stop sent afterwards would otherwise start the dwell, and
  // the exact list below shows that nothing followed it.
  EXPECT_EQ(channel_.Home(false, nullptr), DeviceResult::Done);
  channel_.Ptz("Command=Left&Stop=1");
  LetTimePass();
  EXPECT_THAT(channel_.Sent(), ElementsAre("Command=Left&Stop=1"));
}

TEST(HomeReturnDwell, IsAtLeastThreeSeconds) {
  PtzChannel channel;
  channel.StampVideoRoute({0, 5});
  channel.PostCommand(kKey, DEVCMD_START);
  // The dwell of 1 is raised to 3, which also shows in the command sent, while the software preset
  // flag is passed on as given.
  channel.Home(true, "Protocol=Internal&PresetNo=4&HomeDwell=1&UseSoftwarePreset=1");
  channel.Ptz("Command=Left&Stop=1");
  // The first entry is the stop and the second is the return.
  ASSERT_TRUE(test::HurryUntil([&] { return channel.Sent().size() == 2; }));
  EXPECT_EQ(channel.Sent()[1],
            "Protocol=Internal&Command=PresetMove&UseSoftwarePreset=1&PresetNo=4&Stop=0&Speed=5&"
            "HomeDwell=3");
}

// Protocol and Port stay empty because the tour starts in these tests name neither.
constexpr std::string_view kTourMove =
    "Protocol=&Command=PresetMove&UseSoftwarePreset=0&Stop=0&Speed=5&Port=&PresetNo=%s&"
    "FromTourThread=1";

// Taking data() as a C string works because the view spans a whole literal, which ends in a zero.
std::string TourMove(const char* preset) { return FormatString(kTourMove.data(), preset); }

TEST(CameraTour, RunsUntilAnyCommandButItsOwnEndsIt) {
  PtzChannel channel;
  // No DEVCMD_START is posted here, so the tour moves without the channel's own thread.
  ASSERT_EQ(channel.Ptz("Command=PresetTourStart&TourList=1|2"), DeviceResult::Done);
  ASSERT_TRUE(test::HurryUntil([&] { return channel.TourMoves().size() >= 2; }));
  const std::vector<std::string> first = channel.TourMoves();
  // The tour may have gone further by now, so just the first two moves are compared.
  EXPECT_THAT(std::vector(first.begin(), first.begin() + 2),
              ElementsAre(TourMove("1"), TourMove("2")));
  // A start without items leaves the tour alone.
  EXPECT_EQ(channel.Ptz("Command=presettourstart"), DeviceResult::Done);
  EXPECT_TRUE(channel.HasTour());

  EXPECT_EQ(channel.Ptz("Command=Left&Stop=0"), DeviceResult::Done);
  EXPECT_FALSE(channel.HasTour());
  // Counted once the tour has ended; ten more seconds of program time must not add to it.
  const size_t moves = channel.TourMoves().size();
  for (int step = 0; step < 5; ++step) {
    Clock::Advance(2s);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(channel.TourMoves().size(), moves);

  // Even a command of a protocol that the camera lacks ends a tour.
  channel.Ptz("Command=PresetTourStart&TourList=3");
  EXPECT_EQ(channel.Ptz("Protocol=Pelco-D&Command=Left"), DeviceResult::Unsupported);
  EXPECT_FALSE(channel.HasTour());
  EXPECT_EQ(channel.Ptz("Command=PresetTourStop"), DeviceResult::Done);
}

TEST(CameraTour, KeepsTheHomeReturnWaitingWhileItRuns) {
  PtzChannel channel;
  channel.StampVideoRoute({0, 5});
  channel.PostCommand(kKey, DEVCMD_START);
  channel.Home(true, kHome.data());
  ASSERT_EQ(channel.Ptz("Command=PresetTourStart&TourList=1,10"), DeviceResult::Done);
  for (int step = 0; step < 10; ++step) {
    Clock::Advance(1s);
    std::this_thread::sleep_for(CRTPBaseDev::kIdleWait);
  }
  EXPECT_EQ(std::ranges::count(channel.Sent(), kHomeCommand), 0);

  // The tour's last preset move is the rest that the home return counts from.
  ASSERT_EQ(channel.Ptz("Command=PresetTourStop"), DeviceResult::Done);
  // The same command that stayed away for ten seconds comes now that the tour is over, so the tour
  // delays the return and doesn't cancel it.
  ASSERT_TRUE(
      test::HurryUntil([&] { return std::ranges::count(channel.Sent(), kHomeCommand) == 1; }));
  // The channel goes with a tour running.
  channel.Ptz("Command=PresetTourStart&TourList=2");
}

TEST(CameraTour, EndsAtADisconnectWhileItWaitsForTheLockOfAHeldCommand) {
  PtzChannel channel;
  channel.PostCommand(kKey, DEVCMD_START);
  ASSERT_EQ(channel.Ptz("Command=PresetTourStart&TourList=1"), DeviceResult::Done);
  ASSERT_TRUE(test::WaitUntil([&] { return channel.TourMoves().size() == 1; }));

  // A command that the tour lets pass holds the PTZ lock; the tour's next move waits for it.
  auto held = std::async(std::launch::async,
                         [&] { return channel.Ptz("Command=Up&FromTourThread=1&Hold=1"); });
  ASSERT_TRUE(test::WaitUntil([&] { return channel.Holding(); }));
  // Four seconds make the tour's next move due, and the real sleep gives its thread time to reach
  // the lock that the held command keeps.
  Clock::Advance(4s);
  std::this_thread::sleep_for(200ms);

  // The steady clock measures real time, which Clock::Advance doesn't move.
  const auto start = std::chrono::steady_clock::now();
  channel.PostCommand(kKey, DEVCMD_DISCONNECT_VIDEO);
  ASSERT_TRUE(test::WaitUntil([&] { return channel.StreamClosed(); }));
  // Well within the stop's two seconds: the tour gave up its wait at once.
  EXPECT_LT(test::Since(start), 1500ms);
  EXPECT_FALSE(channel.HasTour());

  // Must come before held.get(), which would otherwise wait forever for a command that nobody lets
  // go.
  channel.LetGo();
  EXPECT_EQ(held.get(), DeviceResult::Done);
  // The move that was waiting for the lock is dropped and not sent late, so the count stays at the
  // first move.
  EXPECT_EQ(channel.TourMoves().size(), 1u);
}

}  // namespace
}  // namespace corvana
