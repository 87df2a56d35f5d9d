#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/containers/list_str.h"

namespace corvana {

// The ELF hash.
constexpr uint32_t HashString(std::string_view key) {
  uint32_t hash = 0;
  for (const char character : key) {
    hash = (hash << 4) + static_cast<uint8_t>(character);
    const uint32_t top = hash & 0xF0000000;
    hash = (hash ^ (top >> 24)) & ~top;
  }
  return hash;
}

constexpr bool IsPrime(int number) {
  for (int divisor = 2; divisor <= number / divisor; ++divisor) {
    if (number % divisor == 0) return false;
  }
  return number >= 2;
}

constexpr int FirstPrimeFrom(int number) {
  while (!IsPrime(number)) ++number;
  return number;
}

// Items by text key, in buckets that lock separately so that keys of different buckets never wait
// for each other. Init and Clear belong to the owner, while no other thread uses the table.
template <typename T, typename Deleter = std::default_delete<T>>
class CStrHashTable {
 public:
  using Bucket = CListStr<T, Deleter>;
  using ReleaseCallback = typename Bucket::ReleaseCallback;

  static constexpr int kDefaultBucketCount = 13;

  ~CStrHashTable() { Clear(); }

  // The count is 1 or a prime; 0 or less keeps the present one.
  bool Init(int count, const ReleaseCallback& release = nullptr) {
    if (count >= 2 && !IsPrime(count)) return false;
    if (count > 0) bucketCount_ = count;
    buckets_ = std::vector<Bucket>(static_cast<size_t>(bucketCount_));
    for (Bucket& bucket : buckets_) bucket.SetReleaseCallback(release);
    return true;
  }

  // Discards every item and keeps the buckets.
  void Flush() {
    for (Bucket& bucket : buckets_) bucket.Flush();
  }

  // Back to the state before Init.
  void Clear() {
    Flush();
    buckets_.clear();
    bucketCount_ = kDefaultBucketCount;
  }

  int BucketCount() const { return bucketCount_; }
  size_t BucketIndex(std::string_view key) const {
    return HashString(key) % static_cast<uint32_t>(bucketCount_);
  }

  // Null before Init.
  Bucket* BucketOf(std::string_view key) { return At(BucketIndex(key)); }

  // Holds one bucket's lock across a lookup and the use of its item; UnlockBucket, or the end of
  // the handle's scope, lets go. Empty before Init.
  using BucketLock = std::optional<Guard>;
  BucketLock LockBucket(size_t index) {
    Bucket* bucket = At(index);
    return bucket ? BucketLock(std::in_place, bucket->Lock()) : BucketLock();
  }
  static void UnlockBucket(BucketLock& lock) { lock.reset(); }

  T* FindInBucket(size_t index, std::string_view key) {
    const Bucket* bucket = At(index);
    return bucket ? bucket->Find(key) : nullptr;
  }

  // CListStr::ForEach over every bucket: a false result ends the walk of that bucket only. False
  // before Init.
  template <typename Function>
  bool ForEach(Function&& function) const {
    for (const Bucket& bucket : buckets_) bucket.ForEach(function);
    return !buckets_.empty();
  }

 private:
  Bucket* At(size_t index) { return index < buckets_.size() ? &buckets_[index] : nullptr; }

  int bucketCount_ = kDefaultBucketCount;
  std::vector<Bucket> buckets_;
};

}  // namespace corvana
