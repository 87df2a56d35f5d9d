#include "streaming/codecs/rtp_codec.h"

#include <algorithm>
#include <limits>

#include "streaming/codecs/h264.h"
#include "streaming/codecs/h265.h"
#include "streaming/codecs/jpeg.h"
#include "streaming/codecs/mpeg4.h"

namespace corvana {

std::optional<PictureSize> CroppedPictureSize(uint64_t width, uint64_t height, uint64_t cropX,
                                              uint64_t cropY) {
  constexpr uint64_t kLargest = std::numeric_limits<uint16_t>::max();
  if (cropX >= width || cropY >= height) return std::nullopt;
  width -= cropX;
  height -= cropY;
  if (width > kLargest || height > kLargest) return std::nullopt;
  return PictureSize{static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
}

JpegLayout JpegHeaderLayout::Pack() const {
  return {{uint32_t{luminanceTable} | uint32_t{chrominanceTable} << 16,
           uint32_t{sampling} | uint32_t{headerLength} << 16, restartInterval}};
}

FrameBuffer::FrameBuffer() { bytes_.reserve(capacity_); }

bool FrameBuffer::Reserve(size_t need) {
  const size_t room = capacity_ - bytes_.size();
  if (need <= room) return true;
  if (capacity_ >= kMaxCapacity || need > room + kGrowthStep) return false;
  capacity_ += kGrowthStep;
  bytes_.reserve(capacity_);
  return true;
}

bool FrameBuffer::Append(std::initializer_list<ByteView> parts) {
  size_t total = 0;
  for (const ByteView part : parts) total += part.size();
  if (total > capacity_ - bytes_.size()) return false;
  for (const ByteView part : parts) bytes_.insert(bytes_.end(), part.begin(), part.end());
  return true;
}

void FrameBuffer::Clear() {
  bytes_.clear();
  key = false;
  jpeg = {};
}

void ParameterSets::Store(ByteVector& set, ByteView unit) {
  if (unit.empty() || unit.size() > kMaxUnitSize) return;
  set.assign(std::begin(kStartCode), std::end(kStartCode));
  set.insert(set.end(), unit.begin(), unit.end());
}

bool StartsWithStartCode(ByteView payload) {
  return StartsWith(payload, kShortStartCode) || StartsWith(payload, kStartCode);
}

ByteView NextAnnexBUnit(ByteView& rest) {
  const auto find = [&](size_t from) {
    const ByteView tail = rest.subspan(from);
    const auto found = std::search(tail.begin(), tail.end(), std::begin(kShortStartCode),
                                   std::end(kShortStartCode));
    return from + static_cast<size_t>(found - tail.begin());
  };
  const size_t code = find(0);
  if (code == rest.size()) {
    rest = {};
    return {};
  }
  const size_t start = code + sizeof kShortStartCode;
  const size_t end = find(start);
  ByteView unit = rest.subspan(start, end - start);
  // The zeros before the next start code are its leading byte or trailing padding.
  while (!unit.empty() && unit.back() == 0) unit = unit.first(unit.size() - 1);
  rest = rest.subspan(end);
  return unit;
}

void CRTPCodec::Init(const SessionParameterSets&, StreamParameters&) {}

void CRTPCodec::FinishFrame(FrameBuffer&, StreamParameters&) {}

std::unique_ptr<CRTPCodec> MakeRtpCodec(MediaFormatCode format) {
  switch (format) {
    case MediaFormatCode::Jpeg: return std::make_unique<CCodecJpeg>();
    case MediaFormatCode::Mpeg4: return std::make_unique<CCodecMpeg4>();
    case MediaFormatCode::H264: return std::make_unique<CCodecH264>();
    case MediaFormatCode::H265: return std::make_unique<CCodecH265>();
    default: return nullptr;
  }
}

}  // namespace corvana
