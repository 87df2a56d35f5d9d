#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/records/media_buffer.h"
#include "platform/lock.h"

namespace corvana {

// The blocks that a decoder writes its pictures into. A live stream gives pictures of one size for
// long stretches, each a few megabytes, so a block comes back to the pool when the last holder of
// its picture lets go, and the next picture takes it instead of fresh pages. The pool keeps at most
// kMaxFree blocks, all of the size last asked for; blocks still held elsewhere when the pool is
// cleared are freed by their last holder.
class CPicturePool {
 public:
  static constexpr size_t kMaxFree = 4;

  CPicturePool();

  CPicturePool(const CPicturePool&) = delete;
  CPicturePool& operator=(const CPicturePool&) = delete;

  // A buffer of size bytes, whose content is left for the caller to write.
  MediaBuffer Take(size_t size);
  // Frees the blocks that are not in use, and forgets those that are.
  void Clear();
  // Blocks that wait to be taken again.
  size_t FreeCount() const;

 private:
  // What the blocks' deleters find, if the pool has not been cleared since.
  struct Shelf {
    CPlainLock lock;  // no call re-enters it
    size_t blockSize GUARDED_BY(lock) = 0;
    std::vector<std::unique_ptr<uint8_t[]>> free GUARDED_BY(lock);
  };
  struct GiveBack {
    std::weak_ptr<Shelf> shelf;
    size_t blockSize = 0;
    void operator()(uint8_t* block) const;
  };

  std::shared_ptr<Shelf> shelf_;
};

}  // namespace corvana
