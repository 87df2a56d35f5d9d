#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/audio/wav_file.h"
#include "foundation/containers/bytes.h"
#include "foundation/threads/thread.h"

namespace corvana {

// The thread "CWCapThread": reads the samples of a 16-bit PCM WAV file block by block into a
// callback, as fast as the callback takes them; the callback sets the pace. At the end of the file
// it starts again or calls the end callback and ends. A file that cannot be read as such ends the
// thread without the end callback.
//
// Start and the destructor come from the owner's thread; both callbacks run on this thread, and a
// data callback that paces should stop early once the reader's stop is requested.
class CWCapThread final : public CThread {
 public:
  using DataCallback = void (*)(std::span<const uint8_t> data, void* user, bool firstBlock,
                                CWCapThread& reader);
  using EndCallback = void (*)(void* user);

  static constexpr size_t kMaxPath = 511;
  static constexpr size_t kBlockSize = 8000;

  CWCapThread() = default;
  ~CWCapThread() override;

  // False for a longer path, without a data callback, or when the thread does not start.
  bool Start(std::string_view path, DataCallback data, EndCallback end, void* user, bool loop);

 protected:
  bool OnThreadRun() override;
  void OnThreadExit() override;

 private:
  struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool OpenFile();
  bool Finish();
  void Clear();

  // Set by Start before the thread runs; the rest is the thread's.
  std::string path_;
  DataCallback data_ = nullptr;
  EndCallback end_ = nullptr;
  void* user_ = nullptr;
  bool loop_ = false;

  std::unique_ptr<std::FILE, FileClose> file_;
  std::optional<WavData> wav_;
  ByteVector buffer_;
  uint32_t bytesRead_ = 0;
  bool firstBlock_ = false;
};

}  // namespace corvana
