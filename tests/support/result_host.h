#pragma once

#include <mutex>
#include <vector>

#include "foundation/records/command_record.h"
#include "foundation/records/host_callbacks.h"

namespace corvana::test {

// One answer that a device gave the host through its result callback.
struct Result {
  DeviceCommandCode code;
  DeviceResult result;
  bool operator==(const Result&) const = default;
};

// A host that keeps every answer it was told, in order, from whatever thread told it.
class ResultHost {
 public:
  HostCallbacks Callbacks() {
    return {.result =
                [](CommandRecord* record, void* context) {
                  auto& host = *static_cast<ResultHost*>(context);
                  const std::lock_guard guard(host.mutex_);
                  host.results_.push_back({record->code, record->result});
                },
            .context = this};
  }
  std::vector<Result> Results() const {
    const std::lock_guard guard(mutex_);
    return results_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Result> results_;
};

}  // namespace corvana::test
