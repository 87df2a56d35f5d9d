// corvana-frame-probe: watches a player's windows on an X server and tells what they showed.
//
//   corvana-frame-probe --filter
//   corvana-frame-probe [--tiles CxR --size WxH] [--seconds S] [--wait S] [--period MS]
//                       [--player PID] [--server PID] [--camera FILE]
//
// --filter prints the ffmpeg filter chain that draws each frame's number as a code (frame_code.h)
// on a 1920 x 1080 picture. Otherwise the probe reads the screen every --period ms (5): the tiles
// are C x R pictures of W x H pixels from the screen's top left corner, the players' windows. The
// measure starts once every tile shows a frame code (at most --wait seconds, 20) and lasts
// --seconds (30). Without --tiles nothing is read and the measure starts at once.
//
// Over the measure it takes the CPU time of the player and of the X server from /proc, and at
// its end the player's peak memory. --camera names the camera's report of session 1 (its "play"
// and "sent" lines), against which the first picture, the delay from sent to shown and the share
// of sent frames shown are told for a single tile. Every tile is told whole when its numbers rise
// without a jump of more than kWholeGap and it still moved in the last second. The results are
// "name value" lines on stdout, and a line for each tile that starts with "tile"; the probe ends
// with 1 when no picture came in time.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frame_code.h"
#include "parse_int.h"

namespace {

using corvana::bench::FrameCodeRow;
using corvana::bench::ParseInt;
using corvana::bench::ReadFrameCode;
using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::microseconds;

constexpr int kMaxSide = 8192;
constexpr int kMaxTiles = 16;
constexpr int kWholeGap = 3;  // a jump of 3 frames: two missed in a row, and not more
constexpr Microseconds kStillMoving{1'000'000};
// Frames sent this long before the end, or the longest delay seen if that is longer, must have
// been shown by then.
constexpr Microseconds kShowMargin{1'000'000};

struct Options {
  int columns = 0;
  int rows = 0;
  int width = 0;
  int height = 0;
  std::chrono::seconds measure{30};
  std::chrono::seconds wait{20};
  std::chrono::milliseconds period{5};
  std::optional<int> player;
  std::optional<int> server;
  std::optional<std::string> camera;
  bool filter = false;
};

std::optional<std::pair<int, int>> ParsePair(std::string_view text, int high) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto first = ParseInt(text.substr(0, x), 1, high);
  const auto second = ParseInt(text.substr(x + 1), 1, high);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--filter") {
      options.filter = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (name == "--tiles" || name == "--size") {
      const auto pair = ParsePair(value, name == "--tiles" ? kMaxTiles : kMaxSide);
      if (!pair) return std::nullopt;
      (name == "--tiles" ? options.columns : options.width) = pair->first;
      (name == "--tiles" ? options.rows : options.height) = pair->second;
    } else if (name == "--camera") {
      options.camera = std::string(value);
    } else {
      const auto number = ParseInt(value, 1, 1 << 30);
      if (!number) return std::nullopt;
      if (name == "--seconds") {
        options.measure = std::chrono::seconds(*number);
      } else if (name == "--wait") {
        options.wait = std::chrono::seconds(*number);
      } else if (name == "--period") {
        options.period = std::chrono::milliseconds(*number);
      } else if (name == "--player") {
        options.player = *number;
      } else if (name == "--server") {
        options.server = *number;
      } else {
        return std::nullopt;
      }
    }
  }
  if ((options.columns == 0) != (options.width == 0)) return std::nullopt;
  return options;
}

