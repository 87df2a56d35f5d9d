/*
 * Draws a frame's number as ffmpeg boxes and reads it back from one row of pixels. Both directions
 * share the block geometry below, so a change to it alters the drawing, the sampled row and the
 * reading together. The reader gives a number only when all blocks are clearly black or white and
 * the markers and parity agree.
 */
#include "frame_code.h"

#include <array>

namespace corvana::bench {

namespace {

constexpr int kBlocks = 16;
constexpr int kBlockWidth = 96;
constexpr int kBlockHeight = 120;
constexpr int kFirstBlockX = 192;
constexpr int kBlockY = 480;
constexpr int kBandMargin = 16;  // the black band around the blocks
constexpr int kFirstBit = 2;
constexpr int kParityBlock = kFirstBit + kCodeBits;

// A block counts as white or black only when the middle half of it is clearly one of them, so
// that a blurred edge or a half-drawn picture reads as nothing.
constexpr int kWhiteAbove = 160;
constexpr int kBlackBelow = 96;

enum class Shade { Black, White, Unclear };

// An empty enable leaves the box on for every frame. The quotes keep the commas inside mod() from
// ending the filter in the chain.
std::string DrawBlock(int block, const std::string& enable) {
  std::string box = "drawbox=x=" + std::to_string(kFirstBlockX + block * kBlockWidth) +
                    ":y=" + std::to_string(kBlockY) + ":w=" + std::to_string(kBlockWidth) +
                    ":h=" + std::to_string(kBlockHeight) + ":color=white:t=fill";
  if (!enable.empty()) box += ":enable='" + enable + "'";
  return box;
}

Shade ShadeOf(std::span<const uint32_t> pixels) {
  // A very narrow row can leave a block no pixels; this also keeps the division below from
  // dividing by zero.
  if (pixels.empty()) return Shade::Unclear;
  uint64_t sum = 0;
  for (const uint32_t pixel : pixels)
    sum += (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF);
  const uint64_t brightness = sum / (3 * pixels.size());
  if (brightness > kWhiteAbove) return Shade::White;
  if (brightness < kBlackBelow) return Shade::Black;
  return Shade::Unclear;
}

}  // namespace

std::string FrameCodeFilter() {
  const int bandWidth = kBlocks * kBlockWidth + 2 * kBandMargin;
  // The band comes first because later boxes paint over it; block 1 is black simply because no box
  // is drawn there.
  std::string filter = "drawbox=x=" + std::to_string(kFirstBlockX - kBandMargin) +
                       ":y=" + std::to_string(kBlockY - kBandMargin) +
                       ":w=" + std::to_string(bandWidth) +
                       ":h=" + std::to_string(kBlockHeight + 2 * kBandMargin) +
                       ":color=black:t=fill," + DrawBlock(0, "");
  std::string parity;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    // For n = 13 bits 0, 2 and 3 give 1; frame 4096 sets none and reads as 0 again.
    const std::string set = "mod(floor(n/" + std::to_string(1 << bit) + "),2)";
    filter += "," + DrawBlock(kFirstBit + bit, set);
    parity += (bit == 0 ? "" : "+") + set;
  }
  filter += "," + DrawBlock(kParityBlock, "mod(" + parity + ",2)");
  filter += "," + DrawBlock(kParityBlock + 1, "1-mod(" + parity + ",2)");
  return filter;
}

int FrameCodeRow(int height) {
  // This is the blocks' middle line: 1080 * 720 / 2160 = 360 for a height of 720.
  return static_cast<int>((int64_t{kBlockY} * 2 + kBlockHeight) * height /
                          (int64_t{2} * kCodeHeight));
}

std::optional<int> ReadFrameCode(std::span<const uint32_t> row) {
  const auto width = static_cast<int64_t>(row.size());
  std::array<bool, kBlocks> white{};
  for (int block = 0; block < kBlocks; ++block) {
    const int64_t left = kFirstBlockX + block * kBlockWidth + kBlockWidth / 4;
    const int64_t right = left + kBlockWidth / 2;
    // At a width of 1280, block 0 is sampled from pixel 144 up to 176.
    const auto from = static_cast<size_t>(left * width / kCodeWidth);
    const auto to = static_cast<size_t>(right * width / kCodeWidth);
    const Shade shade = ShadeOf(row.subspan(from, to - from));
    if (shade == Shade::Unclear) return std::nullopt;
    white[block] = shade == Shade::White;
  }
  if (!white[0] || white[1]) return std::nullopt;
  int number = 0;
  bool odd = false;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    if (!white[kFirstBit + bit]) continue;
    number |= 1 << bit;
    odd = !odd;
  }
  // One misread bit flips odd, so both parity blocks then disagree.
  if (white[kParityBlock] != odd || white[kParityBlock + 1] == odd) return std::nullopt;
  return number;
}

}  // namespace corvana::bench
