#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/containers/bytes.h"

namespace corvana {

// The bytes that a frame record owns. Zeros follow them, uncounted: decoders read a little past the
// end of their input, and text gets its terminator.
class MediaBuffer {
 public:
  static constexpr size_t kPadding = 256;
  // Shared only so that a pool can give its blocks a deleter that takes them back.
  using Storage = std::shared_ptr<uint8_t[]>;

  MediaBuffer() = default;
  // The content is left for the caller to write.
  explicit MediaBuffer(size_t size);
  explicit MediaBuffer(ByteView content);
  // Takes a block of at least size + kPadding bytes.
  MediaBuffer(Storage storage, size_t size);

  MediaBuffer(MediaBuffer&& other) noexcept;
  MediaBuffer& operator=(MediaBuffer&& other) noexcept;

  uint8_t* Data() { return storage_.get(); }
  const uint8_t* Data() const { return storage_.get(); }
  size_t Size() const { return size_; }
  std::span<uint8_t> Bytes() { return {Data(), size_}; }
  ByteView View() const { return {Data(), size_}; }

 private:
  Storage storage_;
  size_t size_ = 0;
};

}  // namespace corvana
