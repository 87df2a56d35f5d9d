// Talk to the test camera through its ONVIF backchannel, from the microphone (ALSA's file plugin
// fed with a tone), from a WAV file and from the host, judged by what the camera decodes: the same
// tone must come out, and nothing once the talk has ended.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/audio/pcm_format.h"
#include "devices/audio/sonvelt_codec.h"
#include "end_to_end/talking_camera.h"
#include "support/linux/alsa_feed.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wait.h"
#include "support/wav_bytes.h"

namespace corvana {
namespace {

using test::AlsaFeed;
using test::MakeTone;
using test::TalkingCamera;
using test::ToneShare;
using test::WaitUntil;

constexpr uint32_t kRate = 8000;
constexpr double kMicFrequency = 600;
constexpr double kFileFrequency = 900;
constexpr double kHostFrequency = 1200;
constexpr double kAmplitude = 8000;
// A tone whose samples are mostly at its frequency, after a trip through G.711.
constexpr double kSameTone = 0.9;
constexpr size_t kHostPieceSamples = 160;
// The microphone records for talk into buffers of this size, 20 ms each.
constexpr size_t kMicBufferBytes = 320;
constexpr auto kHostPiecePause = std::chrono::milliseconds(20);

enum class Source { Microphone, WavFile, Host };
enum class Ending { TalkOff, TalkClose, FileOff, Disconnect, DeleteDevice };

double FrequencyOf(Source source) {
  switch (source) {
    case Source::Microphone: return kMicFrequency;
    case Source::WavFile: return kFileFrequency;
    case Source::Host: return kHostFrequency;
  }
  return 0;
}

class CameraTalk : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(feed_.Ready());
    feed_.Feed(kMicFrequency, kRate, kAmplitude, kMicBufferBytes);
  }

  void TearDown() override { StopHost(); }

  // Connects the camera's stream and waits for its backchannel.
  void Open() {
    ASSERT_TRUE(talk_.Connect()) << talk_.Camera().Errors();
    ASSERT_TRUE(talk_.WaitForBackchannel()) << talk_.Camera().Errors();
  }

  std::string WriteFile(std::string_view name, ByteView bytes) const {
    return folder_.Write(name, bytes).string();
  }

  std::string ToneFile(double seconds) {
    const auto samples = static_cast<size_t>(seconds * kRate);
    return WriteFile("tone.wav",
                     test::PcmWav(MakeTone(kFileFrequency, kRate, samples, kAmplitude)));
  }

  // The microphone talk's answer, which comes from the channel's thread.
  DeviceResult MicTalk(bool on) {
    const size_t before = std::ranges::count(talk_.Results(), DEVCMD_TALK, &test::Result::code);
    if (talk_.Run(DEVCMD_TALK, 0, on ? 1 : 0) != DeviceResult::Done ||
        !talk_.WaitForResult(DEVCMD_TALK, before + 1)) {
      return DeviceResult::Unreachable;
    }
    return talk_.LastResult(DEVCMD_TALK);
  }

  DeviceResult TalkFile(const std::string& path) {
    return talk_.Run(DEVCMD_TALK_FILE, ToParam(path.c_str()), 1);
  }

  DeviceResult HostTalkOpen() {
    return talk_.Run(DEVCMD_TALK_OPEN, 0, ToParam(&hostFormat_), ToParam(&hostPcm_));
  }

  // The host sends its own tone, encoded in the backchannel's codec, 20 ms at a time.
  void StartHost() {
    hostSending_ = true;
    host_ = std::thread([this] {
      CSonvelt encoder;
      if (!encoder.Open("", hostFormat_.codec, 1, hostFormat_.bitRate, hostFormat_.sampleRate,
                        hostFormat_.channels, hostFormat_.bitsPerSample)) {
        return;
      }
      auto next = std::chrono::steady_clock::now();
      for (size_t sample = 0; hostSending_; sample += kHostPieceSamples) {
        const ByteVector pcm =
            MakeTone(kHostFrequency, kRate, kHostPieceSamples, kAmplitude, sample);
        if (const auto piece = encoder.Encode(pcm)) {
          talk_.Run(DEVCMD_TALK_DATA, 0, piece->size(), ToParam(piece->data()));
        }
        next += kHostPiecePause;
        std::this_thread::sleep_until(next);
      }
    });
  }

  void StopHost() {
    hostSending_ = false;
    if (host_.joinable()) host_.join();
  }

