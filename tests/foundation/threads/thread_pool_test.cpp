#include "foundation/threads/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <stdexcept>

#include "support/wait.h"

namespace corvana {
namespace {

// Holds the tasks that pass it until it opens, or for as long as a test may take. Tasks share it,
// so that one which outlives its test still finds it.
class Gate {
 public:
  void Open() {
    const std::lock_guard guard(mutex_);
    open_ = true;
    opened_.notify_all();
  }

  void Pass() {
    ++entered;
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, test::kPatience, [this] { return open_; });
    ++passed;
  }

  std::atomic<int> entered = 0;
  std::atomic<int> passed = 0;

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

auto Blocker(const std::shared_ptr<Gate>& gate) {
  return [gate] { gate->Pass(); };
}

TEST(ThreadPool, AKeyIsRefusedOnlyWhileItsTaskWaits) {
  CThreadPool pool;
  EXPECT_FALSE(pool.Post([] {}));
  ASSERT_TRUE(pool.Start(""));
  EXPECT_EQ(pool.Name(), "ThreadPool");

  const auto first = std::make_shared<Gate>();
  const auto keyed = std::make_shared<Gate>();
  ASSERT_TRUE(pool.Post(Blocker(first)));
  ASSERT_TRUE(test::WaitUntil([&] { return first->entered == 1; }));

  EXPECT_TRUE(pool.Post(Blocker(keyed), "O_cam"));
  EXPECT_FALSE(pool.Post(Blocker(keyed), "O_cam"));
  EXPECT_TRUE(pool.Post(Blocker(keyed), "C_cam"));
  std::atomic<int> unkeyed = 0;
  EXPECT_TRUE(pool.Post([&] { ++unkeyed; }));
  EXPECT_TRUE(pool.Post([&] { ++unkeyed; }));

  first->Open();
  ASSERT_TRUE(test::WaitUntil([&] { return keyed->entered == 1; }));
  EXPECT_TRUE(pool.Post(Blocker(keyed), "O_cam"));

  keyed->Open();
  ASSERT_TRUE(test::WaitUntil([&] { return keyed->passed == 3 && unkeyed == 2; }));
  pool.Stop();
  EXPECT_FALSE(pool.IsRunning());
  EXPECT_FALSE(pool.Post([] {}));
}

TEST(ThreadPool, ACancelledTaskNeverRuns) {
  CThreadPool& pool = CThreadPool::Shared();
  ASSERT_TRUE(pool.Start("HIKVISION_COMMANDER"));
  EXPECT_EQ(pool.Name(), "HIKVISION_COMMANDER");
  const auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(pool.Post(Blocker(gate)));

  std::atomic<bool> cancelledRan = false, kept = false, last = false;
  ASSERT_TRUE(pool.Post([&] { cancelledRan = true; }, "O_cam"));
  ASSERT_TRUE(pool.Post([&] { kept = true; }, "C_cam"));
  CThreadPool::Cancel("O_cam");
  CThreadPool::Cancel("");
  EXPECT_TRUE(pool.Post([&] { last = true; }, "O_cam"));

  gate->Open();
  ASSERT_TRUE(test::WaitUntil([&] { return last.load(); }));
  EXPECT_TRUE(kept);
  EXPECT_FALSE(cancelledRan);
  pool.Stop();
}

TEST(ThreadPool, ATaskThatThrowsLeavesTheWorkerRunning) {
  CThreadPool pool;
  ASSERT_TRUE(pool.Start("AudioCaptureWorker"));
  std::atomic<bool> next = false;
  ASSERT_TRUE(pool.Post([] { throw std::runtime_error("task"); }));
  ASSERT_TRUE(pool.Post([&] { next = true; }));
  ASSERT_TRUE(test::WaitUntil([&] { return next.load(); }));
}

TEST(ThreadPool, StopDropsWaitingTasksAndWaitsForTheRunningOne) {
  CThreadPool pool;
  ASSERT_TRUE(pool.Start(""));
  const auto gate = std::make_shared<Gate>();
  std::atomic<bool> dropped = false;
  ASSERT_TRUE(pool.Post(Blocker(gate)));
  ASSERT_TRUE(pool.Post([&] { dropped = true; }));
  ASSERT_TRUE(test::WaitUntil([&] { return gate->entered == 1; }));

  auto stopping = std::async(std::launch::async, [&] { pool.Stop(); });
  EXPECT_EQ(stopping.wait_for(200ms), std::future_status::timeout);
  gate->Open();
  stopping.get();
  EXPECT_EQ(gate->passed, 1);
  EXPECT_FALSE(dropped);

  ASSERT_TRUE(pool.Start(""));
  std::atomic<bool> again = false;
  ASSERT_TRUE(pool.Post([&] { again = true; }));
  ASSERT_TRUE(test::WaitUntil([&] { return again.load(); }));
}

TEST(ThreadPool, AWorkerThatOutlivesTheStopIsAbandoned) {
  auto pool = std::make_unique<CThreadPool>();
  ASSERT_TRUE(pool->Start(""));
  const auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(pool->Post(Blocker(gate)));
  ASSERT_TRUE(test::WaitUntil([&] { return gate->entered == 1; }));

  auto stopping = std::async(std::launch::async, [&] { pool->Stop(); });
  ASSERT_TRUE(
      test::HurryUntil([&] { return stopping.wait_for(0s) == std::future_status::ready; }, 1s));
  EXPECT_EQ(gate->passed, 0);
  EXPECT_FALSE(pool->IsRunning());

  // The pool starts again beside the abandoned worker, and goes while that one still runs.
  ASSERT_TRUE(pool->Start(""));
  std::atomic<bool> ran = false;
  ASSERT_TRUE(pool->Post([&] { ran = true; }));
  ASSERT_TRUE(test::WaitUntil([&] { return ran.load(); }));
  pool.reset();

  gate->Open();
  ASSERT_TRUE(test::WaitUntil([&] { return gate->passed == 1; }));
}

}  // namespace
}  // namespace corvana
