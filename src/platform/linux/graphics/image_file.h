#pragma once

// Reads the image files that a host may name as its no-video picture: PNG, JPEG and BMP.

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/graphics/surface.h"

namespace corvana::graphics {

enum class ImageFileKind { Bmp, Jpeg, Png };

struct ImageFile {
  ImageFileKind kind;
  std::shared_ptr<Surface> pixels;  // 32-bit, alpha where the file has it
};

// Nothing for a file that cannot be read or is not one of the three kinds.
std::optional<ImageFile> ReadImageFile(const std::string& path);

}  // namespace corvana::graphics
