/*
 * Keeps the handlers in a map behind a plain lock and calls them from a copy, so a handler may
 * change the map during a call. The overloads without a key derive one from the function and pass
 * on to the keyed ones.
 */
#include "display/entities/notify_property_changed.h"

#include <cstdint>

#include "foundation/text/strings.h"

namespace corvana {

bool INotifyPropertyChanged::AddHandler(std::string_view key, PropertyChangedHandler handler,
                                        void* context) {
  if (handler == nullptr) return false;
  const PlainGuard guard(handlerLock_);
  handlers_.insert_or_assign(std::string(key), Subscription{handler, context});
  return true;
}

bool INotifyPropertyChanged::AddHandler(PropertyChangedHandler handler, void* context) {
  return AddHandler(KeyOf(handler), handler, context);
}

void INotifyPropertyChanged::RemoveHandler(std::string_view key) {
  const PlainGuard guard(handlerLock_);
  if (const auto found = handlers_.find(key); found != handlers_.end()) handlers_.erase(found);
}

void INotifyPropertyChanged::RemoveHandler(PropertyChangedHandler handler) {
  RemoveHandler(KeyOf(handler));
}

void INotifyPropertyChanged::RemoveAll() {
  const PlainGuard guard(handlerLock_);
  handlers_.clear();
}

void INotifyPropertyChanged::NotifyPropertyChanged(std::string_view property) {
  std::map<std::string, Subscription, std::less<>> handlers;
  {
    // Another thread can remove a handler after this copy is made, and the handler is still called
    // once with its old context. A context therefore has to outlive a notification already
    // running.
    const PlainGuard guard(handlerLock_);
    handlers = handlers_;
  }
  for (const auto& [key, subscription] : handlers) {
    subscription.handler(this, property, subscription.context);
  }
}

std::string INotifyPropertyChanged::KeyOf(PropertyChangedHandler handler) {
  const auto address = reinterpret_cast<uintptr_t>(handler);
  return FormatString("NONE_%x", static_cast<uint32_t>(address));
}

}  // namespace corvana
