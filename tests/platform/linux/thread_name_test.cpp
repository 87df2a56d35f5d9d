// A thread's name as the system keeps it, which is its first 15 bytes.

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <future>
#include <string>
#include <thread>

#include "platform/thread.h"

namespace corvana::test {
namespace {

TEST(ThreadName, IsKeptByTheSystemCutTo15Bytes) {
  std::promise<void> named;
  std::string name;
  std::thread worker([&] {
    named.get_future().wait();
    std::array<char, 16> kept{};
    if (pthread_getname_np(pthread_self(), kept.data(), kept.size()) == 0) name = kept.data();
  });
  platform::SetThreadName(worker, "CRTPLive-192.168.0.10:554/stream1");
  named.set_value();
  worker.join();
  EXPECT_EQ(name, "CRTPLive-192.16");
}

}  // namespace
}  // namespace corvana::test
