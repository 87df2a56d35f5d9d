/*
 * Writes small WAV files to a temporary folder, runs a CWCapThread over them and checks which
 * blocks and end notices come back. Play starts the reader and returns when it has stopped, so a
 * test can then look at what OnData and OnEnd gathered under the shared mutex. The gathered
 * blocks, bytes and end count add up over several plays in one test. A looping file that has data
 * needs stopAfter_ set before Play, or the reader would go round without end.
 */
#include "devices/audio/wav_capture_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/wait.h"
#include "support/wav_builder.h"

namespace corvana {
namespace {

using test::Chunk;
using test::Format;
using test::PcmWav;
using test::Riff;
using test::TempFolder;
using test::WaitUntil;

// Bytes that count from 0 up, so that any shift in what is read shows.
ByteVector Samples(size_t size) {
  ByteVector samples(size);
  // i * 7 alone repeats every 256 bytes, so a shift of 256 would go unseen. The i / 251 term
  // breaks that: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in eight bits.
  for (size_t i = 0; i < size; ++i) samples[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return samples;
}

class WavReader : public testing::Test {
 protected:
  struct Block {
    size_t size;
    bool first;
    uint8_t firstByte;
  };

  // Static, because the reader is given a bare function; the user pointer leads back to the
  // fixture.
  static void OnData(std::span<const uint8_t> data, void* user, bool firstBlock,
                     CWCapThread& reader) {
    auto& self = *static_cast<WavReader*>(user);
    const std::lock_guard guard(self.mutex_);
    self.blocks_.push_back({data.size(), firstBlock, data.empty() ? uint8_t{0} : data[0]});
    self.data_.insert(self.data_.end(), data.begin(), data.end());
    // The stop is asked for inside the callback, so the count of blocks is exact and does not
    // depend on timing. Zero means no stop.
    if (self.stopAfter_ != 0 && self.blocks_.size() >= self.stopAfter_) reader.RequestStop();
  }

  static void OnEnd(void* user) {
    auto& self = *static_cast<WavReader*>(user);
    const std::lock_guard guard(self.mutex_);
    ++self.ends_;
  }

  // Plays the file to the reader's end.
  void Play(const std::filesystem::path& path, bool loop = false) {
    ASSERT_TRUE(reader_.Start(path.string(), &OnData, &OnEnd, this, loop));
    ASSERT_TRUE(WaitUntil([this] { return !reader_.IsRunning(); }));
  }

  std::vector<Block> Blocks() {
    const std::lock_guard guard(mutex_);
    return blocks_;
  }

  TempFolder folder_;
  std::mutex mutex_;
  std::vector<Block> blocks_;
  ByteVector data_;
  int ends_ = 0;
  size_t stopAfter_ = 0;
  // Declared last and so destroyed first, while the mutex and lists that its callbacks use still
  // exist.
  CWCapThread reader_;
};

TEST_F(WavReader, ReadsTheDataInBlocksAndTellsTheEnd) {
  const ByteVector samples = Samples(20'000);
  Play(folder_.Write("tone.wav", PcmWav(samples)));
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].size, 8000u);
  EXPECT_EQ(blocks[1].size, 8000u);
  EXPECT_EQ(blocks[2].size, 4000u);
  EXPECT_TRUE(blocks[0].first);
  EXPECT_FALSE(blocks[1].first || blocks[2].first);
  EXPECT_EQ(data_, samples);
  EXPECT_EQ(ends_, 1);
}

TEST_F(WavReader, LoopsFromTheDataStartWithoutTheFirstBlockFlag) {
  const ByteVector samples = Samples(20'000);
  // Five blocks are one pass of 8000, 8000 and 4000 bytes and then two blocks of the next, 36,000
  // bytes in all. The 16,000 after the first pass must equal the start of the samples.
  stopAfter_ = 5;
  Play(folder_.Write("tone.wav", PcmWav(samples)), true);
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[3].size, 8000u);
  EXPECT_FALSE(blocks[3].first);
  EXPECT_EQ(blocks[3].firstByte, samples[0]);
  EXPECT_EQ(ByteVector(data_.begin() + 20'000, data_.end()),
            ByteVector(samples.begin(), samples.begin() + 16'000));
  // A requested stop is not an end of file, so OnEnd stays silent.
  EXPECT_EQ(ends_, 0);
}

// Chunks of odd size are followed by a pad byte, which is not part of the next chunk.
TEST_F(WavReader, SkipsThePadAfterAnOddChunk) {
  const ByteVector samples = Samples(1000);
  const struct {
    const char* name;
    std::vector<Chunk> chunks;
  } files[] = {
      {"odd chunk before the format",
       {{"LIST", {1, 2, 3}}, {"fmt ", Format(1, 16)}, {"data", samples}}},
      {"odd chunk after the format", {{"fmt ", Format(1, 16)}, {"junk", {9}}, {"data", samples}}},
      {"odd format chunk", {{"fmt ", Format(1, 16, 3)}, {"data", samples}}},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // Bytes from the previous file would otherwise stand before this one's.
    data_.clear();
    Play(folder_.Write("odd.wav", Riff(file.chunks)));
    EXPECT_EQ(data_, samples);
  }
}

TEST_F(WavReader, AnEmptyDataChunkEndsEvenWhenLooping) {
  // With no data to repeat, a loop would never deliver a block, so the reader has to end by
  // itself.
  Play(folder_.Write("empty.wav", PcmWav({})), true);
  EXPECT_TRUE(Blocks().empty());
  EXPECT_EQ(ends_, 1);
}

TEST_F(WavReader, DataThatEndsEarlyEndsThePlay) {
  // The chunk claims 20,000 bytes but holds 10,000. One full block of 8000 arrives; the 2000 bytes
  // left over are not delivered.
  ByteVector file = Riff({{"fmt ", Format(1, 16)}, {"data", Samples(10'000), 20'000}});
  Play(folder_.Write("short.wav", file));
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, 8000u);
  EXPECT_EQ(ends_, 1);
}

// None of these is played, and none is an end of file that a talk would act on.
TEST_F(WavReader, RefusesFilesThatAreNotSixteenBitPcm) {
  const ByteVector samples = Samples(1000);
  // With the format in front and nine fillers, the data becomes the eleventh chunk.
  std::vector<Chunk> manyChunks(9, Chunk{"junk", {1, 2}});
  manyChunks.insert(manyChunks.begin(), {"fmt ", Format(1, 16)});
  manyChunks.push_back({"data", samples});
  ByteVector truncated = PcmWav(samples);
  // A plain PCM file has 44 bytes of headers, so 30 end inside them.
  truncated.resize(30);
  ByteVector shortFormat = Format(1, 16);
  // The bits per sample fill bytes 14 and 15 of a PCM format, so 14 bytes lack them.
  shortFormat.resize(14);
  const struct {
    const char* name;
    ByteVector bytes;
  } files[] = {
      {"8-bit", Riff({{"fmt ", Format(1, 8)}, {"data", samples}})},
      {"floating point", Riff({{"fmt ", Format(3, 16)}, {"data", samples}})},
      {"format too short", Riff({{"fmt ", shortFormat}, {"data", samples}})},
      {"data before the format", Riff({{"data", samples}, {"fmt ", Format(1, 16)}})},
      {"no format", Riff({{"data", samples}})},
      {"not WAVE", Riff({{"fmt ", Format(1, 16)}, {"data", samples}}, "AVI ")},
      {"not RIFF", ByteVector{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"data past the tenth chunk", Riff(manyChunks)},
      {"cut in its headers", truncated},
      {"empty", {}},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    Play(folder_.Write("bad.wav", file.bytes));
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(ends_, 0);
  }
  // Play asserts that Start succeeds, so a missing file shows as a run without callbacks, whereas
  // a path that is too long is refused by Start itself.
  Play(folder_.Path() / "missing.wav");
  EXPECT_TRUE(Blocks().empty());
  EXPECT_EQ(ends_, 0);
}

TEST_F(WavReader, RefusesAPathThatWouldHaveToBeCut) {
  const std::string path(CWCapThread::kMaxPath + 1, 'a');
  EXPECT_FALSE(reader_.Start(path, &OnData, &OnEnd, this, false));
  EXPECT_FALSE(reader_.IsRunning());
}

}  // namespace
}  // namespace corvana
