#pragma once

// A display object on a window of the test's own, with recording renderers, driven through the
// command table as the exported calls drive it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/command_table.h"
#include "display/layout_list_ex.h"
#include "display/recording_renderer.h"

namespace corvana::test {

inline const HWND kHostWindow = reinterpret_cast<HWND>(uintptr_t{0x2001});

class DisplayObjectTest : public testing::Test {
 protected:
  static constexpr RECT kClient{0, 0, 640, 480};

  DisplayObjectTest();

  int32_t Run(CommandCode code, intptr_t arg1 = 0, intptr_t arg2 = 0, uint32_t arg3 = 0,
              uint32_t arg4 = 0) {
    return RunCode(static_cast<int32_t>(code), arg1, arg2, arg3, arg4);
  }
  int32_t RunNarrow(CommandCode code, intptr_t arg1 = 0, intptr_t arg2 = 0, uint32_t arg3 = 0,
                    uint32_t arg4 = 0) {
    return RunCode(static_cast<int32_t>(code) + kNarrowCode, arg1, arg2, arg3, arg4);
  }
  int32_t RunCode(int32_t code, intptr_t arg1 = 0, intptr_t arg2 = 0, uint32_t arg3 = 0,
                  uint32_t arg4 = 0) {
    return RunCommand(display_, code, {.arg1 = arg1, .arg2 = arg2, .arg3 = arg3, .arg4 = arg4});
  }
  // Started on the window, with channel 0 enabled.
  void StartAndEnable();
  RecordingRenderer& Current() { return *made_.back(); }

  std::shared_ptr<FakeWindows> windows_ = std::make_shared<FakeWindows>();
  bool rendererCreates_ = true;
  // Every renderer the display was given, the current one last.
  std::vector<std::shared_ptr<RecordingRenderer>> made_;
  CLayoutListEx display_;
};

}  // namespace corvana::test
