// The renderer choice with a Direct3D 11 side whose renderer can or cannot be created; the
// Direct3D 9 renderer stands in for it here, so that each test decides whether it creates.

#include <gtest/gtest.h>

#include "platform/linux/graphics/control.h"
#include "render/d3d9/d3d9_adapter.h"
#include "render/linux/renderer_fixture.h"
#include "render/renderer_choice.h"

namespace corvana::test {
namespace {

// Serves as the list and as its single entry: index 0 yields a usable adapter, index 1 ends the
// list. A probe over it therefore succeeds, and the tests depend only on the renderer that is
// made.
class OneAdapter : public IAdapterList, public IProbedAdapter {
 public:
  Listing At(uint32_t index, std::unique_ptr<IProbedAdapter>& adapter) override {
    if (index > 0) return Listing::End;
    adapter = std::make_unique<OneAdapter>();
    return Listing::Found;
  }
  bool Identify(uint32_t& vendor, uint32_t& device) override {
    vendor = 0x10DE;
    device = 1;
    return true;
  }
  bool MakesDevice() override { return true; }
};

class RendererFallback : public testing::Test {
 protected:
  // A side whose renderer is made by `make`, counted.
  Direct3D11Side Side(std::function<std::shared_ptr<IDirect3D>()> make) {
    Direct3D11Side side;
    side.openAdapters = [] { return std::make_unique<OneAdapter>(); };
    // The count goes up before `make` runs, so a renderer that later fails to create is counted
    // too. The lambda holds `this`, so a side must not outlive its fixture.
    side.makeRenderer = [this, make = std::move(make)] {
      ++made_;
      return make();
    };
    return side;
  }
  RendererRequest Request() const { return {window_.Handle(), kBackground, {}, false}; }

  TestWindow window_{320, 240};
  // A probe keeps its first answer; each test has its own fixture and so starts with one that has
  // not been asked.
  CD3D11Probe probe_;
  int made_ = 0;
};

TEST_F(RendererFallback, TheDirect3D11RendererIsChosenWhenItCreates) {
  std::shared_ptr<IDirect3D> offered;
  // Both sides make a CD3D9Adapter here, so the kind cannot tell them apart; the pointer kept in
  // `offered` can.
  const auto side = Side([&] { return offered = std::make_shared<CD3D9Adapter>(); });
  const auto renderer = CreateRenderer(Request(), side, probe_);
  EXPECT_EQ(renderer, offered);
  EXPECT_EQ(renderer->IsCreated(), 1);
}

TEST_F(RendererFallback, ARendererThatFailsToCreateIsReplacedByDirect3D9InTheSameStart) {
  // A renderer that is created already refuses a second Create.
  std::shared_ptr<IDirect3D> failing = std::make_shared<CD3D9Adapter>();
  ASSERT_EQ(failing->Create(window_.Handle(), kBackground, {}, -1), 1);
  const auto renderer = CreateRenderer(Request(), Side([&] { return failing; }), probe_);
  ASSERT_NE(renderer, nullptr);
  // The failing renderer is of the Direct3D 9 kind as well, so only the differing pointer proves
  // the replacement.
  EXPECT_NE(renderer, failing);
  EXPECT_EQ(renderer->GetKind(), RendererKind::Direct3D9);
  EXPECT_EQ(renderer->IsCreated(), 1);
  EXPECT_EQ(made_, 1);
}

TEST_F(RendererFallback, ForcedDirect3D9OrNoDirect3D11MakesNoDirect3D11Renderer) {
  RendererRequest forced = Request();
  forced.forceDirect3D9 = true;
  const auto side = Side([] { return std::make_shared<CD3D9Adapter>(); });
  EXPECT_NE(CreateRenderer(forced, side, probe_), nullptr);
  EXPECT_NE(CreateRenderer(Request(), {}, probe_), nullptr);
  EXPECT_EQ(made_, 0);
  // A probe that ran and found nothing reports -1; -2 is the value before it was asked.
  EXPECT_EQ(probe_.Result(), -2) << "probed without a renderer to make";
}

TEST_F(RendererFallback, NoRendererWhenDirect3D9CannotCreateEither) {
  graphics::FailDeviceCreations(1000);
  EXPECT_EQ(CreateRenderer(Request(), {}, probe_), nullptr);
  // The setting belongs to the graphics layer, not to this fixture, and would otherwise carry over
  // into later tests.
  graphics::FailDeviceCreations(0);
  EXPECT_EQ(graphics::LiveDevices(), 0);
}

}  // namespace
}  // namespace corvana::test