  DeviceResult Start(Source source) {
    switch (source) {
      case Source::Microphone: return MicTalk(true);
      case Source::WavFile: return TalkFile(ToneFile(30));
      case Source::Host: {
        const DeviceResult result = HostTalkOpen();
        if (result == DeviceResult::Done) StartHost();
        return result;
      }
    }
    return DeviceResult::Failed;
  }

  void End(Ending ending) {
    // A host stops its audio before it closes the talk.
    StopHost();
    switch (ending) {
      case Ending::TalkOff: EXPECT_EQ(MicTalk(false), DeviceResult::Done); break;
      case Ending::TalkClose: EXPECT_EQ(talk_.Run(DEVCMD_TALK_CLOSE), DeviceResult::Done); break;
      case Ending::FileOff: EXPECT_EQ(talk_.Run(DEVCMD_TALK_FILE, 0, 0), DeviceResult::Done); break;
      case Ending::Disconnect:
        EXPECT_EQ(talk_.Run(DEVCMD_DISCONNECT_VIDEO), DeviceResult::Done);
        break;
      case Ending::DeleteDevice: talk_.Delete(); break;
    }
  }

  // Whether no talk runs: a host's talk opens, and is closed again.
  bool IsIdle() {
    if (HostTalkOpen() != DeviceResult::Done) return false;
    return talk_.Run(DEVCMD_TALK_CLOSE) == DeviceResult::Done;
  }

  test::TempFolder folder_;
  AlsaFeed feed_;
  TalkingCamera talk_;
  TalkFormat hostFormat_;
  PcmFormat hostPcm_;
  std::atomic<bool> hostSending_ = false;
  std::thread host_;
};

struct EndingCase {
  const char* name;
  Source source;
  Ending ending;
};

void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.name; }

class EachEnding : public CameraTalk, public testing::WithParamInterface<EndingCase> {};

