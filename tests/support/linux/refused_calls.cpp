#include "support/linux/refused_calls.h"

#include <mutex>

namespace {

std::mutex refusalsMutex;
std::vector<std::string> refusals;  // under refusalsMutex: every refusal of the program's run

}  // namespace

// Each copy of the graphics layer in the program calls this; the build exports it from every test
// program, so that the copy inside a loaded library finds it too.
extern "C" [[gnu::visibility("default")]] void corvana_graphics_refused(const char* why) {
  const std::lock_guard guard(refusalsMutex);
  refusals.emplace_back(why);
}

namespace corvana::test {

NoRefusedCalls::NoRefusedCalls() {
  const std::lock_guard guard(refusalsMutex);
  first_ = refusals.size();
}

NoRefusedCalls::~NoRefusedCalls() {
  const std::vector<std::string> seen = Seen();
  std::string names;
  for (const std::string& name : seen) names += "\n  " + name;
  EXPECT_EQ(static_cast<int>(seen.size()), meant_)
      << "the graphics layer refused calls that Windows would refuse:" << names;
}

std::vector<std::string> NoRefusedCalls::Seen() const {
  const std::lock_guard guard(refusalsMutex);
  return {refusals.begin() + static_cast<std::ptrdiff_t>(first_), refusals.end()};
}

}  // namespace corvana::test
