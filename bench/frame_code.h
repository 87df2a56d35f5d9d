// The frame code: a frame's own number, drawn into its picture as a row of large black and white
// blocks so that a program can read it back from the screen after any scaling the players do.
//
// On a 1920 x 1080 picture the row stands across the middle: a black band with 16 blocks of
// 96 x 120 pixels from (192, 480). Block 0 is always white and block 1 always black, so that a
// flat picture or a text over the band never reads as a number; blocks 2 to 13 hold the number's
// bits, lowest first (white is 1), which counts 4,096 frames; block 14 is white when an odd count
// of those bits is set and block 15 is its opposite.

#ifndef CORVANA_BENCH_FRAME_CODE_H
#define CORVANA_BENCH_FRAME_CODE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvana::bench {

inline constexpr int kCodeWidth = 1920;  // the picture that the code is drawn on
inline constexpr int kCodeHeight = 1080;
inline constexpr int kCodeBits = 12;
inline constexpr int kCodeFrames = 1 << kCodeBits;

// The ffmpeg filter chain that draws the code of each frame's number (its n) on a 1920 x 1080
// picture.
std::string FrameCodeFilter();

// The row of the screen that crosses the code's blocks in a picture shown at height pixels.
int FrameCodeRow(int height);

// Reads the code from one row of a picture shown at width pixels, as 0x00RRGGBB words; nothing
// when the row holds no whole, consistent code.
std::optional<int> ReadFrameCode(std::span<const uint32_t> row);

}  // namespace corvana::bench

#endif
