#include "display/cell.h"

#include <algorithm>

namespace corvana {
namespace {

constexpr LONG kEdgeStep = 4;
constexpr LONG kOverviewMargin = 4;
constexpr LONG kOverviewShare = 16;  // the mini-map takes 4/16 of each side

LONG RoundUpToStep(int64_t value) {
  const int64_t step = value / kEdgeStep + (value % kEdgeStep != 0 ? 1 : 0);
  return static_cast<LONG>(step * kEdgeStep);
}

}  // namespace

RECT FitRect(const RECT& rect, const RECT& bounds, int cols, int rows, bool keepAspect) {
  if (cols < 1 || rows < 1) return {0, 0, 1, 1};
  const int64_t width = Width(bounds);
  const int64_t height = Height(bounds);
  int64_t left = bounds.left + rect.left * width / cols;
  int64_t right = bounds.left + rect.right * width / cols;
  int64_t top = bounds.top + rect.top * height / rows;
  int64_t bottom = bounds.top + rect.bottom * height / rows;
  if (keepAspect) {
    const int64_t w = right - left;
    const int64_t h = bottom - top;
    if (w > h) {
      bottom = top + w * rows / cols;
    } else {
      right = left + h * cols / rows;
    }
  }
  return {std::max(RoundUpToStep(left), bounds.left), std::max(RoundUpToStep(top), bounds.top),
          std::min(RoundUpToStep(right), bounds.right),
          std::min(RoundUpToStep(bottom), bounds.bottom)};
}

RECT FitPicture(const RECT& cell, PictureSize picture) {
  if (picture.width == 0 || picture.height == 0) return cell;
  const double scale = std::min(static_cast<double>(Width(cell)) / picture.width,
                                static_cast<double>(Height(cell)) / picture.height);
  const auto width = static_cast<LONG>(picture.width * scale);
  const auto height = static_cast<LONG>(picture.height * scale);
  const LONG left = cell.left + (Width(cell) - width) / 2;
  const LONG top = cell.top + (Height(cell) - height) / 2;
  return {left, top, left + width, top + height};
}

void CCell::OverviewRect() {
  const LONG quarterWidth = Width(rect) / kOverviewShare * 4;
  const LONG quarterHeight = Height(rect) / kOverviewShare * 4;
  overview = {rect.right - quarterWidth - kOverviewMargin,
              rect.bottom - quarterHeight - kOverviewMargin, rect.right - kOverviewMargin,
              rect.bottom - kOverviewMargin};
  overviewSource = FitRect(source, overview, static_cast<int>(picture.width),
                           static_cast<int>(picture.height), true);
}

}  // namespace corvana
