/*
 * A renderer that draws nothing and writes its drawing and device calls down as lines of text for
 * tests to compare or search. It keeps just enough state to answer like a real one: whether the
 * device was created, which cells are live and have a surface, and which images are loaded.
 * Handles are the addresses of its own entries and are looked up before use, so a stale one shows
 * in the text as "nocell" or "noimage". Tests steer the outcomes through members such as
 * createSucceeds, deviceTest and presentation. A small fake of the window queries stands at the
 * end.
 */
#include "display/recording_renderer.h"

#include <algorithm>

#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

// Eight digits with alpha first, so opaque red reads FFFF0000. Leading zeros are kept, or a
// transparent colour would lose its alpha digits.
std::string Hex(Argb colour) { return FormatString("%08X", colour); }

// One decimal is all that is recorded, so widths or opacities that differ by less look the same to
// a test.
std::string Number(float value) { return FormatFixed(value, 1); }

// A count of 0 gives "[]" without touching the pointer; otherwise there must be that many points
// behind it.
std::string Points(int count, const POINT* points) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += " ";
    text += Describe(points[i]);
  }
  return text + "]";
}

}  // namespace

std::string Describe(const RECT& rect) {
  // RECT's members are of type LONG, while %d takes an int from the variable arguments, hence the
  // casts.
  return FormatString("{%d,%d,%d,%d}", static_cast<int>(rect.left), static_cast<int>(rect.top),
                      static_cast<int>(rect.right), static_cast<int>(rect.bottom));
}

// Many calls take an optional rectangle, so a null one is written as a word and can be expected
// like any other.
std::string Describe(const RECT* rect) { return rect == nullptr ? "null" : Describe(*rect); }

std::string Describe(POINT point) {
  return FormatString("(%d,%d)", static_cast<int>(point.x), static_cast<int>(point.y));
}

std::vector<std::string> RecordingRenderer::Named(const std::string& name) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // The bracket is part of the comparison, so "DrawRect" does not find DrawRectThin, nor
    // "DrawBitmap" DrawBitmapEx.
    if (call.compare(0, name.size() + 1, name + "(") == 0) found.push_back(call);
  }
  return found;
}

// Other calls may stand between the expected ones. An empty expectation holds.
bool RecordingRenderer::InOrder(const std::vector<std::string>& expected) const {
  auto from = calls.begin();
  for (const std::string& call : expected) {
    from = std::find(from, calls.end(), call);
    if (from == calls.end()) return false;
    // Going past the match means that a line expected twice needs two calls.
    ++from;
  }
  return true;
}

bool RecordingRenderer::Has(const std::string& call) const {
  // The whole line has to match, arguments included; a name alone finds nothing.
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int RecordingRenderer::LiveCells() const {
  return static_cast<int>(
      std::count_if(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.live; }));
}

// Goes through Find, so a released handle is never followed and its old index does not appear.
std::string RecordingRenderer::Name(CellHandle cell) const {
  const Cell* found = Find(cell);
  return found == nullptr ? "nocell" : FormatString("cell%d", found->index);
}

std::string RecordingRenderer::Name(CellOptions options) const {
  if (options == nullptr) return "nooptions";
  // Unlike cells and images, options are not looked up: the handle must come from GetCellOptions.
  return FormatString("options%d", static_cast<const Options*>(options)->index);
}

std::string RecordingRenderer::Name(ImageHandle image) const {
  const auto found = images_.find(image);
  return found == images_.end() ? "noimage" : "image:" + found->second->path;
}

RecordingRenderer::Cell* RecordingRenderer::Find(CellHandle cell) {
  for (Cell& own : cells_) {
    // Compares addresses only, so a foreign pointer is not read. A slot that is released and
    // created again has the same address, and an old handle to it then works again.
    if (&own == cell && own.live) return &own;
  }
  return nullptr;
}

const RecordingRenderer::Cell* RecordingRenderer::Find(CellHandle cell) const {
  for (const Cell& own : cells_) {
    if (&own == cell && own.live) return &own;
  }
  return nullptr;
}

int RecordingRenderer::Create(HWND /*window*/, Argb background, const std::string& folder,
                              int adapter) {
  Record(FormatString("Create(%s, %s, %d)", Hex(background).c_str(), folder.c_str(), adapter));
  // LoadImage and UploadFrame fail until this is true, so a test can play a device that could not
  // be created.
  created_ = createSucceeds;
  return created_ ? 1 : 0;
}

void RecordingRenderer::Destroy() {
  Record("Destroy()");
  // Cells and images keep their state; only new uploads and image loads are refused from here on.
  created_ = false;
}

void RecordingRenderer::RecoverDevice(HRESULT result, HWND /*window*/, Argb background) {
  // The result goes through an unsigned type because %X expects one and a failing HRESULT is
  // negative.
  Record(FormatString("RecoverDevice(%08X, %s)", static_cast<uint32_t>(result),
                      Hex(background).c_str()));
}

