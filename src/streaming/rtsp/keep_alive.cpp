#include "streaming/rtsp/keep_alive.h"

namespace corvana {

void KeepAliveSchedule::Start(std::time_t now, uint32_t random) {
  last_ = now - kInterval + static_cast<std::time_t>(random % kFirstSpread);
}

}  // namespace corvana
