#pragma once

#include <utility>

namespace corvana {

// Holds one reference to a COM object and gives it back when it goes.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : object_(other.object_) { AddRef(); }
  // Another reference to the same object through an interface that it derives from.
  template <typename Derived>
  explicit ComPtr(const ComPtr<Derived>& other) : object_(other.Get()) {
    AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  Interface* Get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // For a call that hands out a new reference; drops the one held first.
  Interface** Put() {
    Reset();
    return &object_;
  }
  // Takes over a reference that the caller was given.
  void Attach(Interface* object) {
    Reset();
    object_ = object;
  }
  void Reset() {
    if (Interface* object = std::exchange(object_, nullptr)) object->Release();
  }

 private:
  void AddRef() {
    if (object_) object_->AddRef();
  }

  Interface* object_ = nullptr;
};

}  // namespace corvana
