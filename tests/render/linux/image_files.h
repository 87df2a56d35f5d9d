#pragma once

// Image files of one known picture, for the tests that load them. Kept apart from the graphics
// layer's headers, whose truth values the JPEG library's header would redefine.

#include <cstdint>
#include <string>

namespace corvana::test {

inline constexpr int kSide = 64;
// Quadrants: red top left, green top right, blue bottom left, white bottom right.
uint32_t QuadrantRgb(int x, int y);

// Each writes the picture to the path and gives the path back.
std::string WritePng(const std::string& path);
std::string WriteJpeg(const std::string& path);
std::string WriteBmp(const std::string& path);

}  // namespace corvana::test
