// libcorvana.so in a host's process, loaded, used and unloaded over and over: each time a display
// plays the test camera in a window, is fitted to the window's new size on the host's thread,
// which then draws the picture scaled, and is deleted; the library then leaves the process. The
// process ends with the threads, descriptors and heap that it had after the first time, which
// leaves the system's own libraries their caches.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "end_to_end/camera_picture.h"
#include "end_to_end/library_calls.h"
#include "end_to_end/test_camera.h"
#include "support/linux/process_use.h"
#include "support/linux/refused_calls.h"
#include "support/linux/x_server.h"
#include "support/wait.h"

namespace corvana::test {
namespace {

constexpr int kLoads = 10;
constexpr size_t kHeapMargin = size_t{1} << 20;

// Whether the library's code is mapped into the process. A sanitizer that reads the file to name
// the code in a report maps it for reading only, which does not count.
bool Mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with("/libcorvana.so") && line.find(" r-xp ") != std::string::npos) return true;
  }
  return false;
}

class LoadUnload : public testing::Test {
 protected:
  // The OpenMP runtime that FFmpeg's resampler brings along sets itself up at each load and never
  // gives that back, a few bytes each time. The host keeps it loaded, so that what LeakSanitizer
  // finds at the end is the library's own.
  static void SetUpTestSuite() { dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE); }

  void SetUp() override {
    ASSERT_TRUE(server_.Running());
    ASSERT_TRUE(camera_.Start()) << camera_.Errors();
    ASSERT_FALSE(Mapped());
  }

  // One host's whole use of the library, from loading it to unloading it.
  void UseOnce() {
    Corvana library(CORVANA_LIBRARY);
    ASSERT_TRUE(library.Loaded()) << CORVANA_LIBRARY;
    {
      Display display(library);
      ASSERT_TRUE(display.Open(window_.Handle(), camera_.Port(), "h264"));
      EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(ShowsBars(window_.Read())); }))
          << camera_.Errors();
      window_.Resize(320, 180);
      EXPECT_EQ(display.Command(CRVA_CMD_RESIZE), 1);
      window_.Resize(640, 360);
      EXPECT_EQ(display.Command(CRVA_CMD_DISCONNECT), 1);
      EXPECT_EQ(display.Delete(), 1);
    }
    EXPECT_TRUE(library.Unload());
    EXPECT_FALSE(Mapped()) << "the library stayed in the process";
  }

  XvfbServer server_{{"800x600"}};
  NoRefusedCalls refusals_;
  TestWindow window_{640, 360};
  TestCamera camera_;
};

TEST_F(LoadUnload, EachUseLeavesTheProcessAsItFoundIt) {
  UseOnce();
  const ProcessUse before = MeasureProcess();
  for (int load = 0; load < kLoads && !HasFailure(); ++load) UseOnce();
  EXPECT_TRUE(ComesBackTo(before, kHeapMargin));
}

TEST_F(LoadUnload, UnloadingWithoutADisplayStartsAndLeavesNoThread) {
  const ProcessUse before = MeasureProcess();
  Corvana library(CORVANA_LIBRARY);
  ASSERT_TRUE(library.Loaded());
  EXPECT_EQ(MeasureProcess().threads, before.threads) << "loading the library started a thread";
  EXPECT_TRUE(library.Unload());
  EXPECT_FALSE(Mapped());
  EXPECT_EQ(MeasureProcess().threads, before.threads);
}

}  // namespace
}  // namespace corvana::test
