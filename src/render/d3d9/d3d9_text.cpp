// Fonts and texts of the Direct3D 9 renderer, drawn by D3DX over the back buffer.

#include <algorithm>
#include <array>
#include <limits>

#include "render/d3d9/d3d9_adapter.h"
#include "render/d3d9/d3d9_parts.h"

namespace corvana {
namespace {

constexpr uint32_t kMainFontWeight = 600;

struct FixedFont {
  int height;
  uint32_t weight;
};
// Fonts 2 to 6, all "Arial".
constexpr std::array<FixedFont, 5> kFixedFonts = {
    {{15, 400}, {13, 400}, {16, 600}, {14, 400}, {14, 300}}};

RECT Moved(const RECT& rect, POINT by) {
  return {rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

}  // namespace

uint32_t FontWeightOf(int weightStyle) {
  switch (weightStyle) {
    case 1: return 600;
    case 2: return 700;
    case 3: return 900;
    default: return 400;
  }
}

ComPtr<ID3DXFont> CD3D9Adapter::MakeFont(const FontRequest& request) const {
  ComPtr<ID3DXFont> font;
  if (FAILED(D3DXCreateFontA(device_.Get(), request.height, 0, request.weight, 1, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, request.face.c_str(), font.Put()))) {
    return {};
  }
  return font;
}

// Makes the fonts that were asked for on the current device.
void CD3D9Adapter::MakeFonts() {
  const Guard guard(fontLock_);
  if (!device_) return;
  if (mainFont_) fonts_[0] = MakeFont(*mainFont_);
  if (!fixedFonts_) return;
  for (size_t index = 0; index < kFixedFonts.size(); ++index) {
    fonts_[index + 1] = MakeFont({"Arial", kFixedFonts[index].height, kFixedFonts[index].weight});
  }
}

void CD3D9Adapter::CreateFonts(std::string_view face, int size) {
  const Guard guard(fontLock_);
  if (!created_) return;
  ReleaseFonts();
  mainFont_ = FontRequest{std::string(face), size, kMainFontWeight};
  fixedFonts_ = true;
  MakeFonts();
}

void CD3D9Adapter::ReleaseFonts() {
  const Guard guard(fontLock_);
  for (auto& font : fonts_) font.Reset();
  mainFont_.reset();
  fixedFonts_ = false;
}

void CD3D9Adapter::SetFont(std::string_view face, int size, Argb text, Argb outline,
                           int weightStyle) {
  const Guard guard(fontLock_);
  if (!created_) return;
  textColour_ = text | kOpaque;
  outlineColour_ = outline | kOpaque;
  fontSize_ = std::clamp(size, kMinFontSize, kMaxFontSize);
  mainFont_ = FontRequest{std::string(face), fontSize_, FontWeightOf(weightStyle)};
  fonts_[0].Reset();
  fonts_[0] = MakeFont(*mainFont_);
}

void CD3D9Adapter::DrawText(int font, const RECT* rect, std::string_view text, uint32_t format,
                            int outline, int /*lock*/) {
  if (!rect || !created_ || font < kMainFont || font > kLastFont) return;
  // Held around every use of a font, so that a font command on another thread waits for it.
  const Guard guard(fontLock_);
  ID3DXFont* chosen = fonts_[font <= 1 ? 0 : static_cast<size_t>(font - 1)].Get();
  if (!chosen) return;
  const auto length =
      static_cast<INT>(std::min<size_t>(text.size(), std::numeric_limits<INT>::max()));
  if (outline != 0) {
    for (const POINT offset : kOutlineOffsets) {
      RECT moved = Moved(*rect, offset);
      chosen->DrawTextA(nullptr, text.data(), length, &moved, format, outlineColour_);
    }
  }
  RECT place = *rect;
  chosen->DrawTextA(nullptr, text.data(), length, &place, format, textColour_);
}

void CD3D9Adapter::DrawCellText(CellHandle /*cell*/, int font, const RECT* rect,
                                std::string_view text, uint32_t format, int outline, int lock) {
  DrawText(font, rect, text, format, outline, lock);
}

}  // namespace corvana
