// Fonts and texts of the Direct3D 11 renderer: DirectWrite formats, drawn by Direct2D over the
// back buffer. Cell texts keep their layouts while text, rectangle and font stay the same.

#include <algorithm>
#include <array>

#include "platform/code_page.h"
#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"

namespace corvana {
namespace {

// Turns font requests into DirectWrite formats and draws text with them through Direct2D.
// CreateFonts and SetFont record what was asked for and build the formats. DrawText lays its text
// out afresh at each call, while DrawCellText reuses a layout stored in the cell. Formats, brushes
// and colours are shared under the font lock. A font change marks the stored layouts stale, and
// each is rebuilt when it is next drawn. Locks are taken in the order font, resource, layout
// cache.
constexpr DWRITE_FONT_WEIGHT kMainWeight = static_cast<DWRITE_FONT_WEIGHT>(600);
// A font size in points at 96 pixels per inch, less a quarter and an eighth, as the display's
// texts were sized for GDI.
constexpr float kPointsToPixels = 0.625F / 72.0F * 96.0F;

// The size is already in pixels before scaling: 12.5 is what kPointsToPixels makes of 15 points,
// since 15 * 0.8333 = 12.5.
struct FixedFormat {
  float size;
  uint32_t weight;
};
// Fonts 2 to 6, all "Arial".
constexpr std::array<FixedFormat, 5> kFixedFormats = {
    {{12.5F, 400}, {10.833334F, 400}, {13.333334F, 600}, {12.5F, 400}, {11.666666F, 100}}};

// Picks the bits of a text format that key a cell's layouts, so a cell holds at most 16 of them.
constexpr uint32_t kAlignmentBits = 0xF;

// Centre wins when both centre and right are set; with neither, the text starts at the leading
// edge.
DWRITE_TEXT_ALIGNMENT TextAlignmentOf(uint32_t format) {
  if ((format & kTextCenter) != 0) return DWRITE_TEXT_ALIGNMENT_CENTER;
  if ((format & kTextRight) != 0) return DWRITE_TEXT_ALIGNMENT_TRAILING;
  return DWRITE_TEXT_ALIGNMENT_LEADING;
}

DWRITE_PARAGRAPH_ALIGNMENT ParagraphAlignmentOf(uint32_t format) {
  if ((format & kTextVCenter) != 0) return DWRITE_PARAGRAPH_ALIGNMENT_CENTER;
  if ((format & kTextBottom) != 0) return DWRITE_PARAGRAPH_ALIGNMENT_FAR;
  return DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
}

// A text that cannot be converted becomes an empty one, so the drawing goes on with nothing to
// show.
std::u16string Wide(std::string_view text) {
  return platform::ToWide(text, platform::CodePage::ThreadAnsi).value_or(std::u16string());
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Returns an empty pointer without a factory or when DirectWrite refuses the request; the drawing
// methods then skip that font. The scale is applied here and not stored in the request, so a
// request can be made again under another scale.
ComPtr<IDWriteTextFormat> CD3D11Adapter::MakeFormat(const FontRequest& request) const {
  if (!writeFactory_) return {};
  std::array<WCHAR, LOCALE_NAME_MAX_LENGTH> locale{};
  if (GetUserDefaultLocaleName(locale.data(), static_cast<int>(locale.size())) == 0) {
    locale[0] = 0;
  }
  ComPtr<IDWriteTextFormat> format;
  if (FAILED(writeFactory_->CreateTextFormat(
          platform::WideText(request.family), nullptr, request.weight, DWRITE_FONT_STYLE_NORMAL,
          request.stretch, request.size * scale_, locale.data(), format.Put()))) {
    return {};
  }
  return format;
}

// Makes the formats that were asked for on the current factory.
void CD3D11Adapter::MakeFonts() {
  const Guard guard(fontLock_);
  if (mainFont_) formats_[0] = MakeFormat(*mainFont_);
  if (!fixedFonts_) return;
  for (size_t index = 0; index < kFixedFormats.size(); ++index) {
    // Slot 0 belongs to the main font, so entry 0 of the table, font 2, goes to slot 1 and entry
    // 4, font 6, to slot 5.
    formats_[index + 1] =
        MakeFormat({u"Arial", static_cast<DWRITE_FONT_WEIGHT>(kFixedFormats[index].weight),
                    DWRITE_FONT_STRETCH_NORMAL, kFixedFormats[index].size});
  }
}

// The calls below take the font lock again while it is held here, so the lock has to be
// re-entrant.
void CD3D11Adapter::CreateFonts(std::string_view face, int size) {
  const Guard guard(fontLock_);
  if (!created_) return;
  // Must come before the new request is stored, since it also clears mainFont_ and fixedFonts_.
  ReleaseFonts();
  mainFont_ = FontRequest{Wide(face), kMainWeight, DWRITE_FONT_STRETCH_NORMAL,
                          static_cast<float>(size) * kPointsToPixels};
  fixedFonts_ = true;
  MakeFonts();
  MarkLayoutsStale();
}

void CD3D11Adapter::ReleaseFonts() {
  const Guard guard(fontLock_);
  for (auto& format : formats_) format.Reset();
  mainFont_.reset();
  fixedFonts_ = false;
}

// Needs the 2D target. Returns true only when both brushes were made; after a failure the earlier
// brush stays in use with its old colour.
bool CD3D11Adapter::MakeTextBrushes() {
  const Guard guard(fontLock_);
  if (!target2D_) return false;
  ComPtr<ID2D1SolidColorBrush> text;
  ComPtr<ID2D1SolidColorBrush> outline;
  const D2D1_COLOR_F textColour = ColourF(textColour_ | kOpaque);
  const D2D1_COLOR_F outlineColour = ColourF(outlineColour_ | kOpaque);
  // Each brush is replaced only when the new one could be made.
  if (SUCCEEDED(target2D_->CreateSolidColorBrush(&textColour, nullptr, text.Put()))) {
    textBrush_ = text;
  }
  if (SUCCEEDED(target2D_->CreateSolidColorBrush(&outlineColour, nullptr, outline.Put()))) {
    outlineBrush_ = outline;
  }
  return text && outline;
}

// Replaces the main font and both text colours; fonts 2 to 6 keep their formats. Unlike
// CreateFonts, it clamps the size before converting it.
void CD3D11Adapter::SetFont(std::string_view face, int size, Argb text, Argb outline,
                            int weightStyle) {
  {
    const Guard guard(fontLock_);
    if (!created_) return;
    textColour_ = text | kOpaque;
    outlineColour_ = outline | kOpaque;
    fontSize_ = std::clamp(size, kMinFontSize, kMaxFontSize);
    mainFont_ =
        FontRequest{Wide(face), static_cast<DWRITE_FONT_WEIGHT>(FontWeightOf(weightStyle)),
                    DWRITE_FONT_STRETCH_EXPANDED, static_cast<float>(fontSize_) * kPointsToPixels};
    formats_[0].Reset();
    formats_[0] = MakeFormat(*mainFont_);
    MakeTextBrushes();
  }
  MarkLayoutsStale();
}

// A layout keeps the font it was built with, so a new format alone would not change cell texts
// already laid out. This only sets flags; UpdateLayout does the rebuilding.
void CD3D11Adapter::MarkLayoutsStale() {
  const Guard guard(resourceLock_);
  for (auto& cell : cells_) {
    for (auto& [key, cache] : cell->layouts) {
      const Guard cacheGuard(cache->lock);
      cache->stale = true;
    }
  }
}

// The result is borrowed from formats_, so the caller must hold the font lock for as long as it
// uses it. It is null for a font out of range or one whose format could not be made.
IDWriteTextFormat* CD3D11Adapter::FormatOf(int font) const {
  if (font < kMainFont || font > kLastFont) return nullptr;
  // Font 1 gives slot 0, font 2 slot 1 and font 6 slot 5.
  return formats_[font <= 1 ? 0 : static_cast<size_t>(font - 1)].Get();
}

void CD3D11Adapter::DrawText(int font, const RECT* rect, std::string_view text, uint32_t format,
                             int outline, int /*lock*/) {
  if (!rect || !created_ || !target2D_) return;
  // Held around every use of a format and the text brushes, so that a font command on another
  // thread waits for the drawing.
  const Guard guard(fontLock_);
  IDWriteTextFormat* chosen = FormatOf(font);
  if (!chosen || !textBrush_ || !outlineBrush_) return;
  // The format is shared by every text in this font, so alignment and wrapping are set anew before
  // each drawing.
  chosen->SetTextAlignment(TextAlignmentOf(format));
  chosen->SetParagraphAlignment(ParagraphAlignmentOf(format));
  chosen->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  const std::u16string wide = Wide(text);
  const auto length = static_cast<UINT32>(wide.size());
  if (outline != 0) {
    // The outline is the same text drawn at small shifts in the outline colour; the text itself
    // must come last to lie on top.
    for (const POINT offset : kOutlineOffsets) {
      const D2D1_RECT_F moved{
          static_cast<float>(rect->left + offset.x), static_cast<float>(rect->top + offset.y),
          static_cast<float>(rect->right + offset.x), static_cast<float>(rect->bottom + offset.y)};
      target2D_->DrawText(platform::WideText(wide), length, chosen, &moved, outlineBrush_.Get(),
                          D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    }
  }
  const D2D1_RECT_F place = RectF(*rect);
  target2D_->DrawText(platform::WideText(wide), length, chosen, &place, textBrush_.Get(),
                      D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

// Returns true with a usable layout in the cache, either kept or new. The comparison includes the
// rectangle's position, so a move without a change of size also rebuilds.
bool CD3D11Adapter::UpdateLayout(TextLayout& cache, IDWriteTextFormat* format, const RECT& rect,
                                 std::string_view text) REQUIRES(cache.lock) {
  if (cache.layout && !cache.stale && cache.text == text && SameRect(cache.rect, rect)) {
    return true;
  }
  // Dropped first, so that a failed creation leaves no layout and the next call tries again.
  cache.layout.Reset();
  cache.text = text;
  cache.rect = rect;
  cache.stale = false;
  const std::u16string wide = Wide(text);
  if (FAILED(writeFactory_->CreateTextLayout(
          platform::WideText(wide), static_cast<UINT32>(wide.size()), format,
          static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top),
          cache.layout.Put()))) {
    return false;
  }
  // A new layout inherits the format's alignment, which DrawText may have changed for another
  // text. Setting the cached values makes the layout agree with the fields that DrawCellText
  // compares against.
  cache.layout->SetTextAlignment(cache.alignment);
  cache.layout->SetParagraphAlignment(cache.paragraph);
  cache.layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  return true;
}

void CD3D11Adapter::DrawCellText(CellHandle handle, int font, const RECT* rect,
                                 std::string_view text, uint32_t format, int outline,
                                 int /*lock*/) {
  if (!rect || !created_ || !target2D_) return;
  const Guard guard(fontLock_);
  IDWriteTextFormat* chosen = FormatOf(font);
  if (!chosen) return;
  TextLayout* cache = nullptr;
  {
    // The resource lock covers just the lookup; the layout's own lock covers its use.
    const Guard resources(resourceLock_);
    Cell* cell = FindCell(handle);
    if (!cell) return;
    // One layout per alignment: a cell's corner texts keep theirs side by side.
    auto& slot = cell->layouts[format & kAlignmentBits];
    if (!slot) slot = std::make_unique<TextLayout>();
    cache = slot.get();
  }
  const Guard cacheGuard(cache->lock);
  if (!UpdateLayout(*cache, chosen, *rect, text)) return;
  if (!textBrush_ || !outlineBrush_ || text.empty()) return;
  const DWRITE_TEXT_ALIGNMENT alignment = TextAlignmentOf(format);
  const DWRITE_PARAGRAPH_ALIGNMENT paragraph = ParagraphAlignmentOf(format);
  // The layout is touched only when the alignment differs from the one last applied to it.
  if (alignment != cache->alignment) {
    cache->layout->SetTextAlignment(alignment);
    cache->alignment = alignment;
  }
  if (paragraph != cache->paragraph) {
    cache->layout->SetParagraphAlignment(paragraph);
    cache->paragraph = paragraph;
  }
  if (outline != 0) {
    for (const POINT offset : kOutlineOffsets) {
      const D2D1_POINT_2F origin{static_cast<float>(rect->left + offset.x),
                                 static_cast<float>(rect->top + offset.y)};
      target2D_->DrawTextLayout(origin, cache->layout.Get(), outlineBrush_.Get(),
                                D2D1_DRAW_TEXT_OPTIONS_CLIP);
    }
  }
  // A layout carries its own width and height, so only the corner is passed: a rectangle from (10,
  // 20) to (110, 40) is a 100 by 20 layout drawn at (10, 20).
  const D2D1_POINT_2F origin{static_cast<float>(rect->left), static_cast<float>(rect->top)};
  target2D_->DrawTextLayout(origin, cache->layout.Get(), textBrush_.Get(),
                            D2D1_DRAW_TEXT_OPTIONS_CLIP);
}

}  // namespace corvana