// Each source is heard as its own tone; each way of ending the talk in the middle stops the sound
// and leaves the channel free for the next talk, clean under both sanitizers.
TEST_P(EachEnding, StopsTheToneThatTheCameraHears) {
  const EndingCase& param = GetParam();
  Open();
  ASSERT_EQ(Start(param.source), DeviceResult::Done);
  ASSERT_TRUE(talk_.WaitToHear(kRate)) << talk_.Camera().Errors();
  End(param.ending);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_GT(ToneShare(talk_.Heard(), FrequencyOf(param.source), kRate), kSameTone);
  if (param.ending != Ending::Disconnect && param.ending != Ending::DeleteDevice) {
    EXPECT_TRUE(IsIdle());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Camera, EachEnding,
    testing::Values(EndingCase{"MicrophoneByTalkOff", Source::Microphone, Ending::TalkOff},
                    EndingCase{"MicrophoneByTalkClose", Source::Microphone, Ending::TalkClose},
                    EndingCase{"MicrophoneByFileOff", Source::Microphone, Ending::FileOff},
                    EndingCase{"MicrophoneByDisconnect", Source::Microphone, Ending::Disconnect},
                    EndingCase{"MicrophoneByDeletingTheDevice", Source::Microphone,
                               Ending::DeleteDevice},
                    EndingCase{"WavFileByFileOff", Source::WavFile, Ending::FileOff},
                    EndingCase{"WavFileByTalkClose", Source::WavFile, Ending::TalkClose},
                    EndingCase{"WavFileByTalkOff", Source::WavFile, Ending::TalkOff},
                    EndingCase{"WavFileByDisconnect", Source::WavFile, Ending::Disconnect},
                    EndingCase{"WavFileByDeletingTheDevice", Source::WavFile, Ending::DeleteDevice},
                    EndingCase{"HostByTalkClose", Source::Host, Ending::TalkClose},
                    EndingCase{"HostByDisconnect", Source::Host, Ending::Disconnect}),
    [](const testing::TestParamInfo<EndingCase>& test) { return std::string(test.param.name); });

TEST_F(CameraTalk, AWavFileIsHeardAndItsEndFreesTheChannel) {
  Open();
  ASSERT_EQ(TalkFile(ToneFile(2)), DeviceResult::Done);
  ASSERT_TRUE(WaitUntil([this] { return IsIdle(); }));
  EXPECT_TRUE(talk_.FallsSilent());
  // What came before the camera had answered the backchannel's SETUP waited for the answer, so
  // nearly the whole file is heard.
  const std::vector<int16_t> heard = talk_.Heard();
  EXPECT_GE(heard.size(), size_t{2} * kRate * 95 / 100);
  EXPECT_LE(heard.size(), size_t{2} * kRate);
  EXPECT_GT(ToneShare(heard, kFileFrequency, kRate), kSameTone);
}

TEST_F(CameraTalk, HandsTheHostTheBackchannelFormatsAndRunsOneTalkAtATime) {
  Open();
  EXPECT_EQ(talk_.Format().codec, static_cast<uint32_t>(MediaFormatCode::MuLaw));
  ASSERT_EQ(HostTalkOpen(), DeviceResult::Done);
  EXPECT_EQ(hostFormat_, talk_.Format());
  // The block is packed, so its fields are read by value.
  const WAVEFORMATEX wave = hostPcm_.wave;
  EXPECT_EQ(wave.wFormatTag, 1);
  EXPECT_EQ(wave.nChannels, 1);
  EXPECT_EQ(wave.nSamplesPerSec, kRate);
  EXPECT_EQ(wave.nAvgBytesPerSec, 2 * kRate);
  EXPECT_EQ(wave.nBlockAlign, 2);
  EXPECT_EQ(wave.wBitsPerSample, 16);
  const uint32_t buffers = hostPcm_.captureBuffers, bytes = hostPcm_.bufferBytes,
                 readSize = hostPcm_.readSize;
  EXPECT_EQ(buffers, 2u);
  EXPECT_EQ(bytes, 320u);
  EXPECT_EQ(readSize, 0u);

  // While the host talks, the other sources start nothing and a second open is refused.
  EXPECT_EQ(HostTalkOpen(), DeviceResult::Failed);
  EXPECT_EQ(MicTalk(true), DeviceResult::Done);
  EXPECT_EQ(TalkFile(ToneFile(1)), DeviceResult::Done);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_TRUE(talk_.Heard().empty());
  EXPECT_EQ(talk_.Run(DEVCMD_TALK_CLOSE), DeviceResult::Done);
}

// What the host hands over once its talk is closed goes nowhere; the camera takes the backchannel
// down with the talk, and up again for the next talk, which it hears.
TEST_F(CameraTalk, AClosedTalkSendsNothingAndTheNextTalkIsHeard) {
  Open();
  for (int talk = 0; talk < 2; ++talk) {
    SCOPED_TRACE(talk);
    const size_t before = talk_.Heard().size();
    ASSERT_EQ(HostTalkOpen(), DeviceResult::Done);
    StartHost();
    ASSERT_TRUE(talk_.WaitToHear(before + kRate)) << talk_.Camera().Errors();
    ASSERT_EQ(talk_.Run(DEVCMD_TALK_CLOSE), DeviceResult::Done);
    ASSERT_TRUE(talk_.FallsSilent());
    const size_t closed = talk_.Heard().size();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    StopHost();
    EXPECT_TRUE(talk_.FallsSilent());
    EXPECT_EQ(talk_.Heard().size(), closed);
  }
  const std::vector<int16_t> heard = talk_.Heard();
  EXPECT_GT(ToneShare(heard, kHostFrequency, kRate), kSameTone);
}

// The session opens again after the camera went away, and the talk that ran goes on in it.
TEST_F(CameraTalk, ATalkGoesOnInTheSessionThatOpensAgain) {
  Open();
  ASSERT_EQ(Start(Source::Host), DeviceResult::Done);
  ASSERT_TRUE(talk_.WaitToHear(kRate)) << talk_.Camera().Errors();
  talk_.Camera().Kill();
  ASSERT_TRUE(talk_.Camera().Start()) << talk_.Camera().Errors();
  // The camera hears afresh.
  ASSERT_TRUE(test::HurryUntil([this] { return talk_.Heard().size() >= kRate; }))
      << talk_.Camera().Errors();
  End(Ending::TalkClose);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_GT(ToneShare(talk_.Heard(), kHostFrequency, kRate), kSameTone);
}

TEST_F(CameraTalk, WhileTheMicrophoneTalksAFilePlaysNothing) {
  Open();
  ASSERT_EQ(MicTalk(true), DeviceResult::Done);
  EXPECT_EQ(MicTalk(true), DeviceResult::Done);
  EXPECT_EQ(TalkFile(ToneFile(1)), DeviceResult::Done);
  ASSERT_TRUE(talk_.WaitToHear(size_t{2} * kRate));
  EXPECT_EQ(MicTalk(false), DeviceResult::Done);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_GT(ToneShare(talk_.Heard(), kMicFrequency, kRate), kSameTone);
}

TEST_F(CameraTalk, AStartThatCannotWorkFailsAndLeavesNoTalkOpen) {
  Open();
  const ByteVector eightBit =
      test::Riff({{"fmt ", test::Format(1, 8)}, {"data", ByteVector(kRate, 0x80)}});
  EXPECT_EQ(TalkFile((folder_.Path() / "missing.wav").string()), DeviceResult::Failed);
  EXPECT_EQ(TalkFile(WriteFile("eight.wav", eightBit)), DeviceResult::Failed);
  // The backchannel takes 8 kHz mono, and nothing converts a file of another rate or of two
  // channels.
  for (const auto& [rate, channels] : {std::pair<uint32_t, uint16_t>{2 * kRate, 1}, {kRate, 2}}) {
    ByteVector format;
    test::PutU16(format, 1);
    test::PutU16(format, channels);
    test::PutU32(format, rate);
    test::PutU32(format, rate * channels * 2);
    test::PutU16(format, channels * 2);
    test::PutU16(format, 16);
    const ByteVector file =
        test::Riff({{"fmt ", format}, {"data", ByteVector(size_t{rate} * 2, 0)}});
    EXPECT_EQ(TalkFile(WriteFile("other.wav", file)), DeviceResult::Failed) << rate;
  }
  EXPECT_EQ(talk_.Run(DEVCMD_TALK_FILE, 0, 1), DeviceResult::Failed);
  EXPECT_TRUE(IsIdle());

  feed_.UseDevice("type hw\n card 31");
  EXPECT_EQ(MicTalk(true), DeviceResult::Failed);
  EXPECT_TRUE(IsIdle());

  EXPECT_EQ(talk_.Run(DEVCMD_GET_TALK_FORMAT, 0, 0), DeviceResult::Failed);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_TRUE(talk_.Heard().empty());
}

TEST_F(CameraTalk, TalkAskedForBeforeTheSessionStartsOnceItOpens) {
  talk_.Camera().Kill();
  ASSERT_TRUE(talk_.Connect());
  // The first connect attempt fails, and the channel has its user from then on.
  ASSERT_TRUE(WaitUntil([this] { return talk_.Run(DEVCMD_TALK, 0, 1) == DeviceResult::Done; }));
  ASSERT_TRUE(talk_.WaitForResult(DEVCMD_TALK));
  EXPECT_EQ(talk_.LastResult(DEVCMD_TALK), DeviceResult::Failed);
  EXPECT_EQ(talk_.Run(DEVCMD_GET_TALK_FORMAT, 0, ToParam(&hostFormat_)), DeviceResult::Failed);

  ASSERT_TRUE(talk_.Camera().Start()) << talk_.Camera().Errors();
  ASSERT_TRUE(test::HurryUntil([this] { return talk_.Heard().size() >= kRate; }))
      << talk_.Camera().Errors();
  EXPECT_EQ(talk_.LastResult(DEVCMD_TALK), DeviceResult::Done);
  EXPECT_EQ(MicTalk(false), DeviceResult::Done);
  EXPECT_TRUE(talk_.FallsSilent());
  EXPECT_GT(ToneShare(talk_.Heard(), kMicFrequency, kRate), kSameTone);
}

// G.711 mu-law, as the camera sends its own audio.
int16_t MuLawSample(uint8_t code) {
  constexpr int kBias = 0x84;
  const int inverted = ~code & 0xff;
  const int magnitude = ((((inverted & 0x0f) << 3) + kBias) << ((inverted >> 4) & 0x07)) - kBias;
  return static_cast<int16_t>((inverted & 0x80) != 0 ? -magnitude : magnitude);
}

TEST_F(CameraTalk, ListeningGivesTheCameraAudioAsRecords) {
  constexpr double kCameraFrequency = 440;
  Open();
  // Video alone brings no sound.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(talk_.AudioRecords(), 0u);

  ASSERT_TRUE(talk_.Manager().Command(talk_.Key(), DEVCMD_CONNECT_AUDIO));
  ASSERT_TRUE(WaitUntil([this] { return talk_.ListenedAudio().size() >= kRate; }));
  EXPECT_EQ(talk_.ListenedFormat(), MediaFormatCode::MuLaw);
  std::vector<int16_t> samples;
  for (const uint8_t code : talk_.ListenedAudio()) samples.push_back(MuLawSample(code));
  EXPECT_GT(ToneShare(samples, kCameraFrequency, kRate), kSameTone);
  EXPECT_TRUE(talk_.Manager().Command(talk_.Key(), DEVCMD_DISCONNECT_AUDIO));
}

}  // namespace
}  // namespace corvana
