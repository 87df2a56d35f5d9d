#include "api/display_fixture.h"

namespace corvana::test {

DisplayObjectTest::DisplayObjectTest() {
  windows_->windows[kHostWindow] = kClient;
  display_.SetWindowSystem(windows_);
  display_.SetRendererSource([this](const RendererRequest&) -> std::shared_ptr<IDirect3D> {
    auto renderer = std::make_shared<RecordingRenderer>();
    renderer->createSucceeds = rendererCreates_;
    made_.push_back(renderer);
    if (renderer->Create(nullptr, CLayoutList::kBackground, {}, -1) == 0) return nullptr;
    return renderer;
  });
}

void DisplayObjectTest::StartAndEnable() {
  ASSERT_EQ(Run(CommandCode::Start, reinterpret_cast<intptr_t>(kHostWindow)), 1);
  ASSERT_EQ(Run(CommandCode::Enable, 1), 1);
}

}  // namespace corvana::test
