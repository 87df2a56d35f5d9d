// Image files drawn over cells, and the snapshot of a cell as a BMP file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/linux/image_files.h"
#include "render/linux/renderer_fixture.h"

namespace corvana::test {
namespace {

// Gives a test a temporary folder of its own and removes it afterwards. A test that writes files
// calls Folder first, which records the path for TearDown.
class Images : public RendererTest {
 protected:
  std::string Folder() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    // Names of parameterised tests contain a slash, which would otherwise make a nested folder.
    std::replace(name.begin(), name.end(), '/', '-');
    const auto folder = std::filesystem::temp_directory_path() / ("corvana-images-" + name);
    std::filesystem::create_directories(folder);
    folder_ = folder;
    return folder.string();
  }
  void TearDown() override {
    // The path stays empty in tests that never asked for a folder, and then nothing is removed.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    RendererTest::TearDown();
  }
  std::filesystem::path folder_;
};

// One file format: its name doubles as the file extension, and the tolerance is how far a colour
// may stray. JPEG is lossy and gets 24; PNG and BMP keep their colours exactly.
struct ImageKind {
  const char* name;
  std::string (*write)(const std::string&);
  int tolerance;
};

TEST_P(Images, PngJpegAndBmpFilesAreDrawnStretchedIntoTheirRectangle) {
  const std::string folder = Folder();
  const ImageKind kinds[] = {{"png", WritePng, 0}, {"jpg", WriteJpeg, 24}, {"bmp", WriteBmp, 0}};
  for (const ImageKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ImageHandle image = nullptr;
    ASSERT_EQ(renderer_.LoadImage(kind.write(folder + "/picture." + kind.name), &image), 1);
    // Direct3D 11 draws the image over the cell's quad, which the display has placed.
    const RECT place{100, 100, 356, 356};
    renderer_.SetCellViewport(renderer_.GetCellOptions(0), &place);
    ASSERT_TRUE(Compose([&] {
      renderer_.ClearTarget(nullptr, kBackground);
      EXPECT_EQ(renderer_.DrawImage(renderer_.GetCellOptions(0), image, &place), 1);
    }));
    const Screenshot shot = Shot();
    SaveScreenshot(shot, kind.name);
    // The larger allowance wins, so an exact format is still given what the renderer's own
    // sampling needs.
    const int tolerance = std::max(kind.tolerance, QuadSampling());
    // The 64-pixel picture is stretched four times to 256, so each quadrant is 128 wide. The
    // samples lie about 10 pixels inside the corners, far from the seams where neighbouring
    // colours may mix.
    EXPECT_TRUE(ShowsColour(shot, 110, 110, 0xFF0000, tolerance));
    EXPECT_TRUE(ShowsColour(shot, 346, 110, 0x00FF00, tolerance));
    EXPECT_TRUE(ShowsColour(shot, 110, 346, 0x0000FF, tolerance));
    EXPECT_TRUE(ShowsColour(shot, 346, 346, 0xFFFFFF, tolerance));
    // (99, 99) is just before the rectangle and (356, 356) just past it, as its right and bottom
    // edges are excluded.
    EXPECT_EQ(shot.At(99, 99), kBackgroundRgb);
    EXPECT_EQ(shot.At(356, 356), kBackgroundRgb);
    renderer_.ReleaseImage(image);
  }
}

TEST_P(Images, WhatIsNoImageIsRefused) {
  const std::string folder = Folder();
  // The name promises a PNG but the content isn't one, so the load has to fail on the content. The
  // temporary stream has closed the file by the end of the statement.
  std::ofstream(folder + "/text.png") << "not a picture";
  ImageHandle image = nullptr;
  EXPECT_EQ(renderer_.LoadImage("", &image), 0);
  EXPECT_EQ(renderer_.LoadImage(folder + "/missing.png", &image), 0);
  EXPECT_EQ(renderer_.LoadImage(folder + "/text.png", &image), 0);
  // Failed loads must leave the caller's handle as it was.
  EXPECT_EQ(image, nullptr);
  const RECT place{0, 0, 10, 10};
  EXPECT_EQ(renderer_.DrawImage(renderer_.GetCellOptions(0), nullptr, &place), 0);
  EXPECT_EQ(renderer_.GetCellOptions(100), nullptr);
  renderer_.ReleaseImage(nullptr);
}

// What ReadBmp found in a file. The pixels stay empty when the file is refused, and the other
// fields stay zero if even the headers can't be read.
struct Bmp {
  int width = 0, height = 0, bits = 0;
  size_t size = 0, offset = 0;
  Screenshot pixels;
};

// Reads the headers and the bottom-up 24-bit rows of a BMP file.
Bmp ReadBmp(const std::vector<uint8_t>& file) {
  Bmp bmp;
  // The size is checked first, because the header reads below reach into the first 54 bytes.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return bmp;
  const auto get32 = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, &file[at], 4);
    return value;
  };
  bmp.size = get32(2);
  bmp.offset = get32(10);
  bmp.width = static_cast<int>(get32(18));
  bmp.height = static_cast<int>(get32(22));
  bmp.bits = file[28];
  // Rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes: (120 + 31) / 32 * 4
  // = 16.
  const size_t rowBytes = (static_cast<size_t>(bmp.width) * 24 + 31) / 32 * 4;
  // The header values are kept on this return, so a test can still report them.
  if (bmp.bits != 24 || bmp.offset + rowBytes * static_cast<size_t>(bmp.height) > file.size()) {
    return bmp;
  }
  bmp.pixels = {bmp.width, bmp.height, {}};
  for (int y = 0; y < bmp.height; ++y) {
    // The last row in the file is the top of the picture, so reading from the end gives a
    // screenshot that runs top down.
    const uint8_t* row = &file[bmp.offset + static_cast<size_t>(bmp.height - 1 - y) * rowBytes];
    for (int x = 0; x < bmp.width; ++x) {
      const uint8_t* pixel = row + static_cast<size_t>(x) * 3;
      // The file stores blue, green, red; the screenshot wants red in the high byte.
      bmp.pixels.pixels.push_back(uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0]);
    }
  }
  return bmp;
}

