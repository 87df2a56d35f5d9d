#pragma once

// A layout list started on a window of the test's own, with a recording renderer.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/layout_list.h"
#include "display/recording_renderer.h"

namespace corvana::test {

inline const auto kWindow = reinterpret_cast<HWND>(uintptr_t{0x1001});
inline const auto kOtherWindow = reinterpret_cast<HWND>(uintptr_t{0x1002});

// One event as the host's callback saw it.
struct SeenEvent {
  int channel;
  int slot;
  int position;
  std::string settings;
  uint32_t code;
  intptr_t p1;
};

class DisplayTest : public testing::Test {
 protected:
  static constexpr RECT kClient{0, 0, 640, 480};

  void SetUp() override;
  // A picture of that size from the source of the channel's name.
  bool Upload(PictureSize size, int channel = 0);
  void Render() {
    renderer_->Forget();
    list_.Render();
  }
  void WatchEvents();

  std::shared_ptr<FakeWindows> windows_ = std::make_shared<FakeWindows>();
  std::shared_ptr<RecordingRenderer> renderer_ = std::make_shared<RecordingRenderer>();
  // Every renderer the list was given, the current one last.
  std::vector<std::shared_ptr<RecordingRenderer>> made_;
  std::vector<SeenEvent> events_;
  CLayoutList list_;
};

}  // namespace corvana::test
