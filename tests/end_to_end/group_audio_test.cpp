// One group audio source heard at once by test cameras through their ONVIF backchannels and by
// native devices on recording servers: a WAV file, the microphone (ALSA's file plugin fed with a
// tone) and another camera's own sound. Every member must decode the same tone; a member whose
// server hangs holds up none of the others, and a member deleted while it listens leaves quietly.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "devices/audio/pcm_format.h"
#include "devices/native/native_talk_fixture.h"
#include "end_to_end/talking_camera.h"
#include "support/linux/alsa_feed.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wait.h"
#include "support/wav_bytes.h"

namespace corvana {
namespace {

using test::AlsaFeed;
using test::NativeServer;
using test::TalkingCamera;
using test::ToneShare;
using test::WaitUntil;

constexpr uint32_t kRate = 8000;
constexpr double kFileFrequency = 700;
constexpr double kMicFrequency = 600;
// The tone of the test camera's own audio, which a relay source passes on.
constexpr double kCameraFrequency = 440;
constexpr double kAmplitude = 8000;
// Mostly that tone, after its trip through mu-law and back.
constexpr double kSameTone = 0.9;
// Nine tenths of a second: a native device keeps the rest of its batch until the next piece.
constexpr size_t kEnough = kRate * 9 / 10;
// Long enough that a camera hears a second of it: what leaves before it has taken the backchannel
// in is lost, and the first block of a file leaves at once.
constexpr size_t kFileSamples = size_t{2} * kRate;
// A login to a hung server waits this long for the greeting.
constexpr Milliseconds kHungLogin = 5s;
constexpr std::string_view kGroup = "group";

// A native device of the manager, on a recording server of its own.
struct NativeMember {
  explicit NativeMember(std::string_view name)
      : key(std::string(test::kTalkUser) + ":" + std::string(test::kTalkPassword) + "@127.0.0.1/" +
            std::string(name)),
        server(std::string(test::kTalkUser), std::string(test::kTalkPassword)) {}

  // The samples of the pieces that reached the server.
  std::vector<int16_t> Heard() const {
    return test::DecodePieces(server.AudioBlocks(), &test::MuLawToLinear);
  }

  std::string key;
  NativeServer server;
};

class GroupOfRealMembers : public testing::Test {
 protected:
  GroupOfRealMembers()
      : manager_(HostCallbacks{.notify = &OnNotify, .context = this}),
        front_(manager_, "front"),
        back_(manager_, "back") {
    hung_.server.Stall();
  }

  void SetUp() override {
    ASSERT_TRUE(feed_.Ready());
    feed_.Feed(kMicFrequency, kRate, kAmplitude);
    DeviceSettings group;
    group.key = kGroup;
    group.name = kGroup;
    group.type = DeviceType::GroupAudioServer;
    ASSERT_TRUE(manager_.Command("", DEVCMD_CREATE_GROUP_AUDIO, ToParam(&group)));
    for (TalkingCamera* camera : {&front_, &back_}) {
      ASSERT_TRUE(camera->Connect()) << camera->Camera().Errors();
    }
    // The group encodes mu-law; the host opens each camera's backchannel for it.
    for (TalkingCamera* camera : {&front_, &back_}) {
      ASSERT_TRUE(camera->WaitForBackchannel()) << camera->Camera().Errors();
      ASSERT_EQ(camera->Format().codec, static_cast<uint32_t>(MediaFormatCode::MuLaw));
      TalkFormat format;
      PcmFormat pcm;
      ASSERT_EQ(camera->Run(DEVCMD_TALK_OPEN, 0, ToParam(&format), ToParam(&pcm)),
                DeviceResult::Done);
    }
    for (NativeMember* member : {&nvr1_, &hung_}) {
      member->server.SetAudioFormat({kelvaro::FourCC("U711"), 1, 16, 8});
      const DeviceSettings settings = test::TalkSettings(member->server.PortText(), member->key);
      ASSERT_TRUE(manager_.CreateDevice(&settings));
    }
  }

  // Every device goes before the cameras and servers that they speak to.
  void TearDown() override { manager_.Shutdown(); }

  bool ToGroup(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    CommandRecord command{{}, code, DeviceResult::Done, p1, p2, p3};
    command.name = kGroup;
    return manager_.Dispatch(command);
  }

  void Join(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      ASSERT_TRUE(ToGroup(DEVCMD_GROUP_ADD_MEMBER, ToParam(key.c_str()))) << key;
    }
  }

  bool Play(double frequency, bool loop) {
    const std::string path =
        folder_
            .Write("tone.wav",
                   test::PcmWav(test::MakeTone(frequency, kRate, kFileSamples, kAmplitude)))
            .string();
    return ToGroup(DEVCMD_AUDIO_ON, 1, ToParam(path.c_str()), loop ? 1 : 0);
  }

  size_t EndsNotified() const {
    const std::lock_guard guard(mutex_);
    return ends_;
  }

