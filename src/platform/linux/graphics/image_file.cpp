/*
 * Turns a BMP, JPEG or PNG file into a surface of four bytes a pixel. The file is read whole and
 * its first bytes choose the decoder: BMP is parsed here, JPEG goes through libjpeg and PNG
 * through cairo. Each decoder returns null for a file it cannot read, and the caller then gets no
 * image at all rather than a partial one.
 */
#include "platform/linux/graphics/image_file.h"

#include <cairo.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace corvana::graphics {
namespace {

// Bounds the memory that a BMP or JPEG header can ask for: at most 16384 * 16384 * 4 bytes, which
// is 1 GiB.
constexpr uint32_t kMaxSide = 16384;

// A file that cannot be opened gives no bytes, which then match no signature.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Little-endian fields of a file, read within its bounds; a read past the end sticks as failure.
class FieldReader {
 public:
  // Keeps only a reference, so the bytes must outlive the reader.
  explicit FieldReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t U32(size_t at) { return Read(at, 4); }
  uint16_t U16(size_t at) { return static_cast<uint16_t>(Read(at, 2)); }
  bool Ok() const { return ok_; }

 private:
  uint32_t Read(size_t at, size_t size) {
    // Compares by subtraction, as at + size could wrap. In 6 bytes, a read of 4 at 4 fails because
    // 4 > 6 - 4.
    if (at > bytes_.size() || size > bytes_.size() - at) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    // Starts from the last byte, the most significant: 34 12 in the file gives 0x12, then 0x1234.
    for (size_t index = size; index-- > 0;) value = value << 8 | bytes_[at + index];
    return value;
  }
  const std::vector<uint8_t>& bytes_;
  bool ok_ = true;
};

// Uncompressed BMP of 24 or 32 bits, rows from the bottom up or, for a negative height, down.
std::shared_ptr<Surface> ReadBmp(const std::vector<uint8_t>& bytes) {
  FieldReader reader(bytes);
  const uint32_t offset = reader.U32(10);
  const uint32_t headerSize = reader.U32(14);
  const auto width = static_cast<int32_t>(reader.U32(18));
  const auto height = static_cast<int32_t>(reader.U32(22));
  const uint16_t bits = reader.U16(28);
  const uint32_t compression = reader.U32(30);
  // One test of Ok covers all the reads above, since a failed one gives 0 and is remembered.
  if (!reader.Ok() || headerSize < 40 || width <= 0 || height == 0 || (bits != 24 && bits != 32) ||
      (compression != 0 && !(compression == 3 && bits == 32))) {
    return nullptr;
  }
  // Widened before negation because -2147483648 has no positive counterpart in 32 bits.
  const uint32_t rows = height < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(height))
                                   : static_cast<uint32_t>(height);
  if (static_cast<uint32_t>(width) > kMaxSide || rows > kMaxSide) return nullptr;
  // File rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 * 4 =
  // 12 bytes for 9 of colour.
  const size_t rowBytes = (size_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  // The offset is checked first so that the subtraction cannot wrap.
  if (offset > bytes.size() || rowBytes * rows > bytes.size() - offset) return nullptr;
  auto pixels = Surface::Make(PixelFormat::Xrgb, static_cast<uint32_t>(width), rows);
  if (!pixels) return nullptr;
  const size_t step = bits / 8;
  for (uint32_t row = 0; row < rows; ++row) {
    // For a positive height of 4, row 0 of the surface is row 3 of the file.
    const uint32_t fileRow = height < 0 ? row : rows - 1 - row;
    const uint8_t* from = bytes.data() + offset + fileRow * rowBytes;
    uint8_t* to = pixels->Bytes() + row * pixels->Pitch();
    for (int32_t x = 0; x < width; ++x) {
      std::memcpy(to + static_cast<size_t>(x) * 4, from + static_cast<size_t>(x) * step, 3);
      // Made opaque in each case; a fourth byte in a 32-bit file is not carried over.
      to[static_cast<size_t>(x) * 4 + 3] = 0xFF;
    }
  }
  return pixels;
}

// The manager must stay the first member, as the error handler casts libjpeg's pointer to it back
// to the whole record.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

std::shared_ptr<Surface> ReadJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct decoder{};
  JpegFailure failure{};
  decoder.err = jpeg_std_error(&failure.manager);
  // libjpeg reports a broken file by calling this, which must not return.
  failure.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
  };
  failure.manager.output_message = [](j_common_ptr) {};
  // Set before the jump point and not changed after it, so that it is still sound after a jump.
  const auto holder = std::make_unique<std::shared_ptr<Surface>>();
  std::shared_ptr<Surface>& pixels = *holder;
  // Returns 0 when first called; an error in a later libjpeg call comes back here with 1. It must
  // therefore precede those calls.
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&decoder);
    return nullptr;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&decoder);
    return nullptr;
  }
  // Gives four bytes a pixel, blue first, so that rows are written straight into the surface. It
  // must be set between reading the header and starting the decoder.
  decoder.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&decoder);
  if (decoder.output_width <= kMaxSide && decoder.output_height <= kMaxSide) {
    pixels = Surface::Make(PixelFormat::Xrgb, decoder.output_width, decoder.output_height);
  }
  if (!pixels) {
    jpeg_destroy_decompress(&decoder);
    return nullptr;
  }
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = pixels->Bytes() + size_t{decoder.output_scanline} * pixels->Pitch();
    // Advances output_scanline, which ends the loop.
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return pixels;
}

std::shared_ptr<Surface> ReadPng(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  std::shared_ptr<Surface> pixels;
  // On failure cairo returns a surface in an error state, not null, so the destroy below is right
  // either way.
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const auto width = static_cast<uint32_t>(cairo_image_surface_get_width(image));
    const auto height = static_cast<uint32_t>(cairo_image_surface_get_height(image));
    pixels = Surface::Make(PixelFormat::Argb, width, height);
    if (pixels) {
      // Cairo requires a flush before its pixels are read directly.
      cairo_surface_flush(image);
      const uint8_t* from = cairo_image_surface_get_data(image);
      const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(image));
      for (uint32_t row = 0; row < height; ++row) {
        // Copied row by row because the two strides may differ.
        std::memcpy(pixels->Bytes() + row * pixels->Pitch(), from + row * stride,
                    size_t{width} * 4);
      }
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

}  // namespace

// The file's name plays no part in the choice. Once a signature matches, a failed decoding ends
// the attempt and no other decoder is tried.
std::optional<ImageFile> ReadImageFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    if (auto pixels = ReadPng(path)) return ImageFile{ImageFileKind::Png, std::move(pixels)};
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    if (auto pixels = ReadJpeg(bytes)) return ImageFile{ImageFileKind::Jpeg, std::move(pixels)};
  } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    if (auto pixels = ReadBmp(bytes)) return ImageFile{ImageFileKind::Bmp, std::move(pixels)};
  }
  return std::nullopt;
}

}  // namespace corvana::graphics
