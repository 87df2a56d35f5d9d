#pragma once

// Property-changed handlers of a record: the host's code learns through them which field of a
// record changed, on the thread that changed it.

#include <map>
#include <string>
#include <string_view>

#include "platform/lock.h"

namespace corvana {

class INotifyPropertyChanged;

// Called with the record whose property changed, the property's name and the handler's context;
// no lock of the record is held, so it may add or remove handlers or set properties.
using PropertyChangedHandler = void (*)(INotifyPropertyChanged* sender, std::string_view property,
                                        void* context);

// Handlers by key, called in ascending key order. Any thread may add and remove them.
class INotifyPropertyChanged {
 public:
  INotifyPropertyChanged() = default;
  virtual ~INotifyPropertyChanged() = default;
  INotifyPropertyChanged(const INotifyPropertyChanged&) = delete;
  INotifyPropertyChanged& operator=(const INotifyPropertyChanged&) = delete;

  // Replaces the handler under the same key; false, and nothing stored, for no handler.
  virtual bool AddHandler(std::string_view key, PropertyChangedHandler handler, void* context);
  // Keys the handler by its address, so that adding it again only replaces its context.
  virtual bool AddHandler(PropertyChangedHandler handler, void* context);
  virtual void RemoveHandler(std::string_view key);
  virtual void RemoveHandler(PropertyChangedHandler handler);
  virtual void RemoveAll();

  // Calls every handler once. Handlers added or removed by a handler count from the next call.
  void NotifyPropertyChanged(std::string_view property);

 private:
  struct Subscription {
    PropertyChangedHandler handler = nullptr;
    void* context = nullptr;
  };

  static std::string KeyOf(PropertyChangedHandler handler);

  CPlainLock handlerLock_;
  std::map<std::string, Subscription, std::less<>> handlers_ GUARDED_BY(handlerLock_);
};

}  // namespace corvana