// A picture size and font height, with the range allowed for the height of the caption's white
// pixels.
struct Caption {
  PictureSize picture;
  int fontHeight;
  int shortest, tallest;  // of the rows that the top caption covers
};

TEST_P(Images, SnapshotIsTheCellsPictureWithOutlinedCaptionsAsABmpFile) {
  // A picture under 1000 pixels high halves the font height.
  const Caption captions[] = {{{640, 480}, 40, 10, 24}, {{1280, 1080}, 40, 24, 44}};
  for (const Caption& caption : captions) {
    SCOPED_TRACE(caption.picture.height);
    const PictureSize size = caption.picture;
    CellHandle cell = BoundCell(0, {0, 0, 640, 480});
    // Two different halves would reveal a mirrored snapshot, which a plain picture would hide.
    const auto picture =
        MakePicture(size, [&](uint32_t x, uint32_t) { return x < size.width / 2 ? kRed : kBlue; });
    ASSERT_EQ(renderer_.UploadFrame(cell, 0, picture.data(), size.width, size.height, 0), 1);
    const auto width = static_cast<int>(size.width);
    const auto height = static_cast<int>(size.height);
    std::vector<uint8_t> file;
    ASSERT_EQ(renderer_.Snapshot(cell, width, height, caption.fontHeight, "Top Hg", "Bottom", file),
              1);
    const Bmp bmp = ReadBmp(file);
    EXPECT_EQ(bmp.size, file.size());
    // No padding is counted, as 640 * 3 = 1920 and 1280 * 3 = 3840 are already multiples of four.
    EXPECT_EQ(bmp.size, 54 + size_t{size.width} * 3 * size.height);
    EXPECT_EQ(bmp.offset, 54U);
    ASSERT_EQ(bmp.width, width);
    ASSERT_EQ(bmp.height, height);
    SaveScreenshot(bmp.pixels, std::to_string(size.height));
    // The samples are taken at half height, away from the captions at the top and bottom.
    EXPECT_TRUE(ShowsColour(bmp.pixels, 20, height / 2, RgbOf(kRed)));
    EXPECT_TRUE(ShowsColour(bmp.pixels, width - 20, height / 2, RgbOf(kBlue)));
    // The captions in the renderer's text colour, outlined in its outline colour.
    constexpr int kTopRows = 80;
    // Copying just the first 80 rows keeps the bottom caption, which is white as well, out of the
    // bounds measured next.
    const std::vector<uint32_t> topRows(
        bmp.pixels.pixels.begin(),
        bmp.pixels.pixels.begin() + static_cast<ptrdiff_t>(width) * kTopRows);
    const RECT top = BoundsOf(Screenshot{width, kTopRows, topRows}, 0xFFFFFF);
    EXPECT_GE(top.left, 7);
    EXPECT_GE(top.top, 7);
    EXPECT_GE(top.bottom - top.top, caption.shortest);
    EXPECT_LE(top.bottom - top.top, caption.tallest);
    EXPECT_GT(bmp.pixels.Count({0, 0, width, 80}, 0x000000), 0);
    EXPECT_GT(bmp.pixels.Count({0, height - 60, width, height}, 0xFFFFFF), 0);
    renderer_.ReleaseCellHandle(cell);
  }
}

using D3D9Images = Images;

// Each refused call differs from a working one in one respect: no frame uploaded, too wide, or no
// cell.
TEST_P(D3D9Images, SnapshotLargerThanThePictureOrOfAnEmptyCellFails) {
  CellHandle cell = renderer_.CreateCellHandle(0);
  std::vector<uint8_t> file;
  EXPECT_EQ(renderer_.Snapshot(cell, 64, 64, 20, "a", "b", file), 0);
  ASSERT_EQ(renderer_.UploadFrame(cell, 0, SolidPicture({64, 64}, kGrey).data(), 64, 64, 0), 1);
  // The frame is 64 x 64, so a snapshot 128 wide asks for more than the picture has.
  EXPECT_EQ(renderer_.Snapshot(cell, 128, 64, 20, "a", "b", file), 0);
  EXPECT_EQ(renderer_.Snapshot(nullptr, 64, 64, 20, "a", "b", file), 0);
  // The same cell succeeds once the size fits, even with both captions empty, so the failures
  // above did not spoil it.
  EXPECT_EQ(renderer_.Snapshot(cell, 64, 64, 20, "", "", file), 1);
}

INSTANTIATE_TEST_SUITE_P(Renderers, Images, kEveryRenderer, RendererName);
// The D3D9Images tests run on the Direct3D 9 renderers alone, while those of Images run on every
// renderer.
INSTANTIATE_TEST_SUITE_P(Devices, D3D9Images, kDirect3D9Renderers, RendererName);

}  // namespace
}  // namespace corvana::test
