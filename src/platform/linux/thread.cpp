#include "platform/thread.h"

#include <pthread.h>

namespace corvana::platform {

void SetThreadName(std::thread& thread, const std::string& name) {
  constexpr size_t kLongestName = 15;
  pthread_setname_np(thread.native_handle(), name.substr(0, kLongestName).c_str());
}

void PumpUserMessages() {}

}  // namespace corvana::platform
