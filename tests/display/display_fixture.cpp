/*
 * Prepares a layout list for the display tests: SetUp registers the fake window, installs the
 * renderer source and then calls Init, and the helpers feed pictures in and collect events through
 * that same list.
 */
#include "display/display_fixture.h"

namespace corvana::test {

void DisplayTest::SetUp() {
  windows_->windows[kWindow] = kClient;
  list_.SetWindowSystem(windows_);
  list_.SetRendererSource([this](const RendererRequest&) -> std::shared_ptr<IDirect3D> {
    // The first request uses the renderer the fixture already holds; a later one finds it at the
    // back of made_ and gets a fresh one of the same kind.
    if (!made_.empty() && made_.back() == renderer_) {
      renderer_ = std::make_shared<RecordingRenderer>(renderer_->GetKind());
    }
    made_.push_back(renderer_);
    if (renderer_->Create(nullptr, CLayoutList::kBackground, {}, -1) == 0) return nullptr;
    return renderer_;
  });
  ASSERT_TRUE(list_.Init(kWindow, "folder"));
}

bool DisplayTest::Upload(PictureSize size, int channel) {
  const std::vector<uint8_t> picture(Yv12Bytes(size));
  ChannelPicture frame;
  frame.data = picture.data();
  frame.size = size;
  const std::string source = list_.Channel(channel).GetSourceName();
  frame.sourceName = source;
  return list_.OnFrame(channel, frame);
}

void DisplayTest::WatchEvents() {
  list_.SetEventCallback(
      [](int32_t channel, int32_t slot, int32_t position, const char* settings, int32_t code,
         intptr_t p1, intptr_t /*p2*/, void* user) {
        static_cast<DisplayTest*>(user)->events_.push_back(
            {channel, slot, position, settings, static_cast<uint32_t>(code), p1});
      },
      this);
}

}  // namespace corvana::test