void RecordingRenderer::Resize(HWND /*window*/, const RECT& client, Argb background) {
  Record("Resize(" + Describe(client) + ", " + Hex(background) + ")");
}

HRESULT RecordingRenderer::TestDevice() {
  Record("TestDevice()");
  // The test sets this answer beforehand, which lets it play a lost device.
  return deviceTest;
}

void RecordingRenderer::CreateFonts(std::string_view face, int size) {
  // A string_view need not end in a zero byte, so the length is passed as the precision, which has
  // to be an int.
  Record(FormatString("CreateFonts(%.*s, %d)", static_cast<int>(face.size()), face.data(), size));
}

void RecordingRenderer::ReleaseFonts() { Record("ReleaseFonts()"); }

void RecordingRenderer::SetFont(std::string_view face, int size, Argb text, Argb outline,
                                int weightStyle) {
  Record(FormatString("SetFont(%.*s, %d, %s, %s, %d)", static_cast<int>(face.size()), face.data(),
                      size, Hex(text).c_str(), Hex(outline).c_str(), weightStyle));
}

int RecordingRenderer::UploadFrame(CellHandle cell, int hardware, const void* /*data*/,
                                   uint32_t width, uint32_t height, int rotation,
                                   ColourSpace colour) {
  // The hook runs before the call is recorded, so whatever it records itself stands ahead of the
  // upload.
  if (onUpload) onUpload();
  std::string colours;
  // The colour space is written only when it is not the default, so the usual upload line stays
  // short and an expectation without colours also says that none were given.
  if (colour != ColourSpace{}) {
    colours = FormatString(", %s %s", colour.matrix == ColourMatrix::Bt709 ? "BT.709" : "BT.601",
                           colour.range == ColourRange::Full ? "full" : "studio");
  }
  Record(FormatString("UploadFrame(%s, %d, %ux%u, %d%s)", Name(cell).c_str(), hardware, width,
                      height, rotation, colours.c_str()));
  Cell* own = Find(cell);
  // The call is in the record even when it fails, but the cell is left unchanged.
  if (own == nullptr || !created_) return 0;
  own->surface = true;
  // Either the argument or the test's switch marks the frame as a hardware one, and a later
  // software upload clears the mark.
  own->hardware = hardware != 0 || hardwareFrames;
  return 1;
}

int RecordingRenderer::RedrawCell(CellHandle cell) {
  Record("RedrawCell(" + Name(cell) + ")");
  return 1;
}

void RecordingRenderer::DrawRenderTarget() { Record("DrawRenderTarget()"); }

