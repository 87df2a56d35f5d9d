#include "support/linux/process_use.h"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string_view>

#include "support/wait.h"

// Under a sanitizer its own allocator counts the heap, through the name that it gives this count;
// the plain build asks glibc's.
extern "C" size_t __sanitizer_get_current_allocated_bytes()  // NOLINT(bugprone-reserved-identifier)
    __attribute__((weak));

namespace corvana::test {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A "Name:  value kB"-style line of /proc/self/status, as a number.
size_t StatusValue(std::string_view name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return std::stoul(line.substr(name.size() + 1));
    }
  }
  return 0;
}

size_t HeapBytes() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) {
    return __sanitizer_get_current_allocated_bytes();
  }
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

ProcessUse MeasureProcess() {
  ProcessUse use;
  use.threads = static_cast<int>(StatusValue("Threads"));
  // The listing's own descriptor is counted as well, the same at every measurement.
  use.descriptors = static_cast<int>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
  use.heapBytes = HeapBytes();
  use.residentBytes = StatusValue("VmRSS") * 1024;
  return use;
}

std::string Describe(const ProcessUse& use) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << "threads " << use.threads << ", descriptors "
       << use.descriptors << ", heap " << static_cast<double>(use.heapBytes) / kMiB
       << " MiB, resident " << static_cast<double>(use.residentBytes) / kMiB << " MiB";
  return text.str();
}

testing::AssertionResult ComesBackTo(const ProcessUse& before, size_t heapMargin,
                                     Milliseconds limit) {
  ProcessUse after;
  const bool back = WaitUntil(
      [&] {
        after = MeasureProcess();
        return after.threads <= before.threads && after.descriptors <= before.descriptors &&
               after.heapBytes <= before.heapBytes + heapMargin;
      },
      limit);
  return (back ? testing::AssertionSuccess() : testing::AssertionFailure())
         << "before: " << Describe(before) << "\nafter:  " << Describe(after);
}

}  // namespace corvana::test
