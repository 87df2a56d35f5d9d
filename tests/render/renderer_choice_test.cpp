/*
 * Tests which adapter the Direct3D 11 probe settles on, using made-up adapters in place of the
 * system's, and the font weight of each style. A FakeSystem hands the probe a side whose adapter
 * list reads from the system's own vector, and records how often the list was opened and which
 * adapters were asked for a device. The tests compare that record as well as the answer, so
 * needless probing shows up too.
 */
#include "render/renderer_choice.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace corvana {
namespace {

// The defaults describe a usable adapter, so a case states only what differs.
struct FakeAdapter {
  IAdapterList::Listing listing = IAdapterList::Listing::Found;
  uint32_t vendor = 0x10DE;
  uint32_t device = 0x1234;
  bool makesDevice = true;
};
// It would make a device if asked, so only its vendor and device numbers can cause the probe to
// pass over it.
constexpr FakeAdapter kSoftware{IAdapterList::Listing::Found, 0x1414, 0x8C, true};
constexpr FakeAdapter kUnlisted{IAdapterList::Listing::Unlisted, 0, 0, true};
constexpr FakeAdapter kNoLevel11{IAdapterList::Listing::Found, 0x8086, 0x1, false};
constexpr FakeAdapter kUsable{};

// The system's adapters as a test describes them, with what the probe asked of them.
struct FakeSystem {
  std::vector<FakeAdapter> adapters;
  int opened = 0;
  std::vector<uint32_t> tried;

  // The side keeps a pointer to this system, which therefore has to outlive it and stay where it
  // is.
  Direct3D11Side Side() {
    Direct3D11Side side;
    side.openAdapters = [this]() -> std::unique_ptr<IAdapterList> {
      ++opened;
      return std::make_unique<List>(*this);
    };
    return side;
  }

  class Adapter : public IProbedAdapter {
   public:
    Adapter(FakeSystem& system, uint32_t index) : system_(system), index_(index) {}
    bool Identify(uint32_t& vendor, uint32_t& device) override {
      vendor = system_.adapters[index_].vendor;
      device = system_.adapters[index_].device;
      return true;
    }
    bool MakesDevice() override {
      // Noted before the answer, so adapters that fail to make a device are recorded too.
      system_.tried.push_back(index_);
      return system_.adapters[index_].makesDevice;
    }

   private:
    FakeSystem& system_;
    uint32_t index_;
  };
  class List : public IAdapterList {
   public:
    explicit List(FakeSystem& system) : system_(system) {}
    Listing At(uint32_t index, std::unique_ptr<IProbedAdapter>& adapter) override {
      if (index >= system_.adapters.size()) return Listing::End;
      // An unlisted entry leaves the pointer as it was; the probe has to go by the listing before
      // it uses the adapter.
      if (system_.adapters[index].listing == Listing::Found) {
        adapter = std::make_unique<Adapter>(system_, index);
      }
      return system_.adapters[index].listing;
    }

   private:
    FakeSystem& system_;
  };
};

struct ProbeCase {
  const char* name;
  std::vector<FakeAdapter> adapters;
  // The position in the whole list, counting skipped entries, or -1 for none.
  int found;
  std::vector<uint32_t> tried;
};

TEST(D3D11Probe, FindsTheFirstAdapterThatMakesADeviceSkippingTheSoftwareOne) {
  // In the last case entry 0 is unlisted and never asked, entry 1 is asked and fails, and entry 2
  // succeeds. Entry 3 is usable too but is not reached, so `tried` is {1, 2} and the result is 2.
  const ProbeCase cases[] = {
      {"none", {}, -1, {}},
      {"software only", {kSoftware}, -1, {}},
      {"software first", {kSoftware, kUsable}, 1, {1}},
      {"unlisted and without level 11_1 first",
       {kUnlisted, kNoLevel11, kUsable, kUsable},
       2,
       {1, 2}},
  };
  for (const ProbeCase& probeCase : cases) {
    SCOPED_TRACE(probeCase.name);
    FakeSystem system{probeCase.adapters};
    CD3D11Probe probe;
    EXPECT_EQ(probe.IsD3D11Available(system.Side()), probeCase.found >= 0);
    EXPECT_EQ(probe.Result(), probeCase.found);
    EXPECT_EQ(system.tried, probeCase.tried);
  }
}

TEST(D3D11Probe, ProbesOncePerProbeWhateverAsksLater) {
  FakeSystem system{{kUsable}};
  CD3D11Probe probe;
  EXPECT_TRUE(probe.IsD3D11Available(system.Side()));
  // Probed by itself this system would give no, so a yes here can only be the remembered answer.
  FakeSystem other{{kSoftware}};
  EXPECT_TRUE(probe.IsD3D11Available(other.Side()));
  EXPECT_EQ(system.opened + other.opened, 1);
  // Without an adapter factory the answer is no, and it stays no.
  CD3D11Probe withoutFactory;
  EXPECT_FALSE(withoutFactory.IsD3D11Available({}));
  EXPECT_FALSE(withoutFactory.IsD3D11Available(system.Side()));
  EXPECT_EQ(system.opened, 1);
  EXPECT_EQ(withoutFactory.Result(), -1);
}

TEST(RendererValues, FontWeightsFollowTheirStyle) {
  // Styles 0 to 3 have their own weights; values on either side of them, such as -1 and 4, get 400
  // like style 0.
  const std::pair<int, uint32_t> weights[] = {{0, 400}, {1, 600}, {2, 700},
                                              {3, 900}, {4, 400}, {-1, 400}};
  for (const auto& [style, weight] : weights) EXPECT_EQ(FontWeightOf(style), weight) << style;
}

}  // namespace
}  // namespace corvana