  static void ExpectToHear(TalkingCamera& camera, double frequency) {
    ASSERT_TRUE(camera.WaitToHear(kEnough))
        << camera.Key() << " heard " << camera.Heard().size() << "\n"
        << camera.Camera().Errors();
    EXPECT_GT(ToneShare(camera.Heard(), frequency, kRate), kSameTone) << camera.Key();
  }

  static void ExpectToHear(const NativeMember& member, double frequency) {
    ASSERT_TRUE(WaitUntil([&] { return member.Heard().size() >= kEnough; })) << member.key;
    EXPECT_GT(ToneShare(member.Heard(), frequency, kRate), kSameTone) << member.key;
  }

  AlsaFeed feed_;
  test::TempFolder folder_;
  CJXW manager_;
  TalkingCamera front_;
  TalkingCamera back_;
  NativeMember nvr1_{"nvr1"};
  // Hung from the start: a login to it waits for a greeting that never comes.
  NativeMember hung_{"hung"};

 private:
  static int OnNotify(JXW_NOTIFY_DATA* data, void* context) {
    auto& self = *static_cast<GroupOfRealMembers*>(context);
    const std::lock_guard guard(self.mutex_);
    if (data->code == NotifyCode::WavFileEnded && data->deviceName.View() == kGroup) ++self.ends_;
    return 1;
  }

  mutable std::mutex mutex_;
  size_t ends_ = 0;  // under mutex_
};

TEST_F(GroupOfRealMembers, AFileReachesCamerasAndNativeDevicesAsOneToneAndItsEndIsNotified) {
  Join({front_.Key(), back_.Key(), nvr1_.key});
  ASSERT_TRUE(Play(kFileFrequency, false));
  ASSERT_TRUE(WaitUntil([&] { return EndsNotified() == 1; }));
  ExpectToHear(front_, kFileFrequency);
  ExpectToHear(back_, kFileFrequency);
  ExpectToHear(nvr1_, kFileFrequency);
  // Played once: no member hears more than the file held.
  EXPECT_TRUE(front_.FallsSilent());
  EXPECT_LE(front_.Heard().size(), kFileSamples);
  EXPECT_LE(nvr1_.Heard().size(), kFileSamples);
  EXPECT_EQ(EndsNotified(), 1u);
}

TEST_F(GroupOfRealMembers, TheMicrophoneReachesEveryMemberUntilItIsTurnedOff) {
  Join({front_.Key(), back_.Key(), nvr1_.key});
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 0));
  ExpectToHear(front_, kMicFrequency);
  ExpectToHear(back_, kMicFrequency);
  ExpectToHear(nvr1_, kMicFrequency);
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  EXPECT_TRUE(front_.FallsSilent());
  EXPECT_TRUE(back_.FallsSilent());
  // The native device's audio session is closed with it.
  EXPECT_TRUE(nvr1_.server.WaitForNoSession());
}

TEST_F(GroupOfRealMembers, ACamerasOwnSoundIsRelayedToTheOtherMembers) {
  Join({front_.Key(), nvr1_.key});
  ASSERT_TRUE(ToGroup(DEVCMD_GROUP_ADD_MEMBER, ToParam(back_.Key().c_str()), 1));
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_ON, 2));
  ExpectToHear(front_, kCameraFrequency);
  ExpectToHear(nvr1_, kCameraFrequency);
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  EXPECT_TRUE(front_.FallsSilent());
  // The relay source was only borrowed: nothing was sent to its own backchannel.
  EXPECT_TRUE(back_.Heard().empty());
}

TEST_F(GroupOfRealMembers, AHungServerHoldsUpNoMemberAndDeletedMembersLeaveQuietly) {
  Join({front_.Key(), nvr1_.key, hung_.key});
  const Clock::TimePoint start = Clock::Now();
  ASSERT_TRUE(Play(kFileFrequency, true));
  // The hung server's member is still waiting for its greeting while the others hear the file.
  ExpectToHear(front_, kFileFrequency);
  ExpectToHear(nvr1_, kFileFrequency);
  EXPECT_LT(Clock::Now() - start, kHungLogin - 1s);

  // Neither deletion waits for its member, nor does the manager's next caller.
  const Clock::TimePoint deleting = Clock::Now();
  ASSERT_TRUE(manager_.Command(hung_.key, DEVCMD_DELETE_DEVICE));
  ASSERT_TRUE(manager_.Command(front_.Key(), DEVCMD_DELETE_DEVICE));
  DeviceSettings settings;
  ASSERT_TRUE(manager_.GetDeviceSettings(nvr1_.key, &settings));
  EXPECT_LT(Clock::Now() - deleting, 1s);

  EXPECT_TRUE(front_.FallsSilent());
  const size_t heard = nvr1_.Heard().size();
  ASSERT_TRUE(WaitUntil([&] { return nvr1_.Heard().size() > heard + kEnough; }));
  EXPECT_GT(ToneShare(nvr1_.Heard(), kFileFrequency, kRate), kSameTone);
  ASSERT_TRUE(ToGroup(DEVCMD_AUDIO_OFF));
  EXPECT_TRUE(nvr1_.server.WaitForNoSession());
}

}  // namespace
}  // namespace corvana
