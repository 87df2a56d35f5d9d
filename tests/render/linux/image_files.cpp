/*
 * Writes one test picture of four coloured quadrants as PNG, BMP and JPEG, so that image loaders
 * can be checked against known colours. The three writers take their pixels from QuadrantRgb and
 * differ in the byte and row order their format wants. They share no state, and each closes its
 * file before returning the path.
 */
#include "render/linux/image_files.h"

#include <cairo.h>

#include <cstdio>
// jpeglib.h uses FILE and size_t without declaring them.
#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace corvana::test {

uint32_t QuadrantRgb(int x, int y) {
  if (y < kSide / 2) return x < kSide / 2 ? 0xFF0000 : 0x00FF00;
  return x < kSide / 2 ? 0x0000FF : 0xFFFFFF;
}

std::string WritePng(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  auto* rows = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Alpha is full because cairo's ARGB32 holds premultiplied colours, which opaque pixels
      // leave unchanged.
      const uint32_t pixel = 0xFF000000 | QuadrantRgb(x, y);
      std::memcpy(rows + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4, &pixel,
                  4);
    }
  }
  // Cairo must be told that the pixels were written directly, before it reads them again.
  cairo_surface_mark_dirty(image);
  cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  return path;
}

std::string WriteBmp(const std::string& path) {
  const size_t rowBytes = size_t{kSide} * 3;  // a multiple of four already
  // 54 bytes are the 14-byte file header and the 40-byte info header; the vector zeroes the fields
  // not set below.
  std::vector<uint8_t> file(54 + rowBytes * kSide);
  const auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kSide);
  put32(22, kSide);
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // A positive height means rows run bottom up, so file row 0 takes picture row 63.
      const uint32_t rgb = QuadrantRgb(x, kSide - 1 - y);
      uint8_t* pixel = &file[54 + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 3];
      pixel[0] = rgb & 0xFF;
      pixel[1] = (rgb >> 8) & 0xFF;
      pixel[2] = (rgb >> 16) & 0xFF;
    }
  }
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

std::string WriteJpeg(const std::string& path) {
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  FILE* file = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&encoder, file);
  encoder.image_width = kSide;
  encoder.image_height = kSide;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 95, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<uint8_t> row(size_t{kSide} * 3);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (encoder.next_scanline < kSide) {
    for (int x = 0; x < kSide; ++x) {
      const uint32_t rgb = QuadrantRgb(x, static_cast<int>(encoder.next_scanline));
      uint8_t* pixel = &row[static_cast<size_t>(x) * 3];
      pixel[0] = (rgb >> 16) & 0xFF;
      pixel[1] = (rgb >> 8) & 0xFF;
      pixel[2] = rgb & 0xFF;
    }
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&encoder, &rows, 1);
  }
  // Finishing flushes the last data through the file, so it must come before fclose.
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::fclose(file);
  return path;
}

}  // namespace corvana::test
