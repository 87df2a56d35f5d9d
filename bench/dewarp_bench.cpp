// How long one core takes to unwrap a 1920 x 1920 fisheye picture, against the 40 ms between the
// pictures of a 25 fps camera. The map is built once; each picture then costs the copy that the
// display makes for the worker and one remap. Run it on an idle machine:
//   build/release/bin/dewarp_bench [pictures]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/records/yv12_layout.h"
#include "video/dewarp_map.h"

namespace {

using corvana::DewarpMap;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSide = 1920;
constexpr double kCameraIntervalMs = 40.0;

// Rings and sectors, so that the remap reads all over the picture as a real one does.
std::vector<uint8_t> FisheyePicture() {
  const corvana::Yv12Layout layout = corvana::Yv12Layout::Of(kSide, kSide);
  std::vector<uint8_t> picture(layout.Size());
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const double dx = x - kSide / 2.0;
      const double dy = y - kSide / 2.0;
      const auto ring = static_cast<int>(std::hypot(dx, dy) / 60);
      const auto sector = static_cast<int>((std::atan2(dy, dx) + 3.1416) / 0.7854);
      picture[size_t{y} * kSide + x] = static_cast<uint8_t>(40 + 20 * (ring % 8));
      if (x % 2 == 0 && y % 2 == 0) {
        const size_t at = size_t{y / 2} * layout.chromaWidth + x / 2;
        picture[layout.VOffset() + at] = static_cast<uint8_t>(30 * sector);
        picture[layout.UOffset() + at] = static_cast<uint8_t>(255 - 30 * sector);
      }
    }
  }
  return picture;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Figures {
  double mean;
  double best;
  double worst;
};

// Nothing when a remap fails.
template <typename Remap>
std::optional<Figures> Measure(int pictures, const std::vector<uint8_t>& picture,
                               std::vector<uint8_t>& copy, Remap remap) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(pictures));
  for (int i = 0; i < pictures; ++i) {
    const Clock::time_point start = Clock::now();
    std::memcpy(copy.data(), picture.data(), picture.size());
    if (!remap(i)) return std::nullopt;
    times.push_back(Milliseconds(Clock::now() - start));
  }
  double sum = 0;
  for (const double time : times) sum += time;
  return Figures{sum / pictures, *std::min_element(times.begin(), times.end()),
                 *std::max_element(times.begin(), times.end())};
}

bool Report(const char* name, const std::optional<Figures>& measured) {
  if (!measured) {
    std::fprintf(stderr, "%s: the remap failed\n", name);
    return false;
  }
  const Figures& figures = *measured;
  std::printf("%-26s mean %6.2f ms  best %6.2f ms  worst %6.2f ms  %6.1f pictures/s  %s\n", name,
              figures.mean, figures.best, figures.worst, 1000.0 / figures.mean,
              figures.mean < kCameraIntervalMs ? "faster than 25 fps" : "SLOWER than 25 fps");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::vector<uint8_t> picture = FisheyePicture();
  std::vector<uint8_t> copy(picture.size());

  DewarpMap map;
  const Clock::time_point built = Clock::now();
  if (!corvana::BuildDewarpMap(map, kSide, kSide, corvana::kDefaultDewarpParameter)) {
    std::fputs("no map for the picture\n", stderr);
    return 1;
  }
  std::printf("%u x %u picture, %d pictures a view, one thread\n", kSide, kSide, pictures);
  std::printf("map %u x %u, output %u x %u, built once in %.1f ms\n", map.mapWidth, map.mapHeight,
              map.OutputWidth(), map.OutputHeight(), Milliseconds(Clock::now() - built));

  std::vector<uint8_t> out(map.OutputBytes());
  struct View {
    const char* name;
    bool quad;
    bool inverse;
  };
  constexpr View kViews[] = {{"two views", false, false},
                             {"two views, inverse", false, true},
                             {"four views", true, false},
                             {"four views, inverse", true, true}};
  bool made = true;
  for (const View& view : kViews) {
    // The angle moves with every picture, as a host turning the view would.
    made = Report(view.name,
                  Measure(pictures, picture, copy,
                          [&](int i) {
                            const auto remap =
                                view.quad ? corvana::RemapQuadView : corvana::RemapTwoView;
                            return remap(map, copy, kSide, kSide, out, i % 360, view.inverse);
                          })) &&
           made;
  }
  return made ? 0 : 1;
}
