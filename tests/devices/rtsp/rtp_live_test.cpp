#include "devices/rtsp/rtp_live.h"

#include <gmock/gmock.h>

#include <mutex>
#include <string>
#include <vector>

#include "devices/video_loss.h"
#include "support/wait.h"

namespace corvana {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using enum FrameRecordType;

constexpr std::string_view kKey = "admin:secret@10.1.2.3:554/live";
constexpr RoutingIds kVideoIds{0x12, 0x345};
constexpr RoutingIds kAudioIds{0x56, 0x789};
constexpr int32_t kPathIndex = 2;

// What the host's frame callback saw of one record.
struct Seen {
  FrameRecordType type;
  uint32_t route = 0;
  uint32_t id = 0;
  uint32_t stream = 0;
  uint32_t state = 0;  // and index, for a video-loss record
  uint32_t index = 0;
  std::string name;
};

class Host {
 public:
  HostCallbacks Callbacks() {
    return {.frame =
                [](FrameRecord* record, void* context) {
                  static_cast<Host*>(context)->Take(*record);
                  return 1;
                },
            .context = this};
  }

  std::vector<Seen> Records() const {
    const std::lock_guard guard(mutex_);
    return seen_;
  }
  std::vector<FrameRecordType> Types() const {
    std::vector<FrameRecordType> types;
    for (const Seen& seen : Records()) types.push_back(seen.type);
    return types;
  }
  size_t CountOf(FrameRecordType type) const {
    return static_cast<size_t>(std::ranges::count(Types(), type));
  }

 private:
  void Take(const FrameRecord& record) {
    Seen seen{record.type, record.route, record.id, record.stream};
    seen.name = record.name.Str();
    if (const auto* event = std::get_if<EventTail>(&record.tail)) {
      seen.state = event->state;
      seen.index = event->index;
    }
    const std::lock_guard guard(mutex_);
    seen_.push_back(seen);
  }

  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

DeviceSettings ChannelSettings(bool sdkListens) {
  DeviceSettings settings;
  settings.key = kKey;
  settings.name = "Gate";
  settings.type = DeviceType::RtspCamera;
  settings.sdk.enabled = sdkListens;
  settings.sdk.listens = sdkListens;
  return settings;
}

// A channel without a thread of its own, whose route the test sets.
class TestChannel : public CBaseDev, public ILiveChannel {
 public:
  explicit TestChannel(Host& host, bool sdkListens = false)
      : CBaseDev(nullptr, ChannelSettings(sdkListens), host.Callbacks()) {}

  CBaseDev& Device() override { return *this; }
  LiveRoute Route() const override {
    const std::lock_guard guard(mutex_);
    return route_;
  }
  void SetUsers(int32_t video, int32_t audio) {
    const std::lock_guard guard(mutex_);
    route_ = {video, audio, kVideoIds, kAudioIds, kPathIndex};
  }

 private:
  mutable std::mutex mutex_;
  LiveRoute route_;
};

// Counts the blocks of the records that have been freed.
class FreedBlocks {
 public:
  MediaBuffer Block() {
    constexpr size_t kSize = 16;
    return MediaBuffer(MediaBuffer::Storage(new uint8_t[kSize + MediaBuffer::kPadding],
                                            [this](const uint8_t* block) {
                                              delete[] block;
                                              ++freed_;
                                            }),
                       kSize);
  }
  int Count() const { return freed_; }

 private:
  std::atomic<int> freed_ = 0;
};

// A record of the type; video, audio and metadata own one counted block each.
FrameRecordPtr Record(FrameRecordType type, FreedBlocks& blocks) {
  FrameRecordPtr record = MakeFrameRecord(type);
  if (type == Video) record->Video().data = blocks.Block();
  if (type == Audio) record->Audio().data = blocks.Block();
  if (type == Metadata) record->Metadata().text = blocks.Block();
  return record;
}

class RtpLive : public testing::Test {
 protected:
  ~RtpLive() override { SetVideoLossTimeout(kDefaultVideoLossTimeout); }

  void Push(FrameRecordType type) { ASSERT_TRUE(live_.Frames().Push(Record(type, blocks_))); }