int64_t Micros(Clock::time_point time) {
  return std::chrono::duration_cast<Microseconds>(time.time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// What /proc tells of a process

// The process's user and system time, in seconds; nothing once it has gone.
std::optional<double> CpuSeconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  constexpr int kUserTimeField = 14;  // counted from 1, the pid; the name is field 2
  std::string field;
  for (int index = 3; index < kUserTimeField; ++index) fields >> field;
  uint64_t user = 0;
  uint64_t system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory, in KiB.
std::optional<int64_t> PeakMemoryKib(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  constexpr std::string_view kKey = "VmHWM:";
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(kKey)) return std::stoll(line.substr(kKey.size()));
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The screen

// Reads one row through the codes of every tile row, from the root window through shared
// memory, so that a read costs the X server a copy of a few kilobytes.
class ScreenRows {
 public:
  ScreenRows() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
  ~ScreenRows() {
    if (attached_) xcb_shm_detach(connection_, segment_);
    if (memory_ != nullptr) shmdt(memory_);
    xcb_disconnect(connection_);
  }
  ScreenRows(const ScreenRows&) = delete;
  ScreenRows& operator=(const ScreenRows&) = delete;

  bool Open(const Options& options) {
    options_ = options;
    if (xcb_connection_has_error(connection_) != 0) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    root_ = screens.data->root;
    rowPixels_ = static_cast<size_t>(options.columns) * static_cast<size_t>(options.width);
    const size_t bytes = rowPixels_ * sizeof(uint32_t) * static_cast<size_t>(options.rows);
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    memory_ = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides have let go of it
    if (memory_ == reinterpret_cast<void*>(-1)) {
      memory_ = nullptr;
      return false;
    }
    segment_ = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, segment_, static_cast<uint32_t>(id), 0));
    attached_ = error == nullptr;
    std::free(error);
    return attached_;
  }

  // Reads every tile's code; a tile that shows none gets nothing.
  std::vector<std::optional<int>> Read() {
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    cookies.reserve(static_cast<size_t>(options_.rows));
    const int row = FrameCodeRow(options_.height);
    for (int tileRow = 0; tileRow < options_.rows; ++tileRow) {
      cookies.push_back(xcb_shm_get_image(
          connection_, root_, 0, static_cast<int16_t>(tileRow * options_.height + row),
          static_cast<uint16_t>(rowPixels_), 1, ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
          static_cast<uint32_t>(tileRow * rowPixels_ * sizeof(uint32_t))));
    }
    std::vector<std::optional<int>> codes;
    codes.reserve(static_cast<size_t>(options_.rows) * static_cast<size_t>(options_.columns));
    for (int tileRow = 0; tileRow < options_.rows; ++tileRow) {
      xcb_shm_get_image_reply_t* reply =
          xcb_shm_get_image_reply(connection_, cookies[tileRow], nullptr);
      // Only a 24-bit screen gives pixels as 32-bit words.
      const bool ok = reply != nullptr && reply->depth == 24;
      std::free(reply);
      const std::span<const uint32_t> pixels(
          static_cast<const uint32_t*>(memory_) + tileRow * rowPixels_, rowPixels_);
      for (int column = 0; column < options_.columns; ++column) {
        const auto width = static_cast<size_t>(options_.width);
        codes.push_back(ok ? ReadFrameCode(pixels.subspan(column * width, width)) : std::nullopt);
      }
    }
    return codes;
  }

 private:
  int screenNumber_ = 0;
  xcb_connection_t* connection_;
  Options options_;
  xcb_window_t root_ = 0;
  size_t rowPixels_ = 0;
  void* memory_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  bool attached_ = false;
};

// ---------------------------------------------------------------------------------------------
// What the tiles showed

struct Tile {
  std::map<int, int64_t> firstSeen;  // frame number -> first time it was seen, µs
  std::vector<int> order;            // the frame numbers in the order they first appeared
  std::optional<int> last;
  int64_t lastChange = 0;
};

void See(Tile& tile, int frame, int64_t time) {
  if (tile.last == frame) return;
  tile.last = frame;
  tile.lastChange = time;
  if (tile.firstSeen.emplace(frame, time).second) tile.order.push_back(frame);
}

struct CameraReport {
  std::optional<int64_t> play;
  std::map<int, int64_t> sent;  // frame number -> time sent, µs
};

CameraReport ReadCamera(const std::string& path) {
  CameraReport report;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    std::string kind;
    int session = 0;
    words >> kind >> session;
    if (session != 1) continue;
    if (kind == "play") {
      int64_t time = 0;
      if (words >> time) report.play = time;
    } else if (kind == "sent") {
      int frame = 0;
      int64_t time = 0;
      if (words >> frame >> time) report.sent.emplace(frame, time);
    }
  }
  return report;
}

double Percentile(std::vector<int64_t> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
  return static_cast<double>(values[index]);
}

