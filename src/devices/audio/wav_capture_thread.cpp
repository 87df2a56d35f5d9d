#include "devices/audio/wav_capture_thread.h"

#include <algorithm>

namespace corvana {
namespace {

constexpr Milliseconds kRefusedFilePause = 100ms;

}  // namespace

CWCapThread::~CWCapThread() { StopAndJoin(); }

bool CWCapThread::Start(std::string_view path, DataCallback data, EndCallback end, void* user,
                        bool loop) {
  // A path cut to fit would name another file.
  if (IsRunning() || path.size() > kMaxPath || !data) return false;
  path_ = path;
  data_ = data;
  end_ = end;
  user_ = user;
  loop_ = loop;
  if (CThread::Start("CWCapThread")) return true;
  Clear();
  return false;
}

bool CWCapThread::OpenFile() {
  file_.reset(std::fopen(path_.c_str(), "rb"));
  wav_ = file_ ? FindWavData(*file_) : std::nullopt;
  if (!wav_) {
    file_.reset();
    return false;
  }
  bytesRead_ = 0;
  firstBlock_ = true;
  return true;
}

bool CWCapThread::OnThreadRun() {
  if (!file_ && !OpenFile()) {
    Pause(kRefusedFilePause);
    return false;
  }
  // An empty "data" chunk has no samples to play, once or over and over.
  if (wav_->size == 0) return Finish();
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  const size_t count = std::min<size_t>(kBlockSize, wav_->size - bytesRead_);
  if (std::fread(buffer_.data(), 1, count, file_.get()) != count) return Finish();
  data_(std::span(buffer_).first(count), user_, firstBlock_, *this);
  bytesRead_ += static_cast<uint32_t>(count);
  firstBlock_ = false;
  if (bytesRead_ < wav_->size) return true;
  if (loop_ && std::fsetpos(file_.get(), &wav_->start) == 0) {
    bytesRead_ = 0;
    return true;
  }
  return Finish();
}

// The end of the file, or of what could be read of it.
bool CWCapThread::Finish() {
  file_.reset();
  buffer_ = {};
  if (end_) end_(user_);
  return false;
}

void CWCapThread::OnThreadExit() { Clear(); }

void CWCapThread::Clear() {
  file_.reset();
  wav_.reset();
  buffer_ = {};
  path_.clear();
  data_ = nullptr;
  end_ = nullptr;
  user_ = nullptr;
  loop_ = false;
}

}  // namespace corvana
