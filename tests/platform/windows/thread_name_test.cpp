// A thread's name as the system keeps it for debuggers and dumps.

#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <thread>

#include "platform/thread.h"

namespace corvana::test {
namespace {

// Names a waiting worker from outside, lets it read its own name back, and compares after the
// join, so only one thread at a time touches the string.
TEST(ThreadName, IsKeptByTheSystemWhole) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, because older Windows systems do not export it.
  const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  ASSERT_NE(describe, nullptr) << "the system keeps no thread names";
  std::promise<void> named;
  std::promise<void> done;
  std::wstring name;
  std::thread worker([&] {
    named.get_future().wait();
    PWSTR description = nullptr;
    if (SUCCEEDED(describe(GetCurrentThread(), &description)) && description) {
      name = description;
      // The system allocates the description and leaves the caller to free it.
      LocalFree(description);
    }
  });
  platform::SetThreadName(worker, "CRTPLive-192.168.0.10:554/stream1");
  named.set_value();
  worker.join();
  EXPECT_EQ(name, L"CRTPLive-192.168.0.10:554/stream1");
}

}  // namespace
}  // namespace corvana::test