void Print(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

// The first picture, the delay and the share shown of one tile against the camera's session 1.
void ReportAgainstCamera(const Tile& tile, const CameraReport& camera, int64_t start, int64_t end) {
  if (camera.play && !tile.order.empty()) {
    const int64_t first = tile.firstSeen.at(tile.order.front());
    Print("first_picture_ms", static_cast<double>(first - *camera.play) / 1000);
  }
  std::vector<int64_t> delays;
  for (const auto& [frame, seen] : tile.firstSeen) {
    const auto sent = camera.sent.find(frame);
    if (seen >= start && sent != camera.sent.end()) delays.push_back(seen - sent->second);
  }
  if (delays.empty()) return;
  Print("delay_median_ms", Percentile(delays, 0.5) / 1000);
  Print("delay_p95_ms", Percentile(delays, 0.95) / 1000);
  const int64_t longest = *std::max_element(delays.begin(), delays.end());
  const int64_t due = end - std::max<int64_t>(kShowMargin.count(), longest);
  int sent = 0;
  int shown = 0;
  for (const auto& [frame, time] : camera.sent) {
    if (time < start || time > due) continue;
    ++sent;
    shown += tile.firstSeen.contains(frame) ? 1 : 0;
  }
  Print("frames_sent", sent);
  Print("frames_shown", shown);
  if (sent > 0) Print("shown_percent", 100.0 * shown / sent);
}

// Whether each tile played whole: its numbers rose without a long jump and kept moving. Each
// tile also gets a line of its own: the frames it showed, their share of the range from its first
// to its last, its longest jump, how often it went back, and how long it has stood still.
void ReportWhole(const std::vector<Tile>& tiles, int64_t end) {
  int whole = 0;
  int longestGap = 0;
  double worstShown = 100;
  for (size_t index = 0; index < tiles.size(); ++index) {
    const Tile& tile = tiles[index];
    int gap = 0;
    int back = 0;
    for (size_t i = 1; i < tile.order.size(); ++i) {
      back += tile.order[i] < tile.order[i - 1] ? 1 : 0;
      gap = std::max(gap, tile.order[i] - tile.order[i - 1]);
    }
    double shown = 0;
    if (!tile.order.empty()) {
      const auto [low, high] = std::minmax_element(tile.order.begin(), tile.order.end());
      shown =
          100.0 * static_cast<double>(tile.order.size()) / static_cast<double>(*high - *low + 1);
    }
    const int64_t still = end - tile.lastChange;
    std::printf("tile %zu frames %zu shown %.1f gap %d back %d still_ms %lld\n", index,
                tile.order.size(), shown, gap, back, static_cast<long long>(still / 1000));
    longestGap = std::max(longestGap, gap);
    worstShown = std::min(worstShown, shown);
    const bool moving = still <= kStillMoving.count();
    whole += back == 0 && gap <= kWholeGap && moving && !tile.order.empty() ? 1 : 0;
  }
  Print("tiles", static_cast<double>(tiles.size()));
  Print("tiles_whole", whole);
  Print("longest_gap_frames", longestGap);
  Print("worst_tile_shown_percent", worstShown);
}

struct CpuMark {
  double player = 0;
  double server = 0;
};

CpuMark MarkCpu(const Options& options) {
  CpuMark mark;
  if (options.player) mark.player = CpuSeconds(*options.player).value_or(0);
  if (options.server) mark.server = CpuSeconds(*options.server).value_or(0);
  return mark;
}

int Probe(const Options& options) {
  const bool watching = options.columns > 0;
  ScreenRows screen;
  if (watching && !screen.Open(options)) {
    std::fputs("corvana-frame-probe: cannot read the X screen through shared memory\n", stderr);
    return 1;
  }
  std::vector<Tile> tiles(static_cast<size_t>(options.columns * options.rows));
  const auto began = Clock::now();
  std::optional<Clock::time_point> start;
  CpuMark atStart;
  if (!watching) {
    start = began;
    atStart = MarkCpu(options);
  }
  int64_t reads = 0;
  Microseconds longestRead{0};
  auto next = began;
  for (;;) {
    const auto now = Clock::now();
    if (start && now >= *start + options.measure) break;
    if (!start && now >= began + options.wait) {
      std::puts("no_picture 1");
      return 1;
    }
    if (watching) {
      const std::vector<std::optional<int>> codes = screen.Read();
      const auto read = Clock::now();
      // A code was on the screen somewhere between the request and its answer.
      const int64_t seen = (Micros(now) + Micros(read)) / 2;
      ++reads;
      longestRead = std::max(longestRead, std::chrono::duration_cast<Microseconds>(read - now));
      bool all = true;
      for (size_t i = 0; i < tiles.size(); ++i) {
        if (codes[i]) See(tiles[i], *codes[i], seen);
        all = all && tiles[i].last.has_value();
      }
      if (!start && all) {
        start = read;
        atStart = MarkCpu(options);
      }
    }
    next += options.period;
    std::this_thread::sleep_until(std::max(next, Clock::now()));
  }
  const auto end = Clock::now();
  const CpuMark atEnd = MarkCpu(options);
  const double wall = std::chrono::duration<double>(end - *start).count();
  Print("seconds", wall);
  Print("cpu_player_cores", (atEnd.player - atStart.player) / wall);
  Print("cpu_server_cores", (atEnd.server - atStart.server) / wall);
  Print("cpu_cores", (atEnd.player - atStart.player + atEnd.server - atStart.server) / wall);
  if (options.player) {
    if (const auto peak = PeakMemoryKib(*options.player))
      Print("memory_mib", static_cast<double>(*peak) / 1024);
  }
  if (!watching) return 0;
  Print("reads", static_cast<double>(reads));
  Print("read_period_ms", std::chrono::duration<double, std::milli>(end - began).count() /
                              static_cast<double>(reads));
  Print("longest_read_ms", static_cast<double>(longestRead.count()) / 1000);
  if (options.camera && tiles.size() == 1) {
    ReportAgainstCamera(tiles.front(), ReadCamera(*options.camera), Micros(*start), Micros(end));
  }
  ReportWhole(tiles, Micros(end));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(
        "usage: corvana-frame-probe --filter\n"
        "       corvana-frame-probe [--tiles CxR --size WxH] [--seconds S] [--wait S]\n"
        "                           [--period MS] [--player PID] [--server PID] [--camera FILE]\n",
        stderr);
    return 2;
  }
  if (options->filter) {
    std::puts(corvana::bench::FrameCodeFilter().c_str());
    return 0;
  }
  return Probe(*options);
}
