#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "video/yv12_picture.h"

namespace corvana::testing_support {

inline FrameRecordPtr VideoFrame(ByteView bytes, MediaFormatCode format, bool key, uint8_t sequence,
                                 uint16_t width, uint16_t height) {
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Video);
  VideoTail& video = record->Video();
  video.format = format;
  video.keyKind = key ? KeyKind::Key : KeyKind::Other;
  video.sequence = sequence;
  video.width = width;
  video.height = height;
  video.data = MediaBuffer(bytes);
  return record;
}

inline ByteVector ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  ByteVector bytes(file ? static_cast<size_t>(file.tellg()) : 0);
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The path of a stream that the build made (tests/video/make_streams.sh).
inline std::string StreamPath(const std::string& name) {
  return std::string(CORVANA_TEST_STREAMS) + "/" + name;
}

struct StreamFrame {
  ByteVector bytes;
  bool key = false;
};

// Splits an elementary stream into the frames that a depacketiser would hand on: H.264 and H.265
// at their access unit delimiters, JPEG at each start of image.
inline std::vector<StreamFrame> SplitFrames(ByteView stream, MediaFormatCode format) {
  std::vector<size_t> starts;
  std::vector<bool> keys;
  for (size_t at = 0; at + 3 < stream.size(); ++at) {
    if (format == MediaFormatCode::Jpeg) {
      if (stream[at] == 0xff && stream[at + 1] == 0xd8 && stream[at + 2] == 0xff) {
        starts.push_back(at);
        keys.push_back(true);
      }
      continue;
    }
    if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1) continue;
    const uint8_t header = stream[at + 3];
    const bool h265 = format == MediaFormatCode::H265;
    const int type = h265 ? header >> 1 & 0x3f : header & 0x1f;
    const bool delimiter = type == (h265 ? 35 : 9);
    const bool key = h265 ? type >= 16 && type <= 21 : type == 5;
    if (delimiter) {
      starts.push_back(at > 0 && stream[at - 1] == 0 ? at - 1 : at);
      keys.push_back(false);
    } else if (key && !keys.empty()) {
      keys.back() = true;
    }
  }
  std::vector<StreamFrame> frames;
  for (size_t index = 0; index < starts.size(); ++index) {
    const size_t end = index + 1 < starts.size() ? starts[index + 1] : stream.size();
    frames.push_back({ByteVector(stream.begin() + static_cast<ptrdiff_t>(starts[index]),
                                 stream.begin() + static_cast<ptrdiff_t>(end)),
                      keys[index]});
  }
  return frames;
}

// How FFmpeg's raw decode of a test stream lays out its samples.
struct RawFormat {
  int planes = 3;
  int shiftX = 1;  // chroma subsampling, as a shift
  int shiftY = 1;
  int bits = 8;  // 16-bit little-endian samples above 8

  int BytesPerSample() const { return bits > 8 ? 2 : 1; }
  size_t ChromaWidth(int width) const { return (width + (1 << shiftX) - 1) >> shiftX; }
  size_t ChromaHeight(int height) const { return (height + (1 << shiftY) - 1) >> shiftY; }
  size_t FrameSize(int width, int height) const {
    const size_t chroma = planes == 3 ? 2 * ChromaWidth(width) * ChromaHeight(height) : 0;
    return (static_cast<size_t>(width) * height + chroma) * BytesPerSample();
  }
};

// The YV12 picture that a raw frame should come out as: samples brought to 8 bits, chroma
// averaged over each 2 x 2 block of pixels (an odd last column or row alone), no chroma as grey.
inline ByteVector ExpectedYv12(ByteView raw, const RawFormat& format, int width, int height) {
  const auto sample = [&](size_t plane, size_t x, size_t y) {
    size_t offset = 0;
    size_t stride = width;
    if (plane > 0) {
      offset = static_cast<size_t>(width) * height +
               (plane - 1) * format.ChromaWidth(width) * format.ChromaHeight(height);
      stride = format.ChromaWidth(width);
    }
    const size_t index = (offset + y * stride + x) * format.BytesPerSample();
    return format.bits > 8 ? raw[index] | raw[index + 1] << 8 : raw[index];
  };
  const auto eight = [&](int value) {
    const int shift = format.bits - 8;
    return static_cast<uint8_t>(
        std::min(255, shift ? (value + (1 << (shift - 1))) >> shift : value));
  };
  const Yv12Layout layout = Yv12Layout::Of(width, height);
  if (format.planes == 3 && format.shiftX == 1 && format.shiftY == 1 && format.bits == 8) {
    // The same layout with U and V in the other order.
    const ByteView u = raw.subspan(layout.LumaSize(), layout.ChromaSize());
    const ByteView v = raw.subspan(layout.LumaSize() + layout.ChromaSize(), layout.ChromaSize());
    ByteVector out(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(layout.LumaSize()));
    out.insert(out.end(), v.begin(), v.end());
    out.insert(out.end(), u.begin(), u.end());
    return out;
  }
  ByteVector out(layout.Size());
  for (size_t y = 0; y < layout.height; ++y) {
    for (size_t x = 0; x < layout.width; ++x) out[y * layout.width + x] = eight(sample(0, x, y));
  }
  for (size_t plane = 1; plane <= 2; ++plane) {
    // Plane 1 of the raw frame is U, which YV12 puts last.
    const size_t base = plane == 1 ? layout.UOffset() : layout.VOffset();
    for (size_t cy = 0; cy < layout.chromaHeight; ++cy) {
      for (size_t cx = 0; cx < layout.chromaWidth; ++cx) {
        if (format.planes == 1) {
          out[base + cy * layout.chromaWidth + cx] = 128;
          continue;
        }
        int sum = 0;
        int count = 0;
        for (size_t y = 2 * cy; y < std::min<size_t>(2 * cy + 2, height); ++y) {
          for (size_t x = 2 * cx; x < std::min<size_t>(2 * cx + 2, width); ++x) {
            sum += sample(plane, x >> format.shiftX, y >> format.shiftY);
            ++count;
          }
        }
        out[base + cy * layout.chromaWidth + cx] = eight((sum + count / 2) / count);
      }
    }
  }
  return out;
}

// How far one plane of a picture lies from another.
struct PlaneDistance {
  int largest = 0;
  double mean = 0;
};

// The distances of the Y, V and U planes of two YV12 pictures of one size.
inline std::vector<PlaneDistance> Distances(ByteView picture, ByteView expected, int width,
                                            int height) {
  const Yv12Layout layout = Yv12Layout::Of(width, height);
  const size_t bounds[] = {0, layout.VOffset(), layout.UOffset(), layout.Size()};
  std::vector<PlaneDistance> distances;
  for (size_t plane = 0; plane < 3; ++plane) {
    PlaneDistance distance;
    double total = 0;
    for (size_t at = bounds[plane]; at < bounds[plane + 1]; ++at) {
      const int difference = std::abs(picture[at] - expected[at]);
      distance.largest = std::max(distance.largest, difference);
      total += difference;
    }
    distance.mean = total / static_cast<double>(bounds[plane + 1] - bounds[plane]);
    distances.push_back(distance);
  }
  return distances;
}

}  // namespace corvana::testing_support
