#include "foundation/records/media_buffer.h"

#include <algorithm>
#include <utility>

namespace corvana {

MediaBuffer::MediaBuffer(size_t size)
    : MediaBuffer(std::make_unique_for_overwrite<uint8_t[]>(size + kPadding), size) {}

MediaBuffer::MediaBuffer(ByteView content) : MediaBuffer(content.size()) {
  std::ranges::copy(content, Data());
}

MediaBuffer::MediaBuffer(Storage storage, size_t size) : storage_(std::move(storage)), size_(size) {
  std::fill_n(Data() + size_, kPadding, 0);
}

MediaBuffer::MediaBuffer(MediaBuffer&& other) noexcept { *this = std::move(other); }

MediaBuffer& MediaBuffer::operator=(MediaBuffer&& other) noexcept {
  storage_ = std::move(other.storage_);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

}  // namespace corvana
