#include "video/picture_pool.h"

#include <utility>

namespace corvana {

CPicturePool::CPicturePool() : shelf_(std::make_shared<Shelf>()) {}

MediaBuffer CPicturePool::Take(size_t size) {
  const size_t blockSize = size + MediaBuffer::kPadding;
  std::unique_ptr<uint8_t[]> block;
  {
    const PlainGuard guard(shelf_->lock);
    if (shelf_->blockSize != blockSize) {
      // Another picture size: the blocks of the old one fit no picture that follows.
      shelf_->free.clear();
      shelf_->blockSize = blockSize;
    } else if (!shelf_->free.empty()) {
      block = std::move(shelf_->free.back());
      shelf_->free.pop_back();
    }
  }
  if (!block) block = std::make_unique_for_overwrite<uint8_t[]>(blockSize);
  // Should the shared count fail to be made, the deleter has the block already.
  MediaBuffer::Storage storage(block.release(), GiveBack{shelf_, blockSize});
  return {std::move(storage), size};
}

void CPicturePool::Clear() {
  // The old shelf goes with its free blocks; the deleters of those in use find it gone.
  shelf_ = std::make_shared<Shelf>();
}

size_t CPicturePool::FreeCount() const {
  const PlainGuard guard(shelf_->lock);
  return shelf_->free.size();
}

void CPicturePool::GiveBack::operator()(uint8_t* block) const {
  std::unique_ptr<uint8_t[]> owned(block);
  const std::shared_ptr<Shelf> kept = shelf.lock();
  if (!kept) return;
  const PlainGuard guard(kept->lock);
  if (kept->blockSize == blockSize && kept->free.size() < kMaxFree) {
    kept->free.push_back(std::move(owned));
  }
}

}  // namespace corvana