  Host host_;
  FreedBlocks blocks_;
  TestChannel channel_{host_};  // outlives the thread
  CRTPLive live_;
};

TEST_F(RtpLive, DeliversEachRecordToItsUsersWithTheirIdsAndFreesThemAll) {
  const struct {
    int32_t videoUsers, audioUsers;
    bool sdkListens;
    std::vector<FrameRecordType> delivered;
  } cases[] = {
      {1, 0, false, {AlarmInput, Motion, Video, Metadata}},
      {0, 1, false, {Audio}},
      {2, 1, false, {AlarmInput, Motion, Video, Audio, Metadata}},
      {1, 1, true, {AlarmInput, Motion, Video, Metadata}},
      {0, 0, false, {}},
  };
  for (const auto& [videoUsers, audioUsers, sdkListens, delivered] : cases) {
    SCOPED_TRACE(testing::Message() << videoUsers << " video, " << audioUsers << " audio users");
    Host host;
    FreedBlocks blocks;
    TestChannel channel(host, sdkListens);
    channel.SetUsers(videoUsers, audioUsers);
    CRTPLive live;
    ASSERT_TRUE(live.Start(channel));
    EXPECT_EQ(live.Name(), "CRTPLive-10.1.2.3:554/live");
    for (const FrameRecordType type : {AlarmInput, Motion, CameraStatus, Video, Audio, Metadata}) {
      ASSERT_TRUE(live.Frames().Push(Record(type, blocks)));
    }
    ASSERT_TRUE(test::WaitUntil([&] { return blocks.Count() == 3; }));
    EXPECT_TRUE(live.Stop());

    EXPECT_THAT(host.Types(), ElementsAreArray(delivered));
    for (const Seen& seen : host.Records()) {
      const RoutingIds ids = seen.type == Audio ? kAudioIds : kVideoIds;
      EXPECT_EQ(seen.route, ids.route);
      EXPECT_EQ(seen.id, static_cast<uint32_t>(ids.id));
    }
  }
}

TEST_F(RtpLive, FreesWhatItHasNotDeliveredOnceItHasStopped) {
  channel_.SetUsers(1, 1);
  for (const FrameRecordType type : {Video, Audio, Metadata, Motion}) Push(type);
  while (live_.Frames().Count() < CRTPLive::kQueueCapacity) Push(Metadata);
  FrameRecordPtr refused = Record(Video, blocks_);
  EXPECT_FALSE(live_.Frames().Push(std::move(refused)));
  ASSERT_TRUE(refused);  // the producer's to free

  EXPECT_TRUE(live_.Stop());
  EXPECT_EQ(live_.Frames().Count(), 0u);
  EXPECT_EQ(blocks_.Count(), static_cast<int>(CRTPLive::kQueueCapacity) - 1);
  EXPECT_TRUE(host_.Records().empty());
}

TEST_F(RtpLive, ReportsOneVideoLossAfterTheTimeOutAndOneRestoreBeforeTheNextFrame) {
  channel_.SetUsers(1, 0);
  ASSERT_TRUE(live_.Start(channel_));

  // No frame yet, so no loss however long the wait.
  const Clock::TimePoint started = Clock::Now();
  ASSERT_TRUE(test::HurryUntil([&] { return Clock::Now() - started >= 30s; }));
  EXPECT_EQ(host_.CountOf(VideoLoss), 0u);

  const Clock::TimePoint lastFrame = Clock::Now();  // no later than the thread's reading
  Push(Video);
  ASSERT_TRUE(test::WaitUntil([&] { return host_.CountOf(Video) == 1; }));
  ASSERT_TRUE(test::HurryUntil([&] { return host_.CountOf(VideoLoss) == 1; }));
  EXPECT_GE(Clock::Now() - lastFrame, kDefaultVideoLossTimeout);

  const Clock::TimePoint lost = Clock::Now();
  ASSERT_TRUE(test::HurryUntil([&] { return Clock::Now() - lost >= 30s; }));
  Push(Video);
  ASSERT_TRUE(test::WaitUntil([&] { return host_.CountOf(Video) == 2; }));
  EXPECT_TRUE(live_.Stop());

  EXPECT_THAT(host_.Types(), ElementsAre(Video, VideoLoss, VideoLoss, Video));
  const std::vector<Seen> records = host_.Records();
  for (const uint32_t state : {1u, 0u}) {
    const Seen& event = records[state == 1 ? 1 : 2];
    EXPECT_EQ(event.state, state);
    EXPECT_EQ(event.route, kVideoIds.route);
    EXPECT_EQ(event.id, static_cast<uint32_t>(kVideoIds.id));
    EXPECT_EQ(event.index, static_cast<uint32_t>(kVideoIds.id));
    EXPECT_EQ(event.stream, static_cast<uint32_t>(kPathIndex));
    EXPECT_EQ(event.name, kKey);
  }
}

TEST_F(RtpLive, TakesUpANewTimeOutWhileItRuns) {
  channel_.SetUsers(1, 0);
  ASSERT_TRUE(live_.Start(channel_));
  SetVideoLossTimeout(20s);

  const Clock::TimePoint lastFrame = Clock::Now();  // no later than the thread's reading
  Push(Video);
  ASSERT_TRUE(test::WaitUntil([&] { return host_.CountOf(Video) == 1; }));
  ASSERT_TRUE(test::HurryUntil([&] { return host_.CountOf(VideoLoss) == 1; }));
  EXPECT_GE(Clock::Now() - lastFrame, 20s);
}

}  // namespace
}  // namespace corvana
