#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/containers/base_ds.h"

namespace corvana {

// A map from text to item that remembers the order in which its keys were added. Any thread.
template <typename T, typename Deleter = std::default_delete<T>>
class CListStr : public CBaseDS<T, Deleter> {
 public:
  using typename CBaseDS<T, Deleter>::Handle;

  CListStr() = default;
  ~CListStr() { Flush(); }

  // Takes the item unless the list is full or holds the key already.
  bool Add(std::string_view key, Handle&& item) {
    const Guard guard(this->lock_);
    if (!item || items_.size() >= this->capacity_ || items_.contains(key)) return false;
    order_.emplace_back(key);
    T*& place = items_[order_.back()];
    place = item.release();
    return true;
  }

  Handle Remove(std::string_view key) {
    const Guard guard(this->lock_);
    const auto found = items_.find(key);
    if (found == items_.end()) return nullptr;
    Handle item(found->second);
    std::erase(order_, found->first);
    items_.erase(found);
    return item;
  }

  // The item stays valid only while the caller keeps it from being removed, as by holding Lock.
  T* Find(std::string_view key) const {
    const Guard guard(this->lock_);
    return FindHeld(key);
  }

  // Calls bool(T&) under the lock and gives its result; false without such an item.
  template <typename Function>
  bool CallWithItem(std::string_view key, Function&& function) const {
    const Guard guard(this->lock_);
    T* item = FindHeld(key);
    return item && function(*item);
  }

  // Calls bool(key, T&) under the lock, in the order of adding, until it returns false. The
  // function may remove items.
  template <typename Function>
  void ForEach(Function&& function) const {
    const Guard guard(this->lock_);
    const std::vector<std::string> keys = order_;
    for (const std::string& key : keys) {
      T* item = FindHeld(key);
      if (item && !function(key, *item)) break;
    }
  }

  size_t Count() const {
    const Guard guard(this->lock_);
    return items_.size();
  }

  void Flush() {
    const Guard guard(this->lock_);
    order_.clear();
    for (const auto& [key, item] : std::exchange(items_, {})) this->Discard(key, item);
  }

 private:
  T* FindHeld(std::string_view key) const REQUIRES(this->lock_) {
    const auto found = items_.find(key);
    return found == items_.end() ? nullptr : found->second;
  }

  std::map<std::string, T*, std::less<>> items_ GUARDED_BY(this->lock_);
  std::vector<std::string> order_ GUARDED_BY(this->lock_);
};

}  // namespace corvana
