/*
 * Holds the process-wide switches by which a test makes device creation fail, hides interfaces or
 * loses devices, and the counters that it reads back. The device families consult the switches and
 * report each refusal through CountRefusal. Atomics guard the numbers, and a mutex the set of
 * hidden names.
 */
#include "platform/linux/graphics/faults.h"

#include <array>
#include <atomic>
#include <set>
#include <string>

#include "platform/lock.h"

// Absent unless the program defines it (control.h): the layer's reference to it is weak.
// NOLINTNEXTLINE(readability-redundant-declaration)
extern "C" [[gnu::weak]] void corvana_graphics_refused(const char* why);

namespace corvana::graphics {
namespace {

std::atomic<int> failingCreations = 0;
CPlainLock hiddenMutex;
std::set<std::string, std::less<>> hiddenInterfaces GUARDED_BY(hiddenMutex);
std::array<std::atomic<int>, kRefusalKinds> refusals{};

// Indexed by the value of Refusal, so the order must follow that enumeration.
constexpr std::array<const char*, kRefusalKinds> kRefusalNames = {
    "a draw with the pipeline incomplete or mapped",
    "an unmap of what is not mapped",
    "a copy that does not fit",
    "a clear of a view of another device",
    "a write through a mapping after its unmap",
    "a use that the device was not made for",
    "a second flip-model swap chain on a window",
    "a Direct2D call out of turn",
    "a Direct2D draw with a resource of another target",
    "a Direct2D draw with an argument that it does not take",
    "a Direct3D 9 sampler state that it does not take",
};

}  // namespace

bool TakeFailingCreation() {
  int failing = failingCreations.load();
  // A failed exchange reloads the count, so the test for more than 0 is made afresh. With a count
  // of 1 and two threads, one stores 0 and gets true, and the other then sees 0 and gets false.
  while (failing > 0 && !failingCreations.compare_exchange_weak(failing, failing - 1)) {
  }
  return failing > 0;
}

void FailDeviceCreations(int count) { failingCreations = count; }

void LoseDevices(DeviceLoss loss) {
  LoseDevices9(loss);
  LoseDevices11(loss);
}

int LiveDevices() { return LiveDevices9() + LiveDevices11(); }

bool IsInterfaceHidden(REFIID id) {
  const PlainGuard guard(hiddenMutex);
  return hiddenInterfaces.contains(std::string_view(id.name));
}

void HideInterface(const std::string& name, bool hidden) {
  const PlainGuard guard(hiddenMutex);
  if (hidden) {
    hiddenInterfaces.insert(name);
  } else {
    hiddenInterfaces.erase(name);
  }
}

const char* NameOf(Refusal why) { return kRefusalNames.at(static_cast<size_t>(why)); }

void CountRefusal(Refusal why) {
  ++refusals.at(static_cast<size_t>(why));
  // The weak symbol's address is null when the program does not define the function.
  if (corvana_graphics_refused) corvana_graphics_refused(NameOf(why));
}

int RefusedCalls() {
  int total = 0;
  // Counters are read one by one, so refusals made meanwhile may or may not be included.
  for (const auto& count : refusals) total += count;
  return total;
}

int RefusedCalls(Refusal why) { return refusals.at(static_cast<size_t>(why)); }

int LiveObjects() { return liveObjects.load(); }

int ObjectsMade() { return objectsMade.load(); }

}  // namespace corvana::graphics
