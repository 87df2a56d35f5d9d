// A WAV file as the WAV thread plays it: the input is the file, walked to its samples. A file with
// samples is then played by the thread, which opens it by its path and reads it block by block,
// once through and then over again in a loop. (The thread pauses after a file that it refuses, so
// such a file is only walked.) The file lives in memory, so that no input touches the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "devices/audio/wav_capture_thread.h"

namespace corvana {
namespace {

constexpr Seconds kPatience{10};
// A looping file is stopped once it has been read this many times over.
constexpr int kLoopPasses = 2;

// The one file of the process, written afresh for each input.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("wav", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool Write(ByteView bytes) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    return pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

struct Playback {
  size_t fileSize = 0;
  size_t delivered = 0;
  std::atomic<bool> ended = false;
};

void OnData(std::span<const uint8_t> data, void* user, bool /*firstBlock*/, CWCapThread& reader) {
  auto& playback = *static_cast<Playback*>(user);
  // Reading the block's bytes is what lets the sanitizer see where they came from.
  volatile uint8_t sink = 0;
  for (const uint8_t byte : data) sink = sink ^ byte;
  playback.delivered += data.size();
  // A block never holds more than the file, and a loop stops after its passes.
  if (data.size() > playback.fileSize || playback.delivered > playback.fileSize * kLoopPasses) {
    reader.RequestStop();
  }
}

void OnEnd(void* user) { static_cast<Playback*>(user)->ended = true; }

void Play(const std::string& path, size_t size, bool loop) {
  Playback playback{.fileSize = size};
  CWCapThread reader;
  if (!reader.Start(path, OnData, OnEnd, &playback, loop)) return;
  if (!reader.WaitForStop(kPatience)) __builtin_trap();  // the file held the thread
  reader.StopAndJoin();
  // Samples come from the file, never from beyond it.
  if (!loop && playback.delivered > size) __builtin_trap();
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static corvana::MemoryFile file;
  if (!file.Write(corvana::ByteView(data, size))) return 0;
  {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> walked(
        std::fopen(file.Path().c_str(), "rb"), &std::fclose);
    if (!walked || !corvana::FindWavData(*walked)) return 0;
  }
  for (const bool loop : {false, true}) corvana::Play(file.Path(), size, loop);
  return 0;
}