void RecordingRenderer::ClearTarget(const RECT* rect, Argb colour) {
  Record("ClearTarget(" + Describe(rect) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::Clear(Argb colour) { Record("Clear(" + Hex(colour) + ")"); }

void RecordingRenderer::FillCellBackground(const RECT* rect, Argb colour) {
  Record("FillCellBackground(" + Describe(rect) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::BeginFrame() { Record("BeginFrame()"); }

void RecordingRenderer::EndFrame() { Record("EndFrame()"); }

int RecordingRenderer::Begin2D() {
  Record("Begin2D()");
  // The result is the test's to choose, so a failing start of 2D drawing can be played.
  return begin2D;
}

HRESULT RecordingRenderer::End2D() {
  Record("End2D()");
  return 0;
}

HRESULT RecordingRenderer::Present(const RECT* client) {
  Record("Present(" + Describe(client) + ")");
  // Set by the test, so that a failing presentation can be played.
  return presentation;
}

int RecordingRenderer::LoadImage(const std::string& path, ImageHandle* image) {
  Record("LoadImage(" + path + ")");
  // On failure the caller's handle is not written, so it keeps the value it had.
  if (image == nullptr || path.empty() || !created_) return 0;
  auto loaded = std::make_unique<Image>();
  loaded->path = path;
  *image = loaded.get();
  // The key is the image's own address. std::move is only a cast, and get() is evaluated before
  // emplace takes over the pointer, so the order of the two arguments does not matter. The map
  // owns the image from here on.
  images_.emplace(loaded.get(), std::move(loaded));
  return 1;
}

void RecordingRenderer::ReleaseImage(ImageHandle image) {
  // Releasing nothing is allowed and leaves no trace in the record.
  if (image == nullptr) return;
  // The name must be taken before the erase; afterwards the handle would read "noimage". An
  // unknown handle is recorded that way and erases nothing.
  Record("ReleaseImage(" + Name(image) + ")");
  images_.erase(image);
}

int RecordingRenderer::Snapshot(CellHandle cell, int width, int height, int fontHeight,
                                std::string_view /*top*/, std::string_view /*bottom*/,
                                std::vector<uint8_t>& /*bmp*/) {
  Record(FormatString("Snapshot(%s, %d, %d, %d)", Name(cell).c_str(), width, height, fontHeight));
  // Reports failure and leaves the buffer as it was; the two texts do not appear in the record.
  return 0;
}

int RecordingRenderer::DrawCellZoomed(CellHandle cell, const RECT* source, const RECT* inset,
                                      const RECT* destination) {
  Record("DrawCellZoomed(" + Name(cell) + ", " + Describe(source) + ", " + Describe(inset) + ", " +
         Describe(destination) + ")");
  return 1;
}

int RecordingRenderer::DrawImage(CellOptions options, ImageHandle image, const RECT* destination) {
  Record("DrawImage(" + Name(options) + ", " + Name(image) + ", " + Describe(destination) + ")");
  return 1;
}

void RecordingRenderer::DrawCellText(CellHandle cell, int font, const RECT* rect,
                                     std::string_view text, uint32_t format, int outline,
                                     int lock) {
  // After the quoted text come format, outline and lock, as in DrawCellText(cell0, 1,
  // {7,7,633,473}, "line", 10, 1, 0). Quotes inside the text are not escaped.
  Record(FormatString("DrawCellText(%s, %d, %s, \"%.*s\", %u, %d, %d)", Name(cell).c_str(), font,
                      Describe(rect).c_str(), static_cast<int>(text.size()), text.data(), format,
                      outline, lock));
}

void RecordingRenderer::DrawText(int font, const RECT* rect, std::string_view text, uint32_t format,
                                 int outline, int lock) {
  Record(FormatString("DrawText(%d, %s, \"%.*s\", %u, %d, %d)", font, Describe(rect).c_str(),
                      static_cast<int>(text.size()), text.data(), format, outline, lock));
}

void RecordingRenderer::DrawLine(POINT from, POINT to, Argb colour, float width) {
  Record("DrawLine(" + Describe(from) + ", " + Describe(to) + ", " + Hex(colour) + ", " +
         Number(width) + ")");
}

void RecordingRenderer::DrawPolyline(int count, const POINT* points, Argb colour, float width) {
  Record("DrawPolyline(" + Points(count, points) + ", " + Hex(colour) + ", " + Number(width) + ")");
}

void RecordingRenderer::FillCellPolygon(CellHandle cell, int index, int count, const POINT* points,
                                        Argb outline, Argb fill, float width) {
  // The points are joined on as a string because their number varies and no fixed format could
  // hold them.
  Record(FormatString("FillCellPolygon(%s, %d, ", Name(cell).c_str(), index) +
         Points(count, points) + ", " + Hex(outline) + ", " + Hex(fill) + ", " + Number(width) +
         ")");
}

void RecordingRenderer::DrawRect(const RECT* rect, Argb colour, float width) {
  Record("DrawRect(" + Describe(rect) + ", " + Hex(colour) + ", " + Number(width) + ")");
}

void RecordingRenderer::DrawRectThin(const RECT* rect, Argb colour) {
  Record("DrawRectThin(" + Describe(rect) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::FillRect(const RECT* rect, Argb colour) {
  Record("FillRect(" + Describe(rect) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::DrawRoundRect(const RECT* rect, float radius, Argb colour, float width) {
  Record("DrawRoundRect(" + Describe(rect) + ", " + Number(radius) + ", " + Hex(colour) + ", " +
         Number(width) + ")");
}

void RecordingRenderer::FillRoundRect(const RECT* rect, float radius, Argb colour) {
  Record("FillRoundRect(" + Describe(rect) + ", " + Number(radius) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::DrawHorizontalArrow(int x, int y, int size, int direction, Argb colour) {
  Record(FormatString("DrawHorizontalArrow(%d, %d, %d, %d, %s)", x, y, size, direction,
                      Hex(colour).c_str()));
}

void RecordingRenderer::DrawVerticalArrow(int x, int y, int size, int direction, Argb colour) {
  Record(FormatString("DrawVerticalArrow(%d, %d, %d, %d, %s)", x, y, size, direction,
                      Hex(colour).c_str()));
}

void RecordingRenderer::FillCircle(POINT centre, float radius, Argb colour) {
  Record("FillCircle(" + Describe(centre) + ", " + Number(radius) + ", " + Hex(colour) + ")");
}

void RecordingRenderer::SetCellPolygon(CellHandle cell, int index, int count, const POINT* points) {
  Record(FormatString("SetCellPolygon(%s, %d, ", Name(cell).c_str(), index) +
         Points(count, points) + ")");
}

void RecordingRenderer::DrawPolygon(CellHandle cell, const RECT* rect, Argb outline, Argb mask,
                                    float width) {
  Record("DrawPolygon(" + Name(cell) + ", " + Describe(rect) + ", " + Hex(outline) + ", " +
         Hex(mask) + ", " + Number(width) + ")");
}

void RecordingRenderer::DrawBitmapEx(const RECT* source, const RECT* destination, int width,
                                     int height, const uint32_t* /*pixels*/, float opacity) {
  Record(FormatString("DrawBitmapEx(%s, %s, %d, %d, %s)", Describe(source).c_str(),
                      Describe(destination).c_str(), width, height, Number(opacity).c_str()));
}

void RecordingRenderer::DrawBitmap(const RECT* destination, int width, int height,
                                   const uint32_t* /*pixels*/, float opacity) {
  // Only the size of the picture is recorded, not its pixels, so tests of the colours have to look
  // at the image before it is drawn.
  Record(FormatString("DrawBitmap(%s, %d, %d, %s)", Describe(destination).c_str(), width, height,
                      Number(opacity).c_str()));
}

void RecordingRenderer::DrawHBitmap(HBITMAP /*bitmap*/, const RECT* source,
                                    const RECT* destination) {
  Record("DrawHBitmap(" + Describe(source) + ", " + Describe(destination) + ")");
}

void RecordingRenderer::SetTextureFilter(uint32_t filter) {
  Record(FormatString("SetTextureFilter(%u)", filter));
}

CellHandle RecordingRenderer::CreateCellHandle(int index) {
  Record(FormatString("CreateCellHandle(%d)", index));
  // An index outside the slots is recorded and answered with null.
  if (index < 0 || index >= kCellCount) return nullptr;
  Cell& cell = cells_[static_cast<size_t>(index)];
  // Creating a slot again clears the surface and hardware marks of its earlier use.
  cell = Cell{};
  cell.index = index;
  cell.live = true;
  return &cell;
}

void RecordingRenderer::ReleaseCellHandle(CellHandle cell) {
  // Named before the slot is cleared, since a cleared slot would read "nocell".
  Record("ReleaseCellHandle(" + Name(cell) + ")");
  if (Cell* own = Find(cell)) *own = Cell{};
}

void RecordingRenderer::SetBrightnessContrast(CellHandle cell, int brightness, int contrast) {
  Record(
      FormatString("SetBrightnessContrast(%s, %d, %d)", Name(cell).c_str(), brightness, contrast));
}

// Plain queries like this one leave no line in the record, so asking more often does not upset an
// expected order.
int RecordingRenderer::HasSurface(CellHandle cell) const {
  const Cell* own = Find(cell);
  return own != nullptr && own->surface ? 1 : 0;
}

void RecordingRenderer::ReleaseCellSurface(CellHandle cell) {
  Record("ReleaseCellSurface(" + Name(cell) + ")");
  // The hardware mark stays, so IsHardwareFrame answers as before until the next upload or a new
  // handle.
  if (Cell* own = Find(cell)) own->surface = false;
}

int RecordingRenderer::BlitCell(CellHandle cell, const RECT* destination) {
  Record("BlitCell(" + Name(cell) + ", " + Describe(destination) + ")");
  return 1;
}

int RecordingRenderer::IsHardwareFrame(CellHandle cell) const {
  const Cell* own = Find(cell);
  return own != nullptr && own->hardware ? 1 : 0;
}

CellOptions RecordingRenderer::GetCellOptions(int index) {
  if (index < 0 || index >= kCellCount) return nullptr;
  Options& options = options_[static_cast<size_t>(index)];
  // The slot learns its index when it is asked for, and Name relies on that. The same index gives
  // the same address again.
  options.index = index;
  return &options;
}

void RecordingRenderer::SetCellViewport(CellOptions options, const RECT* rect) {
  Record("SetCellViewport(" + Name(options) + ", " + Describe(rect) + ")");
}

void RecordingRenderer::BindCellRect(CellHandle cell, const RECT* rect) {
  Record("BindCellRect(" + Name(cell) + ", " + Describe(rect) + ")");
}

std::vector<uint8_t> RecordingRenderer::ReadBackHardwareFrame(CellHandle cell, uint32_t width,
                                                              uint32_t height,
                                                              const void* /*texture*/) {
  Record(FormatString("ReadBackHardwareFrame(%s, %u, %u)", Name(cell).c_str(), width, height));
  // No bytes come back, so a caller sees a read-back without a picture.
  return {};
}

std::optional<RECT> FakeWindows::ClientRect(HWND window) const {
  const auto found = windows.find(window);
  // A window the test has not entered in the map has no client area, which is how a missing window
  // is played.
  if (found == windows.end()) return std::nullopt;
  return found->second;
}

std::optional<POINT> FakeWindows::CursorInClient(HWND window) const {
  // One cursor serves all known windows; an unknown window has none.
  if (windows.count(window) == 0) return std::nullopt;
  return cursor;
}

}  // namespace corvana::test
