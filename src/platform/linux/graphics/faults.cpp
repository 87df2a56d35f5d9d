#include "platform/linux/graphics/faults.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace corvana::graphics {
namespace {

std::atomic<int> failingCreations = 0;
std::mutex hiddenMutex;
std::set<std::string, std::less<>> hiddenInterfaces;  // under hiddenMutex

}  // namespace

bool TakeFailingCreation() {
  int failing = failingCreations.load();
  while (failing > 0 && !failingCreations.compare_exchange_weak(failing, failing - 1)) {
  }
  return failing > 0;
}

void FailDeviceCreations(int count) { failingCreations = count; }

bool IsInterfaceHidden(REFIID id) {
  const std::lock_guard guard(hiddenMutex);
  return hiddenInterfaces.contains(std::string_view(id.name));
}

void HideInterface(const std::string& name, bool hidden) {
  const std::lock_guard guard(hiddenMutex);
  if (hidden) {
    hiddenInterfaces.insert(name);
  } else {
    hiddenInterfaces.erase(name);
  }
}

int LiveObjects() { return liveObjects.load(); }

int ObjectsMade() { return objectsMade.load(); }

}  // namespace corvana::graphics
