#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/records/colour_space.h"
#include "foundation/records/yv12_layout.h"

struct AVFrame;
struct SwsContext;

namespace corvana {

// Writes a planar 4:2:2 picture (full range or not) as packed YV12: the luma is copied and each
// pair of chroma rows is averaged into one. False when the frame lacks a plane or out is smaller
// than the picture's layout.
bool ConvertYUV422ToYV12(const AVFrame& frame, std::span<uint8_t> out);

// The colour space of the picture that CYv12Writer writes of the frame: the frame's matrix and
// range. A frame of a JPEG decoder is BT.601, and full range unless it says studio range. A frame
// that names no matrix is taken as BT.601 up to 576 lines and BT.709 above, as players guess. An
// RGB frame is written as BT.601 at studio range.
ColourSpace ColourSpaceOf(const AVFrame& frame, bool jpeg);

// Writes decoded pictures as packed YV12 in one pass: 8-bit 4:2:0 is copied, 8-bit 4:2:2 goes
// through ConvertYUV422ToYV12, and every other layout (grey, 4:4:4, more than 8 bits, RGB) through
// libswscale, whose context is kept while the format stays the same. Levels are kept as they are:
// a full-range picture stays full range. One decoder's thread.
class CYv12Writer {
 public:
  // False when the picture cannot be written; out must hold Yv12Layout::Of its size.
  bool Write(const AVFrame& frame, std::span<uint8_t> out);
  // Lets go of the conversion context.
  void Reset();

 private:
  struct ScalerFree {
    void operator()(SwsContext* context) const;
  };
  struct ScalerKey {
    int format = -1;
    int width = 0;
    int height = 0;
    bool sourceFullRange = false;
    bool targetFullRange = false;

    bool operator==(const ScalerKey&) const = default;
  };

  bool Convert(const AVFrame& frame, std::span<uint8_t> out);

  std::unique_ptr<SwsContext, ScalerFree> scaler_;
  ScalerKey key_;
};

}  // namespace corvana
