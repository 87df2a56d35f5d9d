// Connections to the X server made from many threads at once, as displays started on several
// host threads make them: each one is made, and under ThreadSanitizer none races another.

#include "platform/linux/x_connect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/linux/x_server.h"

namespace corvana::platform {
namespace {

TEST(XConnect, ThreadsConnectingAtOnceEachGetAConnection) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5;
  const test::XvfbServer server({"320x240"});
  ASSERT_TRUE(server.Running());
  std::atomic<int> made = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&] {
      for (int connection = 0; connection < kEach; ++connection) {
        if (xcb_connection_t* opened = ConnectToXServer()) {
          ++made;
          xcb_disconnect(opened);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(made, kThreads * kEach);
}

}  // namespace
}  // namespace corvana::platform
