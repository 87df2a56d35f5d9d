#pragma once

#include <array>
#include <cstddef>
#include <deque>

#include "foundation/containers/base_ds.h"
#include "foundation/threads/semaphore.h"

namespace corvana {

enum class QueueList { First, Second };

// A first-in first-out queue between threads. A null item is allowed; it serves to wake a consumer.
//
// The item semaphore is only a hint: pushes raise it and only waiting calls lower it, so a waiting
// call may come back early with nothing, and the consumer simply tries again.
template <typename T, typename Deleter = std::default_delete<T>>
class CQueue : public CBaseDS<T, Deleter> {
 public:
  using Base = CBaseDS<T, Deleter>;
  using typename Base::Handle;

  // Unbounded and without semaphore: nothing waits until OpenSemaphore is called.
  CQueue() = default;
  // Bounded, with its semaphore open.
  explicit CQueue(uint32_t capacity) {
    this->SetCapacity(capacity);
    OpenSemaphore();
  }
  ~CQueue() { Flush(); }

  void OpenSemaphore() {
    const Guard guard(this->lock_);
    semaphore_.Open(this->capacity_);
  }

  // Takes the item unless the queue is full.
  bool Push(Handle&& item) { return PushTo(QueueList::First, item); }

  Handle Pop() {
    const Guard guard(this->lock_);
    if (entries_.empty()) return nullptr;
    const Entry entry = entries_.front();
    entries_.pop_front();
    --CountOf(entry.list);
    return Handle(entry.item);
  }

  Handle Pop(Milliseconds timeout) {
    semaphore_.Acquire(timeout);
    return Pop();
  }

  // Ends one wait, the present or the next, without an item.
  void Wake() { semaphore_.Release(); }

  // The item stays the queue's, so only the one consumer may look at it.
  T* Peek() const {
    const Guard guard(this->lock_);
    return entries_.empty() ? nullptr : entries_.front().item;
  }

  T* Peek(Milliseconds timeout) {
    semaphore_.Acquire(timeout);
    T* item = Peek();
    if (item) semaphore_.Release();
    return item;
  }

  size_t Count() const {
    const Guard guard(this->lock_);
    return entries_.size();
  }

  // Discards every item, oldest first, the first list before the second.
  void Flush() {
    const Guard guard(this->lock_);
    FlushHeld();
  }

  // Leaves an empty, unbounded queue without release callback and semaphore.
  void Destroy() {
    const Guard guard(this->lock_);
    FlushHeld();
    this->capacity_ = Base::kUnbounded;
    this->release_ = nullptr;
    semaphore_.Close();
  }

 protected:
  bool PushTo(QueueList list, Handle& item) {
    {
      const Guard guard(this->lock_);
      if (CountOf(list) >= this->capacity_) return false;
      entries_.push_back({nullptr, list});  // may throw, so the item changes hands afterwards
      entries_.back().item = item.release();
      ++CountOf(list);
    }
    semaphore_.Release();
    return true;
  }

 private:
  struct Entry {
    T* item;
    QueueList list;
  };

  void FlushHeld() REQUIRES(this->lock_) {
    if (entries_.empty()) return;
    const auto entries = std::exchange(entries_, {});
    counts_ = {};
    for (const QueueList list : {QueueList::First, QueueList::Second}) {
      for (const Entry& entry : entries) {
        if (entry.list == list) this->Discard({}, entry.item);
      }
    }
  }

  uint32_t& CountOf(QueueList list) REQUIRES(this->lock_) {
    return counts_[static_cast<size_t>(list)];
  }

  std::deque<Entry> entries_ GUARDED_BY(this->lock_);
  std::array<uint32_t, 2> counts_ GUARDED_BY(this->lock_){};

  Semaphore semaphore_;
};

// A queue of two lists with one order of arrival. The capacity holds for each list by itself.
template <typename T, typename Deleter = std::default_delete<T>>
class CDualQueue : public CQueue<T, Deleter> {
 public:
  using CQueue<T, Deleter>::CQueue;
  using typename CQueue<T, Deleter>::Handle;

  bool Push(Handle&& item, QueueList list) { return this->PushTo(list, item); }
};

}  // namespace corvana
